// One asset's picture for other modules' views, the placeholder of a file that is not on this device, and the
// error pictures of an embedded view.

#include "veltra/assets_manager/views/asset_pictures.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <locale>
#include <set>
#include <sstream>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "veltra/platform/ui/svg.h"
#include "veltra/platform/ui/text.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::assets_manager {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

namespace fs = std::filesystem;
using Kind = AssetsManagerStateKind;

constexpr std::uint32_t kPictureIconDownload = 0xF090;
constexpr std::uint32_t kPictureIconImageUnavailable = 0xE3F4;
constexpr std::uint32_t kPictureIconVideoUnavailable = 0xF06A;
constexpr std::uint32_t kPictureIconHiddenImage = 0xF816;
constexpr std::uint32_t kPictureIconRefresh = 0xE5D5;
constexpr int kPictureMargin = 8;
constexpr int kPictureSpacing = 8;

// Embedded pictures sit in other modules' screens, in the main theme.
const core::ColorScheme& pictureScheme() { return core::mainTheme().colorScheme; }

void pictureCss(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + css + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

std::uint32_t withOpacity(core::Color c, double opacity = 1.0) {
  auto alpha = static_cast<std::uint32_t>(std::clamp(opacity, 0.0, 1.0) * 255.0 + 0.5);
  return (alpha << 24) | (c.value & 0xFFFFFF);
}

std::string said(const core::Locale& locale, const char* en, const char* pt) {
  return lookupAssetsManagerLocalizations(locale)->portuguese() ? pt : en;
}

// Never uploaded and not here: only the device that imported it has the file.
std::string otherDeviceText(const core::Locale& locale) {
  return said(locale, "This file is not available. Please check another device.",
              "Este ficheiro não está disponível. Por favor, verifique noutro dispositivo.");
}

void emptyBox(Gtk::Container& box) {
  for (auto* child : box.get_children()) {
    box.remove(*child);
    delete child;
  }
}

// The one-line width of a text in a style of the theme.
double lineWidth(const std::string& text, const core::TextStyle& style) {
  return platform::ui::measureText(text, {style.fontFamily, style.fontSize, style.fontWeight, style.letterSpacing}).width;
}

core::IconLabel* glyph(std::uint32_t code, double size, core::Color color) {
  return Gtk::manage(new core::IconLabel(code, size, color));
}

// An image file, or the thumbnail of a video, drawn into its box with the fit; nothing when it cannot be read.
class PictureArea : public Gtk::DrawingArea {
 public:
  PictureArea(const std::string& path, bool svg, PictureFit fit, int width, int height) : fit_(fit) {
    set_size_request(width, height);
    try {
      if (svg) {
        if (!svgContentProblem(path)) {
          std::ifstream in(path, std::ios::binary);
          std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          svg_ = platform::ui::SvgPicture::fromData(data);
        }
      } else if (width > 0 && height > 0 && fit != PictureFit::cover) {
        // Decoded at the size it is shown, never larger.
        pixbuf_ = Gdk::Pixbuf::create_from_file(path, width, height, fit == PictureFit::contain);
      } else {
        pixbuf_ = Gdk::Pixbuf::create_from_file(path, std::max(width, 1024), std::max(height, 1024), true);
      }
    } catch (const std::exception&) {
      // Unreadable: the box stays empty.
    } catch (const Glib::Error&) {
    }
  }
  bool readable() const { return pixbuf_ || svg_.has_value(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    cr->rectangle(0, 0, w, h);
    cr->clip();
    if (pixbuf_) {
      auto r = fittedPicture(pixbuf_->get_width(), pixbuf_->get_height(), w, h, fit_);
      cr->translate(r.x, r.y);
      cr->scale(r.width / pixbuf_->get_width(), r.height / pixbuf_->get_height());
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
      cr->paint();
    } else if (svg_) {
      auto r = fittedPicture(svg_->width(), svg_->height(), w, h, fit_);
      svg_->draw(cr->cobj(), r.x, r.y, r.width, r.height);
    }
    return true;
  }

 private:
  PictureFit fit_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  std::optional<platform::ui::SvgPicture> svg_;
};

// The error pictures, the retry sending the container a new start.
Gtk::Widget* errorPicture(std::shared_ptr<AssetsManagerBloc> bloc, const core::Locale& locale, double height,
                          double width) {
  auto retry = [bloc] {
    onIdleOnce([bloc] {
      if (!bloc->isClosed()) bloc->add<RetryInitialization>(true);
    });
  };
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, kPictureSpacing));
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  std::string title = said(locale, "Image unavailable", "Imagem indisponível");
  auto size = errorPictureSize(height, width);
  if (size == ErrorPictureSize::big) {
    box->set_name("assets_error_big");
    box->pack_start(*glyph(kPictureIconHiddenImage, 64, core::Color(0xFF6B6B75)), false, false);
    auto* heading = core::styledText(title, "title-medium");
    heading->get_style_context()->add_class("bold");
    box->pack_start(*heading, false, false);
    auto* message = core::styledText(
        said(locale, "The image is unavailable. Please contact the system administrator for assistance.",
          "A imagem não está disponível. Contacte o administrador do sistema para obter apoio."),
        "body-large");
    message->set_line_wrap(true);
    message->set_justify(Gtk::JUSTIFY_CENTER);
    message->set_max_width_chars(40);
    box->pack_start(*message, false, false);
    auto* again = Gtk::manage(new Gtk::Button(said(locale, "Try again", "Tentar novamente")));
    again->set_name("assets_error_retry");
    again->set_relief(Gtk::RELIEF_NONE);
    again->set_halign(Gtk::ALIGN_CENTER);
    again->signal_clicked().connect(retry);
    box->pack_start(*again, false, false);
    return box;
  }
  if (size == ErrorPictureSize::medium) {
    box->set_name("assets_error_medium");
    auto* heading = core::styledText(title, "title-medium");
    heading->get_style_context()->add_class("bold");
    box->pack_start(*heading, false, false);
  } else {
    box->set_name("assets_error_small");
  }
  auto* refresh = Gtk::manage(new Gtk::Button());
  refresh->set_name("assets_error_retry");
  refresh->set_relief(Gtk::RELIEF_NONE);
  refresh->add(*glyph(kPictureIconRefresh, 24, pictureScheme().onSurfaceVariantOrOnSurface()));
  refresh->set_tooltip_text(said(locale, "Try again", "Tentar novamente"));
  refresh->set_halign(Gtk::ALIGN_CENTER);
  refresh->signal_clicked().connect(retry);
  box->pack_start(*refresh, false, false);
  return box;
}

}  // namespace

