#include "veltra/assets_manager/views/asset_column_types.h"

#include <gtkmm/box.h>

#include "veltra/assets_manager/views/asset_pictures.h"
#include "veltra/core/shared/utils/display_texts.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"

namespace veltra::assets_manager {

namespace {

constexpr int kPreviewVideoHeight = 280;

Future<std::vector<Tsid>> coordinatesOf(AssetsChoiceResult choosing) {
  auto chosen = co_await choosing;
  std::vector<Tsid> out;
  if (!chosen) co_return out;
  for (const auto& a : *chosen) {
    if (a.coordinateId) out.push_back(*a.coordinateId);
  }
  co_return out;
}

}  // namespace

AssetsColumnType::AssetsColumnType(AssetType type, ServiceLookup service, LocaleLookup locale)
    : core::DynamicArtifactForReferenceColumnType(kModuleName, "asset", type == AssetType::image ? "image" : "video"),
      type_(type),
      service_(std::move(service)),
      locale_(std::move(locale)) {}

std::string AssetsColumnType::artifactDisplayName() const {
  bool pt = lookupAssetsManagerLocalizations(locale_())->portuguese();
  if (type_ == AssetType::image) return pt ? "Imagem" : "Image";
  return pt ? "Vídeo" : "Video";
}

std::optional<core::IconData> AssetsColumnType::icon() const {
  return core::outlinedIcon(type_ == AssetType::image ? 0xE3F4 : 0xE41B);
}

std::string AssetsColumnType::placeholderText() const {
  bool pt = lookupAssetsManagerLocalizations(locale_())->portuguese();
  if (type_ == AssetType::image) return pt ? "Adicionar imagem" : "Add image";
  return pt ? "Adicionar vídeo" : "Add video";
}

Future<std::vector<Tsid>> AssetsColumnType::pick(Gtk::Widget& context) {
  AssetsChoiceOptions o;
  o.context = &context;
  o.assetsTypes = {type_};
  if (type_ == AssetType::video) o.videoExtensions = std::vector<VideoExtensions>{VideoExtensions::mp4, VideoExtensions::mov};
  o.singleSelection = true;
  return coordinatesOf(showAssetsChoiceView(std::move(o), {}, service_(), locale_()));
}

Gtk::Widget* AssetsColumnType::builder(const core::DMContainerMetadata& container, const core::ArtifactCellMetadata&) {
  if (type_ == AssetType::video) return new AssetsVideoView(container.artifactCoordinateId, service_(), locale_());
  std::optional<PictureFit> fit;
  if (container.cellFlag) fit = PictureFit::contain;
  return new AssetsView(container.artifactCoordinateId, service_(), locale_(), std::nullopt, std::nullopt, fit);
}

Gtk::Widget* AssetsColumnType::previewBuilder(Tsid coordinateId, const core::ArtifactPreviewData& details,
                                              const std::optional<core::ArtifactCellMetadata>&) {
  Gtk::Widget* shown = nullptr;
  if (type_ == AssetType::video) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    box->set_size_request(-1, kPreviewVideoHeight);
    box->pack_start(*Gtk::manage(new AssetsVideoView(coordinateId, service_(), locale_(), kPreviewVideoHeight)), true,
                    true);
    shown = box;
  } else {
    shown = Gtk::manage(new AssetsView(coordinateId, service_(), locale_(), std::nullopt, std::nullopt, PictureFit::contain));
  }
  return new core::ArtifactPreviewWidget(shown, details);
}

Gtk::Widget* AssetsColumnType::artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>&,
                                                   core::ArtifactCreatedCallback) {
  auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_name("assets_column_placeholder");
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*Gtk::manage(new core::IconLabel(*icon(), 24)), false, false);
  box->pack_start(*core::styledText(placeholderText(), "body-medium"), false, false);
  return box;
}

core::ArtifactPreviewData AssetsColumnType::itemDetails(const core::ArtifactMetadata& metadata) const {
  const bool pt = lookupAssetsManagerLocalizations(locale_())->portuguese();
  const auto date = metadata.creationDate();
  return {{pt ? "Nome" : "Name", metadata.name()},
          {pt ? "Data" : "Date", date ? core::formatDateShort(*date) : std::string()}};
}

Gtk::Widget* AssetsColumnType::selectableItemBuilder(const core::ArtifactMetadata& metadata,
                                                     core::ArtifactItemSelected onSelected, bool isSelected) {
  auto fit = type_ == AssetType::image ? PictureFit::cover : PictureFit::contain;
  auto* picture = Gtk::manage(new AssetsView(metadata.artifactCoordinateId(), service_(), locale_(), std::nullopt,
                                             std::nullopt, fit));
  auto* item = new core::SelectableItemBuilder(
      metadata.name(), metadata.creationDate().value_or(core::currentDateTime()), isSelected, picture);
  item->setOnTap([onSelected = std::move(onSelected), details = itemDetails(metadata),
                  id = metadata.artifactCoordinateId()] {
    if (onSelected) onSelected(details, std::nullopt, id);
  });
  return item;
}

Future<std::vector<core::ArtifactMetadata>> AssetsColumnType::artifactsCategoryItems() {
  return service_()->getAssetsAsArtifactMetadata({type_}, std::nullopt);
}

}  // namespace veltra::assets_manager
