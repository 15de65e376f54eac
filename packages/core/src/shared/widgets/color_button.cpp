#include "veltra/core/shared/widgets/color_button.h"

#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::core {

namespace {

// Below 5 % opacity the icon would vanish.
constexpr std::uint8_t kFaintestShownAlpha = 13;

const ThemeData& colorButtonThemeOf(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (w->get_style_context()->has_class(kAltThemeCssClass)) return altTheme();
  }
  return mainTheme();
}

}  // namespace

std::optional<Color> colorButtonIconColor(std::optional<Color> color) {
  if (!color || color->alpha() < kFaintestShownAlpha) return std::nullopt;
  return color;
}

ColorButton::ColorButton(std::optional<Color> color, std::function<void(Color)> onSelect, std::uint32_t glyph,
                         std::string tooltip, std::shared_ptr<const CoreLocalizations> texts)
    : given_(color), current_(color), onSelect_(std::move(onSelect)), texts_(std::move(texts)) {
  set_relief(Gtk::RELIEF_NONE);
  set_tooltip_text(tooltip);
  get_style_context()->add_class("color-button");
  icon_ = Gtk::manage(new IconLabel(glyph, 24));
  add(*icon_);
  icon_->show();
  showColor();
}

ColorButton::~ColorButton() { *alive_ = false; }

void ColorButton::setColor(std::optional<Color> color) {
  if (color == given_) return;
  given_ = color;
  current_ = color;
  showColor();
}

void ColorButton::showColor() { icon_->setColor(iconColor()); }

void ColorButton::on_clicked() {
  if (!current_) {
    current_ = colorButtonThemeOf(*this).colorScheme.onSurfaceVariantOrOnSurface();
    showColor();
  }
  // 44 px below the button's corner in the pop-up host; a host in another window (this button sits in a dialog
  // over it) would show the pop-up under the dialog, so there it points at the button itself.
  std::optional<TapPosition> at;
  auto* host = platform::ui::OverlayHost::of(*this);
  if (!host) {
    g_warning("ColorButton: no pop-up host above the button");
    return;
  }
  if (host->get_toplevel() == get_toplevel()) {
    int x = 0, y = 0;
    if (translate_coordinates(*host, 0, 0, x, y)) {
      at = TapPosition{static_cast<double>(x), static_cast<double>(y) + 44};
    } else {
      at = TapPosition{0, 0};
    }
  }
  auto picked = showColorPicker(*this, texts_, *current_, at);
  lastPress_ = [](ColorButton* self, platform::async::Future<std::optional<Color>> picked,
                  std::shared_ptr<bool> alive) -> platform::async::Future<void> {
    auto colour = co_await picked;
    if (!colour || !*alive || (*colour == self->given_ && !self->reportsEveryPick_)) co_return;
    self->current_ = *colour;
    self->showColor();
    if (self->onSelect_ && self->get_mapped()) self->onSelect_(*colour);
  }(this, std::move(picked), alive_);
}

}  // namespace veltra::core