PictureRect fittedPicture(double pictureWidth, double pictureHeight, double boxWidth, double boxHeight,
                          PictureFit fit) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || fit == PictureFit::fill) return {0, 0, boxWidth, boxHeight};
  double sx = boxWidth / pictureWidth, sy = boxHeight / pictureHeight;
  double scale = fit == PictureFit::cover ? std::max(sx, sy) : std::min(sx, sy);
  double w = pictureWidth * scale, h = pictureHeight * scale;
  return {(boxWidth - w) / 2, (boxHeight - h) / 2, w, h};
}

double fittedFontSize(double textWidth, double textHeight, double fontSize, double boxWidth, double boxHeight) {
  if (textWidth <= 0 || textHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) return fontSize;
  return fontSize * std::min(boxWidth / textWidth, boxHeight / textHeight);
}

UnavailableAssetForm unavailableAssetForm(double width, std::optional<double> height) {
  return width >= 150 && (!height || *height >= 130) ? UnavailableAssetForm::large : UnavailableAssetForm::small;
}

ErrorPictureSize errorPictureSize(double height, double width) {
  if (height > 262 && width > 224) return ErrorPictureSize::big;
  if (height > 123 && width > 160) return ErrorPictureSize::medium;
  return ErrorPictureSize::small;
}

// ---- Placeholder of a file that is not here ----

