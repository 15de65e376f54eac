#include "annotate_video_cut/game/helpers/configuration_controls.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/entry.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include "annotate_video_cut/game/annotations/player_identifier/assignable_player_control.h"
#include "veltra/core/shared/widgets/icons.h"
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

}  // namespace

const std::vector<std::uint32_t>& ConfigurationsPanel::palette() {
  static const std::vector<std::uint32_t> colours{0xFFFF0000, 0xFFFFEB3B, 0xFF4CAF50, 0xFF2196F3,
                                                  0xFFFFFFFF, 0xFF000000, 0xFFFF9800};
  return colours;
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
  for (auto* child : get_children()) {
    remove(*child);
    delete child;
  }
  configurations_ = group_->concreteConfigurations(*texts_);
  for (auto& c : configurations_) {
    if (auto* w = build(*c)) pack_start(*w, false, false);
  }
  show_all();
}

Gtk::Widget* ConfigurationsPanel::build(ConcreteConfiguration& c) {
  auto* box = labelled(c.label);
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
      connectHandler(sw->property_active().signal_changed(), [this, &s, sw] {
        s.setValue(sw->get_active());
        if (s.rebuildsPanel) requestRebuild();
      });
      box->pack_start(*sw, false, false);
      break;
    }
    case ControlKind::colour: {
      auto& s = static_cast<ColorConfiguration&>(c);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
      for (auto colour : palette()) {
        auto* b = Gtk::make_managed<Gtk::Button>();
        b->set_relief(Gtk::RELIEF_NONE);
        b->add(*Gtk::make_managed<Swatch>(colour));
        // A picked colour keeps the current opacity; the opacity slider changes that alone.
        connectHandler(b->signal_clicked(),
                       [&s, colour] { s.setValue((s.getValue() & 0xFF000000) | (colour & 0xFFFFFF)); });
        row->pack_start(*b, false, false);
      }
      box->pack_start(*row, false, false);
      break;
    }
    case ControlKind::options:
    case ControlKind::segments: {
      auto& s = static_cast<OptionsConfiguration&>(c);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      row->get_style_context()->add_class("linked");
      int current = s.getValue();
      for (int i = 0; i < static_cast<int>(s.options.size()); ++i) {
        auto& o = s.options[i];
        auto* b = Gtk::make_managed<Gtk::ToggleButton>();
        b->set_name(o.name);
        if (o.glyph) b->add(*Gtk::make_managed<core::IconLabel>(o.glyph, 20));
        else b->set_label(o.name);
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
