#include "annotate_video_cut/game/helpers/configuration_controls.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <algorithm>
#include <gtkmm/popover.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_control.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::game {

namespace {

class Swatch : public Gtk::DrawingArea {
 public:
  explicit Swatch(std::uint32_t c) : colour_(c) { set_size_request(22, 22); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    cr->arc(w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * M_PI);
    cr->set_source_rgb(((colour_ >> 16) & 0xff) / 255.0, ((colour_ >> 8) & 0xff) / 255.0, (colour_ & 0xff) / 255.0);
    cr->fill_preserve();
    cr->set_source_rgba(0, 0, 0, 0.4);
    cr->set_line_width(1);
    cr->stroke();
    return true;
  }

 private:
  std::uint32_t colour_;
};

Gtk::Box* labelled(const std::string& label) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  if (!label.empty()) {
    auto* l = Gtk::make_managed<Gtk::Label>(label);
    l->set_halign(Gtk::ALIGN_START);
    l->get_style_context()->add_class("configuration-label");
    box->pack_start(*l, false, false);
  }
  return box;
}

// A pattern option's picture: its SVG in the primary colour when chosen, else in the outline colour.
Gtk::Widget* optionPicture(const std::string& icon, bool selected) {
  const auto& scheme = core::altTheme().colorScheme;
  const core::Color ink = selected ? scheme.primary : scheme.outline;
  try {
    return core::ColoredSvg::fromAsset("assets/packages/match_analysis/" + icon, ink, 24, 24,
                                       std::string("match_analysis"));
  } catch (const std::exception&) {
    // Without its picture (an incomplete install) the option is still there to press.
    auto* blank = Gtk::make_managed<Gtk::Label>();
    blank->set_size_request(24, 24);
    return blank;
  }
}

// The pointing hand over the button, on its own input window (not the toolbar's).
void showsClickCursor(Gtk::Button& b) {
  connectHandler(b.signal_realize(), [&b] {
    if (auto window = b.get_event_window()) window->set_cursor(Gdk::Cursor::create(b.get_display(), "pointer"));
  });
}

// A control that takes no input now shows its label faded.
void dimLabelUnless(Gtk::Box& box, bool enabled) {
  if (enabled) return;
  for (auto* child : box.get_children()) {
    if (auto* l = dynamic_cast<Gtk::Label*>(child); l && l->get_style_context()->has_class("configuration-label")) {
      l->set_opacity(0.38);
    }
  }
}

}  // namespace

const std::vector<std::uint32_t>& ConfigurationsPanel::palette() {
  static const std::vector<std::uint32_t> colours{0xFF000000, 0xFF44546A, 0xFF4472C4, 0xFFED7D31,
                                                  0xFFA5A5A5, 0xFFFFC000, 0xFF70AD47};
  return colours;
}

std::uint32_t ColourRow::applied(std::uint32_t current, std::uint32_t chosen) {
  // A chosen colour keeps the current opacity (the opacity slider sets that alone), unless the current colour is
  // fully transparent, which no opacity would bring back; the transparent swatch clears it.
  if (chosen >> 24 == 0 || current >> 24 == 0) return chosen;
  return (current & 0xFF000000u) | (chosen & 0x00FFFFFFu);
}

void ColourRow::remember(std::vector<std::uint32_t>& recent, std::uint32_t old) {
  if (old >> 24 == 0 || std::find(recent.begin(), recent.end(), old) != recent.end()) return;
  recent.insert(recent.begin(), old);
  recent.pop_back();
}

ColourRow::ColourRow(ColorConfiguration& configuration, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), configuration_(configuration), pt_(portuguese),
      recent_(ConfigurationsPanel::palette()) {
  build();
}

ColourRow::~ColourRow() {
  *alive_ = false;
  forgetPicker();
}

void ColourRow::forgetPicker() {
  if (picker_ && pickerGone_) g_signal_handler_disconnect(picker_->gobj(), pickerGone_);
  picker_ = nullptr;
  pickerGone_ = 0;
}

void ColourRow::setColour(std::uint32_t colour) {
  const std::uint32_t old = configuration_.getValue();
  remember(recent_, old);
  configuration_.setValue(applied(old, colour));
  if (picker_) picker_->popdown();
  std::weak_ptr<bool> alive = alive_;
  // Built again once the tap that chose is over.
  Glib::signal_idle().connect_once([this, alive] {
    if (auto a = alive.lock(); a && *a) build();
  });
}