UnavailableAsset::UnavailableAsset(AssetDto asset, std::optional<Tsid> assetId, std::shared_ptr<AssetsManagerBloc> bloc,
                                   core::Locale locale, std::optional<int> width, std::optional<int> height,
                                   bool onAnotherDeviceOnly)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), asset_(std::move(asset)), assetId_(assetId), bloc_(std::move(bloc)),
      locale_(std::move(locale)), width_(width), height_(height), elsewhere_(onAnotherDeviceOnly) {
  set_name("assets_unavailable");
  if (width_ && height_) {
    set_size_request(*width_, *height_);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
  }
  platform::ui::setBackgroundColor(*this, withOpacity(pictureScheme().surfaceContainer));
  if (width_) {
    build(unavailableAssetForm(*width_, height_), *width_, height_ ? std::optional<double>(*height_) : std::nullopt);
    return;
  }
  // The form follows the width it is given.
  std::weak_ptr<bool> alive = alive_;
  connectHandler(signal_size_allocate(), [this, alive](Gtk::Allocation& a) {
    if (a.get_width() <= 1) return;
    double w = a.get_width();
    std::optional<double> h = height_ ? std::optional<double>(*height_) : std::nullopt;
    auto wanted = unavailableAssetForm(w, h);
    if (form_ == wanted) return;
    onIdleOnce([this, alive, wanted, w, h] {
      if (alive.lock() && form_ != wanted) build(wanted, w, h);
    });
  });
  build(UnavailableAssetForm::large, 300, height_ ? std::optional<double>(*height_) : std::nullopt);
}

UnavailableAsset::~UnavailableAsset() { *alive_ = false; }

Gtk::Widget* UnavailableAsset::downloadButton(int width, int height) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_name("assets_unavailable_download");
  button->set_size_request(width, height);
  button->add(*glyph(kPictureIconDownload, 18, core::Color(0xFFFFFFFF)));
  platform::ui::setBackgroundColor(*button, withOpacity(pictureScheme().outline));
  button->set_sensitive(bloc_ && bloc_->state().assetsInfoModel.online);
  auto bloc = bloc_;
  auto assetId = assetId_;
  auto coordinate = asset_.coordinateId;
  connectHandler(button->signal_clicked(), [bloc, assetId, coordinate] {
    if (!bloc || bloc->isClosed()) return;
    if (assetId) {
      bloc->add<DownloadAssets>(std::nullopt, std::vector<Tsid>{*assetId});
    } else if (coordinate) {
      bloc->add<DownloadAssets>(std::vector<Tsid>{*coordinate}, std::nullopt);
    }
  });
  return button;
}

