#pragma once
// The picture of one asset for other modules' views (team logos, player photos, artifact previews, cells of users'
// tables), chosen by its artifact coordinate; what stands in for a file that is not on this device; and the error
// pictures of an embedded view whose container failed.
//
//   auto* logo = Gtk::make_managed<assets_manager::AssetsView>(coordinateId, service, locale, 48, 48);
//   box.pack_start(*logo, false, false);

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/assets_manager/assets_manager_bloc.h"
#include "veltra/core/shared/theme/color_schemes.h"

// cairo_t, without its header.
struct _cairo;

namespace veltra::assets_manager {

// How a picture fills its box: covering it (cut at the sides), contained in it whole, or stretched to it.
enum class PictureFit { cover, contain, fill };

struct PictureRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};
// Where a picture of the size is drawn in a box of the size for the fit, centred.
PictureRect fittedPicture(double pictureWidth, double pictureHeight, double boxWidth, double boxHeight, PictureFit fit);

// Over a thumbnail of the size: black shades from the top and from the bottom edge, each fading out at the middle,
// so the white marks drawn over the picture stay readable.
void paintReadabilityShades(::_cairo* cr, double width, double height);

enum class UnavailableAssetForm { large, small };
// The placeholder's form for the space offered; a height that is not given is unbounded.
UnavailableAssetForm unavailableAssetForm(double width, std::optional<double> height);

// The font size at which a text measured at `fontSize` just fits the box, larger or smaller, keeping its shape.
double fittedFontSize(double textWidth, double textHeight, double fontSize, double boxWidth, double boxHeight);

enum class ErrorPictureSize { big, medium, small };

// The symbol of where an asset's file is (this device, the cloud, both, another device).
std::uint32_t assetStateIcon(AssetState state);
ErrorPictureSize errorPictureSize(double height, double width);

// Stands in for an asset whose file is not on this device: what it is and a download button (on while the
// application is online) that asks the container above for the file. A file never uploaded (`onAnotherDeviceOnly`)
// cannot be fetched: it says where the file is instead of offering the button.
class UnavailableAsset : public Gtk::Box {
 public:
  UnavailableAsset(AssetDto asset, std::optional<Tsid> assetId, std::shared_ptr<AssetsManagerBloc> bloc,
                   core::Locale locale, std::optional<int> width = std::nullopt,
                   std::optional<int> height = std::nullopt, bool onAnotherDeviceOnly = false);
  ~UnavailableAsset() override;
  std::optional<UnavailableAssetForm> form() const { return form_; }

 private:
  void build(UnavailableAssetForm form, double width, std::optional<double> height);
  Gtk::Widget* downloadButton(int width, int height);
  AssetDto asset_;
  std::optional<Tsid> assetId_;
  std::shared_ptr<AssetsManagerBloc> bloc_;
  core::Locale locale_;
  std::optional<int> width_, height_;
  bool elsewhere_ = false;
  std::optional<UnavailableAssetForm> form_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Follows a container of the single-asset mode: its first asset's picture, the error pictures when it failed,
// nothing otherwise.
class AssetIndividualView : public Gtk::Box {
 public:
  AssetIndividualView(std::shared_ptr<AssetsManagerBloc> bloc, std::shared_ptr<AssetsManagerServicePrivate> service,
                      core::Locale locale, std::optional<int> width = std::nullopt,
                      std::optional<int> height = std::nullopt, std::optional<PictureFit> fit = std::nullopt);
  ~AssetIndividualView() override;
  // The asset whose picture is shown, if any.
  const std::optional<Asset>& shown() const { return shown_; }

 private:
  void render(const AssetsManagerState& state);
  void showPicture(const Asset& asset, const std::string& base);
  std::shared_ptr<AssetsManagerBloc> bloc_;
  std::shared_ptr<AssetsManagerServicePrivate> service_;
  core::Locale locale_;
  std::optional<int> width_, height_;
  PictureFit fit_;
  std::optional<Asset> shown_;
  std::optional<AssetsManagerStateKind> shownKind_;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The picture (an image, or a video's thumbnail) of the asset of one artifact coordinate, over a container of its
// own.
class AssetsView : public Gtk::Box {
 public:
  AssetsView(Tsid coordinateId, std::shared_ptr<AssetsManagerServicePrivate> service, core::Locale locale,
             std::optional<int> height = std::nullopt, std::optional<int> width = std::nullopt,
             std::optional<PictureFit> fit = std::nullopt);
  ~AssetsView() override;
  const std::shared_ptr<AssetsManagerBloc>& bloc() const { return bloc_; }
  AssetIndividualView& individual() { return *individual_; }

 private:
  std::shared_ptr<AssetsManagerBloc> bloc_;
  AssetIndividualView* individual_ = nullptr;
};

// The compact card of one asset that other modules embed (the project workspace's video library): the asset's
// picture, the state icon in its top-left corner and a frame, 2 wide in the primary colour when chosen, else 1 wide
// in the outline colour. While the asset's record is asked for it shows a small spinner; an asset without a record
// or a state shows nothing. A press calls `onTap` when given, else goes on to the widget below.
class AssetRepresentationView : public Gtk::EventBox {
 public:
  enum class Shows { pending, nothing, card };
  AssetRepresentationView(AssetDto asset, std::shared_ptr<AssetsManagerServicePrivate> service, bool isSelected,
                          std::function<void()> onTap = {}, int width = 160, int height = 106,
                          std::optional<core::ColorScheme> scheme = std::nullopt);
  ~AssetRepresentationView() override;
  // Asks for the record again only when a different asset arrives.
  void setAsset(AssetDto asset);
  Shows shows() const { return shows_; }
  // Whether the card shows the asset's thumbnail (else its type icon).
  bool showsThumbnail() const { return thumbnail_; }

 private:
  void ask();
  void build(const ThumbnailPathAndState& record, const std::string& path);
  void clearContent();
  AssetDto asset_;
  std::shared_ptr<AssetsManagerServicePrivate> service_;
  bool selected_;
  std::function<void()> onTap_;
  int width_, height_;
  std::optional<core::ColorScheme> scheme_;
  Shows shows_ = Shows::pending;
  bool thumbnail_ = false;
  std::uint64_t asked_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::assets_manager
