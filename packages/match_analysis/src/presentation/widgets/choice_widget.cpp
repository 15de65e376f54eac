#include "presentation/widgets/choice_widget.h"

#include <glibmm/markup.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::presentation {

namespace {

std::string choiceHex(core::Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", c.value & 0xFFFFFFu);
  return text;
}

Gtk::Label* text(const std::string& value, const std::string& size, core::Color colour, const std::string& name) {
  auto* l = Gtk::make_managed<Gtk::Label>();
  l->set_markup("<span size='" + size + "' foreground='" + choiceHex(colour) + "'>" + Glib::Markup::escape_text(value) +
                "</span>");
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_name(name);
  return l;
}

}  // namespace

ChoiceItemWidget::ChoiceItemWidget(const std::string& title, const std::string& description, bool enabled,
                                   const std::optional<core::IconData>& icon, std::function<void()> onTap)
    : enabled_(enabled) {
  const auto& scheme = core::lightColorScheme();
  auto primaryText = enabled ? scheme.onSurface : scheme.outlineVariant;
  auto secondaryText = enabled ? scheme.outline : scheme.outlineVariant;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->set_margin_top(12);
  column->set_margin_bottom(12);
  if (icon) column->pack_start(*Gtk::make_managed<core::IconLabel>(*icon, 24, primaryText), false, false);
  column->pack_start(*text(title, "large", primaryText, "choice_title"), false, false);
  column->pack_start(*text(description, "small", secondaryText, "choice_description"), false, false);
  add(*column);
  get_style_context()->add_class("choice-item");
  css_ = Gtk::CssProvider::create();
  get_style_context()->add_provider(css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  set_sensitive(enabled);
  add_events(Gdk::BUTTON_RELEASE_MASK);
  connectHandler(signal_button_release_event(), [this, onTap](GdkEventButton* e) {
    if (e->button == 1 && enabled_ && onTap) onTap();
    return true;
  });
  restyle();
  show_all_children();
}

void ChoiceItemWidget::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  restyle();
}

void ChoiceItemWidget::restyle() {
  const auto& scheme = core::lightColorScheme();
  std::string rules = selected_ ? "border: 2px solid " + choiceHex(scheme.primary) + "; background-color: " +
                                      choiceHex(scheme.surfaceContainerHighest) + ";"
                                : "border: 1px solid " + choiceHex(scheme.outlineVariant) + "; background-color: transparent;";
  css_->load_from_data(".choice-item { border-radius: 12px; " + rules + " }");
}

ChoiceGrid::ChoiceGrid(std::vector<Card> cards, int columns, std::function<void(int)> onTap) {
  set_column_homogeneous(true);
  set_row_homogeneous(true);
  set_column_spacing(8);
  set_row_spacing(8);
  columns = std::max(1, columns);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    int index = static_cast<int>(i);
    auto* card = Gtk::make_managed<ChoiceItemWidget>(cards[i].title, cards[i].description, cards[i].enabled,
                                                     cards[i].icon, [onTap, index] { onTap(index); });
    card->set_name("choice_" + std::to_string(index));
    attach(*card, index % columns, index / columns);
    cards_.push_back(card);
  }
  // A last row with one value keeps the second cell empty, at the same width.
  if (!cards.empty() && static_cast<int>(cards.size()) % columns != 0) {
    auto* filler = Gtk::make_managed<Gtk::Box>();
    attach(*filler, columns - 1, (static_cast<int>(cards.size()) - 1) / columns);
  }
  show_all_children();
}

void ChoiceGrid::setSelectedIndex(int index) {
  for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i]->setSelected(static_cast<int>(i) == index);
}

}  // namespace veltra::match_analysis::presentation