void UnavailableAsset::build(UnavailableAssetForm form, double width, std::optional<double> height) {
  form_ = form;
  emptyBox(*this);
  auto texts = lookupAssetsManagerLocalizations(locale_);
  std::uint32_t typeIcon = asset_.type == AssetType::image ? kPictureIconImageUnavailable : kPictureIconVideoUnavailable;
  auto outline = pictureScheme().outline;
  if (form == UnavailableAssetForm::small) {
    double side = std::max(16.0, std::min(width, height.value_or(width)) - 2 * kPictureMargin);
    auto* picture = glyph(typeIcon, side, outline);
    auto name = asset_.nameWithExtension();
    const auto& small = core::defaultTextTheme().bodySmall;
    const std::string where = elsewhere_ ? otherDeviceText(locale_) : std::string();
    const int beside = elsewhere_ ? static_cast<int>(lineWidth(where, small)) : 40;
    auto* menu = Gtk::manage(new core::HorizontalContextMenu(
        picture,
        [this, name, where] {
          auto* label = core::styledText(name, "body-small");
          if (elsewhere_) {
            auto* note = core::styledText(where, "body-small");
            note->set_name("assets_unavailable_elsewhere");
            return std::vector<Gtk::Widget*>{label, note};
          }
          return std::vector<Gtk::Widget*>{label, downloadButton(40, 40)};
        },
        {static_cast<int>(lineWidth(name, small)) + beside + 4 * kPictureSpacing, 44}, 9, true));
    menu->set_name("assets_unavailable_small");
    menu->set_halign(Gtk::ALIGN_CENTER);
    menu->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*menu, true, true);
    show_all();
    return;
  }
  auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kPictureSpacing));
  top->set_name("assets_unavailable_large");
  top->set_size_request(-1, 32);
  top->set_halign(Gtk::ALIGN_END);
  top->set_margin_top(kPictureMargin);
  top->set_margin_end(kPictureMargin);
  auto* chip = core::styledText(asset_.nameWithExtension(), "label-small");
  chip->set_name("assets_unavailable_name");
  chip->set_ellipsize(Pango::ELLIPSIZE_END);
  chip->set_single_line_mode(true);
  pictureCss(*chip, "color: " + core::cssColor(outline) + "; border: 1px solid " +
                        core::cssColor(pictureScheme().outlineVariant) + "; border-radius: 8px; padding: 4px " +
                        std::to_string(kPictureMargin) + "px;");
  // The chip keeps its natural width while it fits beside the button, else it shrinks and the name is cut.
  double room = width - kPictureSpacing - 34 - 2 * kPictureMargin;
  double natural = 2 * kPictureMargin + lineWidth(asset_.nameWithExtension(), core::defaultTextTheme().labelSmall) + kPictureSpacing;
  if (natural > room) chip->set_size_request(static_cast<int>(std::max(0.0, room)), -1);
  top->pack_start(*chip, false, false);
  if (!elsewhere_) top->pack_start(*downloadButton(34, 32), false, false);
  pack_start(*top, false, false);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, kPictureSpacing));
  content->set_name("assets_unavailable_content");
  content->set_halign(Gtk::ALIGN_CENTER);
  content->set_valign(Gtk::ALIGN_CENTER);
  double iconSize = 100;
  if (height) iconSize = std::max(16.0, std::min(width, (*height - 32) / 2) - 2 * kPictureMargin);
  content->pack_start(*glyph(typeIcon, iconSize, outline), false, false);
  std::string said = texts->notAvailableText(asset_.type);
  if (elsewhere_) {
    // One sentence a line, so the text scaled into the box stays readable.
    said = otherDeviceText(locale_);
    if (auto stop = said.find(". "); stop != std::string::npos) said.replace(stop, 2, ".\n");
  }
  auto* message = core::styledText(said, "title-large");
  message->set_name("assets_unavailable_message");
  message->set_justify(Gtk::JUSTIFY_CENTER);
  std::string css = "color: " + core::cssColor(outline) + ";";
  if (height) {
    // Scaled into the same share of the box as the icon, so a long text never pushes the placeholder wider.
    const auto& style = core::defaultTextTheme().titleLarge;
    auto natural = platform::ui::measureText(said, {style.fontFamily, style.fontSize, style.fontWeight, style.letterSpacing});
    double size = fittedFontSize(natural.width, natural.height, style.fontSize, width - 2 * kPictureMargin,
                                 std::max(1.0, (*height - 32) / 2 - 2 * kPictureMargin));
    std::ostringstream px;
    px.imbue(std::locale::classic());
    px << std::fixed << std::setprecision(2) << std::max(1.0, size);
    css += " font-size: " + px.str() + "px;";
  }
  pictureCss(*message, css);
  content->pack_start(*message, false, false);
  pack_start(*content, height.has_value(), height.has_value());
  show_all();
}

// ---- Embedded picture ----

AssetIndividualView::AssetIndividualView(std::shared_ptr<AssetsManagerBloc> bloc,
                                         std::shared_ptr<AssetsManagerServicePrivate> service, core::Locale locale,
                                         std::optional<int> width, std::optional<int> height,
                                         std::optional<PictureFit> fit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)), service_(std::move(service)),
      locale_(std::move(locale)), width_(width), height_(height), fit_(fit.value_or(PictureFit::cover)) {
  set_name("assets_individual_view");
  if (width_ || height_) set_size_request(width_.value_or(-1), height_.value_or(-1));
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](AssetsManagerState s) {
    if (alive.lock()) render(s);
  });
  render(bloc_->state());
}

AssetIndividualView::~AssetIndividualView() {
  *alive_ = false;
  states_.cancel().ignore();
}