void ColourRow::build() {
  forgetPicker();
  for (auto* child : get_children()) discardChild(*child);
  auto swatchButton = [](Gtk::Widget& content, const std::string& name) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_focus_on_click(false);
    b->set_name(name);
    b->add(content);
    return b;
  };
  // The current colour, marked; a tap on it does nothing.
  auto* current = Gtk::manage(new core::ColorSwatchView(core::Color(configuration_.getValue()), 22, 4, {}));
  current->setSelected(true);
  current->set_name("colour_current");
  pack_start(*current, false, false);
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    const std::uint32_t colour = recent_[i];
    auto* b = swatchButton(*Gtk::make_managed<Swatch>(colour), "colour_recent_" + std::to_string(i));
    std::weak_ptr<bool> alive = alive_;
    connectHandler(b->signal_clicked(), [this, alive, colour] {
      if (auto a = alive.lock(); a && *a) setColour(colour);
    });
    pack_start(*b, false, false);
  }
  // Transparent: a bordered swatch with its picture.
  Gtk::Widget* mark = nullptr;
  try {
    mark = core::ColoredSvg::fromAsset("assets/packages/match_analysis/assets/icons/transparent_color_icon.svg",
                                       core::Color(0xFFFFFFFF), 18, 18, std::string("match_analysis"));
  } catch (const std::exception&) {
    // Without its picture (an incomplete install) the swatch still clears the colour.
    mark = Gtk::make_managed<Gtk::Label>("\u2205");
  }
  mark->set_size_request(18, 18);
  auto* transparent = swatchButton(*mark, "colour_transparent");
  transparent->get_style_context()->add_class("colour-bordered");
  std::weak_ptr<bool> alive = alive_;
  connectHandler(transparent->signal_clicked(), [this, alive] {
    if (auto a = alive.lock(); a && *a) setColour(0x00000000);
  });
  pack_start(*transparent, false, false);
  // The picker: a wheel in a pop-up with Cancel and "Select color".
  auto* add = swatchButton(*Gtk::make_managed<core::IconLabel>(0xE145, 18), "colour_picker");
  add->get_style_context()->add_class("colour-bordered");
  connectHandler(add->signal_clicked(), [this, alive, add] {
    if (auto a = alive.lock(); a && *a) openPicker(*add);
  });
  pack_start(*add, false, false);
  show_all();
}

void ColourRow::openPicker(Gtk::Widget& anchor) {
  picked_ = configuration_.getValue();
  forgetPicker();
  picker_ = Gtk::make_managed<Gtk::Popover>(anchor);
  pickerGone_ = g_signal_connect_swapped(picker_->gobj(), "destroy", G_CALLBACK(+[](gpointer self) {
    auto* row = static_cast<ColourRow*>(self);
    row->picker_ = nullptr;
    row->pickerGone_ = 0;
  }), this);
  picker_->set_name("colour_picker_menu");
  picker_->set_position(Gtk::POS_BOTTOM);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->set_border_width(8);
  core::ColorPickerInlineOptions o;
  o.color = core::Color(configuration_.getValue());
  o.pickerType = core::ColorPickerType::wheel;
  std::weak_ptr<bool> alive = alive_;
  o.onColorChanged = [this, alive](core::Color c) {
    if (auto a = alive.lock(); a && *a) picked_ = c.value;
  };
  auto core = std::shared_ptr<const core::CoreLocalizations>(
      core::lookupCoreLocalizations(core::Locale(pt_ ? "pt" : "en")));
  column->pack_start(*Gtk::make_managed<core::ColorPickerInline>(std::move(o), core), false, false);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* cancel = Gtk::make_managed<Gtk::Button>(pt_ ? "Cancelar" : "Cancel");
  cancel->set_name("colour_picker_cancel");
  cancel->set_relief(Gtk::RELIEF_NONE);
  connectHandler(cancel->signal_clicked(), [this, alive] {
    if (auto a = alive.lock(); a && *a && picker_) picker_->popdown();
  });
  auto* select = Gtk::make_managed<Gtk::Button>(pt_ ? "Selecione a cor" : "Select color");
  select->set_name("colour_picker_select");
  select->get_style_context()->add_class("suggested-action");
  connectHandler(select->signal_clicked(), [this, alive] {
    if (auto a = alive.lock(); a && *a && picked_) setColour(*picked_);
  });
  actions->pack_end(*select, false, false);
  actions->pack_end(*cancel, false, false);
  column->pack_start(*actions, false, false);
  column->show_all();
  picker_->add(*column);
  picker_->popup();
}

ConfigurationsPanel::ConfigurationsPanel(std::unique_ptr<ConfigurationsAgregator> group,
                                         std::shared_ptr<const MatchAnalysisLocalizations> texts,
                                         std::shared_ptr<PlayerAssignmentHost> players)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16),
      group_(std::move(group)),
      texts_(std::move(texts)),
      players_(std::move(players)) {
  set_border_width(8);
  rebuild();
}

void ConfigurationsPanel::requestRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // Not from inside the handler of a control that the rebuild destroys.
  onIdleOnce([this, alive = alive_] {
    if (!*alive) return;
    rebuildQueued_ = false;
    rebuild();
  });
}

void ConfigurationsPanel::rebuild() {
  for (auto* child : get_children()) discardChild(*child);
  configurations_ = group_->concreteConfigurations(*texts_);
  for (auto& c : configurations_) {
    if (auto* w = build(*c)) pack_start(*w, false, false);
  }
  show_all();
}