void AssetIndividualView::render(const AssetsManagerState& state) {
  if (state.kind == Kind::error) {
    if (shownKind_ == Kind::error) return;
    shownKind_ = Kind::error;
    shown_.reset();
    emptyBox(*this);
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    box->set_name("assets_individual_error");
    platform::ui::setBackgroundColor(*box, withOpacity(pictureScheme().surfaceContainer, 0.75));
    box->set_border_width(kPictureMargin);
    // The offered size when the view was given none.
    double h = height_.value_or(std::max(1, get_allocated_height()));
    double w = width_.value_or(std::max(1, get_allocated_width()));
    box->pack_start(*errorPicture(bloc_, locale_, h, w), true, true);
    pack_start(*box, true, true);
    show_all();
    return;
  }
  if (state.kind != Kind::gallery || state.assetsList.empty()) {
    if (state.kind == Kind::gallery && (shown_ || shownKind_ == Kind::error)) {
      emptyBox(*this);
      shown_.reset();
      shownKind_ = Kind::gallery;
    }
    return;
  }
  const Asset& asset = state.assetsList.front();
  if (shown_ && *shown_ == asset && shownKind_ == Kind::gallery) return;
  shown_ = asset;
  shownKind_ = Kind::gallery;
  // A small ring in the centre while the user's folder is asked for.
  emptyBox(*this);
  auto* waiting = Gtk::manage(new Gtk::Spinner());
  waiting->set_name("assets_individual_waiting");
  waiting->set_size_request(18, 18);
  waiting->set_halign(Gtk::ALIGN_CENTER);
  waiting->set_valign(Gtk::ALIGN_CENTER);
  waiting->start();
  pack_start(*waiting, true, true);
  show_all();
  std::weak_ptr<bool> alive = alive_;
  auto storage = service_->repository()->dependencies().files->storage();
  storage->getUserBaseDir().onComplete([this, alive, asset](const platform::async::Future<std::string>& f) {
    if (!alive.lock() || !shown_ || !(*shown_ == asset)) return;
    platform::logging::Logger log("AssetsPlatformInterfaceApp");
    std::string base;
    try {
      base = f.result();
    } catch (const std::exception& e) {
      log.warning("Could not find user base dir", e.what());
      emptyBox(*this);
      return;
    }
    try {
      showPicture(asset, base);
    } catch (const std::exception& e) {
      log.warning("Could not present thumbnail", e.what());
    }
  });
}

void AssetIndividualView::showPicture(const Asset& asset, const std::string& base) {
  emptyBox(*this);
  // The row's folder, digest and extension come from other devices too: never joined when they leave the folder.
  const auto relative = asset.thumbnailFilePath();
  auto path = base + "/" + relative;
  std::error_code ec;
  if (!isSafeRelative(relative) || !fs::exists(path, ec)) {
    pack_start(*Gtk::manage(new UnavailableAsset(asset.dto(), asset.id, bloc_, locale_, width_, height_,
                                                 asset.state == AssetState::otherDevice)),
               true, true);
    show_all();
    return;
  }
  std::string extension = asset.type == AssetType::image ? asset.extension : "jpeg";
  for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only the library's picture formats are drawn; a row naming another (from another device) shows nothing.
  static const std::set<std::string> kDrawnExtensions{"jpe", "jpeg", "jpg", "png", "gif", "webp", "svg"};
  if (!kDrawnExtensions.count(extension)) {
    show_all();
    return;
  }
  auto* picture = Gtk::manage(new PictureArea(path, extension == "svg", fit_, width_.value_or(-1), height_.value_or(-1)));
  picture->set_name("assets_individual_picture");
  // A picture given its size keeps it, centred in a larger space.
  if (width_) picture->set_halign(Gtk::ALIGN_CENTER);
  if (height_) picture->set_valign(Gtk::ALIGN_CENTER);
  if (!width_ || !height_) picture->set_size_request(width_.value_or(48), height_.value_or(48));
  pack_start(*picture, true, true);
  show_all();
}

AssetsView::AssetsView(Tsid coordinateId, std::shared_ptr<AssetsManagerServicePrivate> service, core::Locale locale,
                       std::optional<int> height, std::optional<int> width, std::optional<PictureFit> fit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("assets_view");
  AssetsManagerBloc::Options o;
  o.coordinateId = coordinateId;
  o.assetsTypes = {AssetType::video, AssetType::image};
  o.imageExtensions = std::vector<ImageExtensions>{ImageExtensions::jpe,  ImageExtensions::jpg, ImageExtensions::jpeg,
                                                   ImageExtensions::png,  ImageExtensions::gif, ImageExtensions::webp,
                                                   ImageExtensions::svg};
  o.videoExtensions = std::vector<VideoExtensions>{VideoExtensions::mp4, VideoExtensions::mov};
  o.locale = locale;
  bloc_ = std::make_shared<AssetsManagerBloc>(std::move(o), service);
  individual_ = Gtk::manage(new AssetIndividualView(bloc_, std::move(service), std::move(locale), width, height, fit));
  pack_start(*individual_, true, true);
  bloc_->add<AssetIndividualInitializer>();
  bloc_->add<LoadingProgress>();
  bloc_->add<ChangeOnlineStatus>();
  bloc_->add<ShowProgress>();
  bloc_->add<UpdateUI>();
}

AssetsView::~AssetsView() {
  if (!bloc_->isClosed()) bloc_->close().ignore();
}


std::uint32_t assetStateIcon(AssetState state) {
  switch (state) {
    case AssetState::local: return 0xE2C1;        // cloud off
    case AssetState::remote: return 0xE2C2;       // cloud queue
    case AssetState::both: return 0xE2BF;         // cloud done
    case AssetState::otherDevice: return 0xF7A5;  // devices
  }
  return 0xE2C1;
}

void paintReadabilityShades(cairo_t* cr, double width, double height) {
  auto shade = [&](double from, double to) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, from, 0, to);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.525);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, std::min(from, to), width, std::abs(to - from));
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  };
  shade(0, height / 2);
  shade(height, height / 2);
}