Gtk::Widget* ConfigurationsPanel::build(ConcreteConfiguration& c) {
  auto* box = labelled(c.control == ControlKind::iconButtons ? std::string() : c.label);
  box->set_name(c.className);
  switch (c.control) {
    case ControlKind::slider: {
      auto& s = static_cast<SliderConfiguration&>(c);
      auto* scale = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
      scale->set_range(0, 1);
      scale->set_increments(0.01, 0.1);
      scale->set_draw_value(false);
      scale->set_size_request(120, -1);
      scale->set_value(s.progress());
      scale->set_sensitive(s.enabled());
      dimLabelUnless(*box, s.enabled());
      connectHandler(scale->signal_value_changed(), [this, &s, scale] {
        s.setProgress(scale->get_value());
        if (s.rebuildsPanel) requestRebuild();
      });
      box->pack_start(*scale, false, false);
      break;
    }
    case ControlKind::switchControl: {
      auto& s = static_cast<SwitchConfiguration&>(c);
      auto* sw = Gtk::make_managed<Gtk::Switch>();
      sw->set_halign(Gtk::ALIGN_START);
      sw->set_active(s.getValue());
      sw->set_sensitive(s.enabled());
      dimLabelUnless(*box, s.enabled());
      connectHandler(sw->property_active().signal_changed(), [this, &s, sw] {
        s.setValue(sw->get_active());
        if (s.rebuildsPanel) requestRebuild();
      });
      box->pack_start(*sw, false, false);
      break;
    }
    case ControlKind::colour: {
      auto& s = static_cast<ColorConfiguration&>(c);
      box->pack_start(*Gtk::make_managed<ColourRow>(s, texts_ && texts_->localeName() == "pt"), false, false);
      break;
    }
    case ControlKind::options:
    case ControlKind::segments:
    case ControlKind::iconButtons: {
      auto& s = static_cast<OptionsConfiguration&>(c);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      row->get_style_context()->add_class("linked");
      int current = s.getValue();
      for (int i = 0; i < static_cast<int>(s.options.size()); ++i) {
        auto& o = s.options[i];
        auto* b = Gtk::make_managed<Gtk::ToggleButton>();
        b->set_name(o.name);
        if (!o.icon.empty()) {
          b->set_relief(Gtk::RELIEF_NONE);
          b->add(*optionPicture(o.icon, i == current));
          showsClickCursor(*b);
        } else if (o.glyph && c.control == ControlKind::segments) {
          // The chosen segment filled and outlined in the primary colour, the other outlined only.
          const auto& scheme = core::altTheme().colorScheme;
          const bool chosen = i == current;
          b->add(*Gtk::make_managed<core::IconLabel>(o.glyph, 20, chosen ? scheme.onPrimary : scheme.onSurface));
          auto look = Gtk::CssProvider::create();
          look->load_from_data("button { background-image: none; box-shadow: none; background-color: " +
                               core::cssColor(chosen ? scheme.primary : core::Color(0x00000000)) +
                               "; border: 1px solid " + core::cssColor(chosen ? scheme.primary : scheme.outline) +
                               "; }");
          b->get_style_context()->add_provider(look, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        } else if (o.glyph && c.control == ControlKind::iconButtons) {
          // The chosen one a filled tonal icon button, the others plain icon buttons.
          const auto& scheme = core::altTheme().colorScheme;
          const bool chosen = i == current;
          b->set_relief(Gtk::RELIEF_NONE);
          b->add(*Gtk::make_managed<core::IconLabel>(
              o.glyph, 20, chosen ? scheme.onSecondaryContainer : scheme.onSurfaceVariantOrOnSurface()));
          auto look = Gtk::CssProvider::create();
          look->load_from_data("button { background-image: none; box-shadow: none; border: none; background-color: " +
                               core::cssColor(chosen ? scheme.secondaryContainer : core::Color(0x00000000)) + "; }");
          b->get_style_context()->add_provider(look, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        } else if (o.glyph) {
          b->add(*Gtk::make_managed<core::IconLabel>(o.glyph, 20));
        } else {
          b->set_label(o.name);
        }
        b->set_active(i == current);
        connectHandler(b->signal_toggled(), [this, &s, b, i] {
          if (!b->get_active() || s.getValue() == i) return;
          s.setValue(i);
          // The other option shows unselected again.
          requestRebuild();
        });
        row->pack_start(*b, false, false);
      }
      box->pack_start(*row, false, false);
      break;
    }
    case ControlKind::player: {
      auto& s = static_cast<AssignablePlayerConfiguration&>(c);
      box->pack_start(*Gtk::make_managed<AssignablePlayerControl>(s, players_, texts_), false, false);
      break;
    }
    case ControlKind::text: {
      auto& s = static_cast<TextEntryConfiguration&>(c);
      auto* entry = Gtk::make_managed<Gtk::Entry>();
      entry->set_text(s.getValue());
      connectHandler(entry->signal_changed(), [&s, entry] { s.setValue(entry->get_text()); });
      box->pack_start(*entry, false, false);
      break;
    }
  }
  return box;
}

}  // namespace veltra::match_analysis::game