namespace {

// A thumbnail covering its card, with the two shades that keep the white marks readable over it.
class ShadedThumbnail : public Gtk::DrawingArea {
 public:
  ShadedThumbnail(const std::string& path, int width, int height) {
    set_size_request(width, height);
    try {
      pixbuf_ = Gdk::Pixbuf::create_from_file(path, std::max(width, 1) * 2, std::max(height, 1) * 2, true);
    } catch (const std::exception&) {
    } catch (const Glib::Error&) {
    }
  }
  bool readable() const { return static_cast<bool>(pixbuf_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    if (!pixbuf_) return true;
    // Corner radius 2 on every corner outside the gallery.
    platform::ui::roundedRectPath(cr->cobj(), 0, 0, w, h, 2);
    cr->clip();
    cr->save();
    auto fit = fittedPicture(pixbuf_->get_width(), pixbuf_->get_height(), w, h, PictureFit::cover);
    cr->translate(fit.x, fit.y);
    cr->scale(fit.width / pixbuf_->get_width(), fit.height / pixbuf_->get_height());
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
    cr->paint();
    cr->restore();
    paintReadabilityShades(cr->cobj(), w, h);
    return true;
  }

 private:
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
};

}  // namespace

AssetRepresentationView::AssetRepresentationView(AssetDto asset, std::shared_ptr<AssetsManagerServicePrivate> service,
                                                 bool isSelected, std::function<void()> onTap, int width, int height,
                                                 std::optional<core::ColorScheme> scheme)
    : asset_(std::move(asset)),
      service_(std::move(service)),
      selected_(isSelected),
      onTap_(std::move(onTap)),
      width_(width),
      height_(height),
      scheme_(std::move(scheme)) {
  set_name("asset_representation");
  set_visible_window(false);
  add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(signal_button_press_event(), [this](GdkEventButton* e) {
    if (!onTap_ || e->button != 1 || e->type != GDK_BUTTON_PRESS) return false;
    onTap_();
    return true;
  });
  ask();
}

AssetRepresentationView::~AssetRepresentationView() { *alive_ = false; }

void AssetRepresentationView::setAsset(AssetDto asset) {
  if (asset == asset_) return;
  asset_ = std::move(asset);
  ask();
}

void AssetRepresentationView::clearContent() {
  if (auto* child = get_child()) {
    remove();
    delete child;
  }
}

void AssetRepresentationView::ask() {
  const auto asked = ++asked_;
  clearContent();
  shows_ = Shows::pending;
  thumbnail_ = false;
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_name("asset_representation_pending");
  spinner->set_size_request(18, 18);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  add(*spinner);
  show_all();
  if (!service_ || !asset_.coordinateId) {
    clearContent();
    shows_ = Shows::nothing;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  const bool image = asset_.type == AssetType::image;
  service_->getThumbnailPathAndStateById(std::nullopt, *asset_.coordinateId)
      .onComplete([this, alive, asked, image](const platform::async::Future<ThumbnailPathAndState>& f) {
        if (!alive.lock() || asked != asked_) return;
        ThumbnailPathAndState record;
        try {
          record = f.result();
        } catch (const std::exception& e) {
          platform::logging::Logger("Asset Presentation").warning("Could not read the asset's thumbnail", e.what());
        }
        if (!record.state) {
          clearContent();
          shows_ = Shows::nothing;
          return;
        }
        // An image that is not on this device has no picture to show, whatever thumbnail is left.
        const bool here = *record.state == AssetState::local || *record.state == AssetState::both;
        if (!record.thumbnailPath || (image && !here) || !isSafeRelative(*record.thumbnailPath)) {
          build(record, {});
          return;
        }
        auto storage = service_->repository()->dependencies().files->storage();
        storage->getUserBaseDir().onComplete(
            [this, alive, asked, record](const platform::async::Future<std::string>& base) {
              if (!alive.lock() || asked != asked_) return;
              std::string path;
              try {
                path = base.result() + "/" + *record.thumbnailPath;
              } catch (const std::exception& e) {
                platform::logging::Logger("AssetsPlatformInterfaceApp").warning("Could not find user base dir", e.what());
              }
              build(record, path);
            });
      });
}

void AssetRepresentationView::build(const ThumbnailPathAndState& record, const std::string& path) {
  clearContent();
  const core::ColorScheme& scheme = scheme_ ? *scheme_ : pictureScheme();
  // The frame is part of the card's size.
  const int border = selected_ ? 2 : 1;
  auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  frame->set_name("asset_representation_frame");
  frame->set_size_request(width_, height_);
  frame->set_halign(Gtk::ALIGN_START);
  frame->set_valign(Gtk::ALIGN_START);
  pictureCss(*frame, "border-radius: 8px; border: " + std::to_string(border) + "px solid " +
                         core::cssColor(selected_ ? scheme.primary : scheme.outline) + ";");
  auto* stack = Gtk::manage(new Gtk::Overlay());
  const int innerWidth = std::max(1, width_ - 2 * border), innerHeight = std::max(1, height_ - 2 * border);
  Gtk::Widget* picture = nullptr;
  if (!path.empty()) {
    auto* shaded = Gtk::manage(new ShadedThumbnail(path, innerWidth, innerHeight));
    if (shaded->readable()) picture = shaded;
    else delete shaded;
  }
  thumbnail_ = picture != nullptr;
  if (!picture) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    box->set_size_request(innerWidth, innerHeight);
    auto* type = Gtk::manage(new core::IconLabel(asset_.type == AssetType::image ? 0xE3F4u : 0xE41Bu, 60, scheme.primary));
    type->set_name("asset_representation_type");
    type->set_halign(Gtk::ALIGN_CENTER);
    type->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*type, true, true);
    picture = box;
  }
  picture->set_name(thumbnail_ ? "asset_representation_thumbnail" : "asset_representation_no_thumbnail");
  stack->add(*picture);
  // Over a thumbnail the state icon is white; over the type icon it takes the outline colour.
  auto* state = Gtk::manage(
      new core::IconLabel(assetStateIcon(*record.state), 24, thumbnail_ ? core::Color(0xFFFFFFFF) : scheme.outline));
  state->set_name("asset_representation_state");
  state->set_halign(Gtk::ALIGN_START);
  state->set_valign(Gtk::ALIGN_START);
  state->set_margin_start(6);
  state->set_margin_top(6);
  stack->add_overlay(*state);
  frame->pack_start(*stack, true, true);
  add(*frame);
  shows_ = Shows::card;
  show_all();
}

}  // namespace veltra::assets_manager
