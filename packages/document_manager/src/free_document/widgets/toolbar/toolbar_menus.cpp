#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::ui::connectHandler;

constexpr std::uint32_t kMenuClosedArrow = 0xE5C5;
constexpr std::uint32_t kMenuOpenArrow = 0xE5C7;

const char* tmText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

struct AlignEntry {
  const char* align;
  std::uint32_t glyph;
  const char* english;
  const char* portuguese;
};
constexpr std::array<AlignEntry, 4> kAlignEntries{{{"left", 0xE236, "Left align", "Alinhar à esquerda"},
                                                   {"center", 0xE234, "Center align", "Alinhar ao centro"},
                                                   {"right", 0xE237, "Right align", "Alinhar à direita"},
                                                   {"justify", 0xE235, "Justify", "Justificar"}}};

struct VerticalEntry {
  VerticalAlignment alignment;
  std::uint32_t glyph;
  const char* english;
  const char* portuguese;
};
constexpr std::array<VerticalEntry, 3> kVerticalEntries{{{VerticalAlignment::top, 0xF787, "Top", "Superior"},
                                                         {VerticalAlignment::center, 0xE356, "Center", "Centro"},
                                                         {VerticalAlignment::bottom, 0xF797, "Bottom", "Inferior"}}};

Gtk::Button* tmIconEntry(Gtk::Box& menu, std::uint32_t glyph, const std::string& key) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_name(key);
  b->add(*Gtk::manage(new core::IconLabel(glyph, 22)));
  toolbarButtonStyle(*b);
  menu.pack_start(*b, Gtk::PACK_SHRINK);
  return b;
}

}  // namespace

const std::array<FontFamilyEntry, 13>& fontFamilies() {
  static const std::array<FontFamilyEntry, 13> families{{
      {"Inter", "inter", "Inter"},
      {"Lato", "lato", "Lato"},
      {"Montserrat", "montserrat", "Montserrat"},
      {"Noto Sans", "notosans", "Noto Sans"},
      {"Nunito", "nunitosans", "Nunito Sans"},
      {"Open Sans", "opensans", "Open Sans"},
      {"Oswald", "oswald", "Oswald"},
      {"Poppins", "poppins", "Poppins"},
      {"PT Sans", "ptsans", "PT Sans"},
      {"PT Serif", "ptserif", "PT Serif"},
      {"Raleway", "raleway", "Raleway"},
      {"Roboto", "roboto", "Roboto"},
      {"Source Sans 3", "sourcesans3", "Source Sans 3"},
  }};
  return families;
}

const FontFamilyEntry* fontFamilyById(const std::string& identifier) {
  for (const auto& f : fontFamilies())
    if (identifier == f.identifier) return &f;
  return nullptr;
}

std::string currentFontFamily(const FilteredQuillController& controller, const TemplateElement* element,
                              const std::optional<GeneralConfigs>& configs) {
  if (!element) return "inter";
  if (isControllerEmpty(controller)) {
    if (configs && configs->textStyle && configs->textStyle->font) return *configs->textStyle->font;
    return "inter";
  }
  auto font = attributeAtSelection(controller, "font");
  return font && font->is_string() ? font->get<std::string>() : "inter";
}

// ---- menu button ----

ToolbarMenuButton::ToolbarMenuButton(const std::string& key)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), arrow_(kMenuClosedArrow, 18) {
  set_name(key);
  button_.set_name(key + "_button");
  toolbarButtonStyle(button_);
  face_.pack_end(arrow_, Gtk::PACK_SHRINK);
  button_.add(face_);
  pack_start(button_, Gtk::PACK_SHRINK);
  popover_.set_relative_to(button_);
  popover_.set_position(Gtk::POS_BOTTOM);
  for (const char* cssClass : {"menu", "document-menu"}) popover_.get_style_context()->add_class(cssClass);
  menu_.set_border_width(4);
  popover_.add(menu_);
  connectHandler(button_.signal_clicked(), [this] { toggle(); });
  connectHandler(popover_.signal_show(), [this] { arrow_.setIcon(core::outlinedIcon(kMenuOpenArrow)); });
  connectHandler(popover_.signal_hide(), [this] { arrow_.setIcon(core::outlinedIcon(kMenuClosedArrow)); });
}

void ToolbarMenuButton::toggle() {
  if (open()) {
    close();
    return;
  }
  menu_.show_all();
  popover_.popup();
}

void ToolbarMenuButton::close() { popover_.popdown(); }

// ---- font family ----

FontTypeWidget::FontTypeWidget(SendToEditor send) : ToolbarMenuButton("dm_toolbar_font_family"), send_(std::move(send)) {
  name_.set_width_chars(12);
  name_.set_xalign(0);
  face().pack_start(name_, Gtk::PACK_SHRINK);
  menu().set_orientation(Gtk::ORIENTATION_VERTICAL);
  for (const auto& f : fontFamilies()) {
    auto* b = Gtk::manage(new Gtk::Button());
    b->set_name(std::string("dm_toolbar_font_family_") + f.identifier);
    auto* label = Gtk::manage(new Gtk::Label());
    // Each entry drawn in its own family.
    label->set_markup("<span font_family=\"" + Glib::Markup::escape_text(f.pangoFamily).raw() + "\">" +
                      Glib::Markup::escape_text(f.displayName).raw() + "</span>");
    label->set_xalign(0);
    b->add(*label);
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_focus_on_click(false);
    const std::string id = f.identifier;
    connectHandler(b->signal_clicked(), [this, id] { choose(id); });
    menu().pack_start(*b, Gtk::PACK_SHRINK);
    entries_.emplace_back(id, b);
  }
}

void FontTypeWidget::update(const TextControlInputs& inputs) {
  inputs_ = inputs;
  button().set_tooltip_text(tmText(inputs.portuguese, "Font family", "Tipo de letra"));
  set_sensitive(!inputs.showDisabledColor);
  if (!inputs.controller) return;
  const auto id = currentFontFamily(*inputs.controller, inputs.element.get(), inputs.configs);
  const auto* family = fontFamilyById(id);
  // An identifier outside the list is shown as it is stored.
  name_.set_text(family ? family->displayName : id);
}

Gtk::Button* FontTypeWidget::entry(const std::string& identifier) {
  for (auto& [id, b] : entries_)
    if (id == identifier) return b;
  return nullptr;
}

void FontTypeWidget::choose(const std::string& identifier) {
  close();
  if (!inputs_.controller) return;
  // A chosen box, a table and bound or referenced text take the family as a whole, as they take the other text
  // controls' changes; a styled empty box keeps its caret. The rule is applied at the choice, not when the box is
  // chosen: then it would select all of a box about to be typed into, and the first key would replace its text.
  auto& controller = *inputs_.controller;
  const bool emptyStyledBox = inputs_.element && inputs_.element->kind() == ElementKind::cell &&
                              isControllerEmpty(controller) && inputs_.configs && inputs_.configs->textStyle;
  if (!emptyStyledBox) selectAllTextForFormatting(inputs_.element.get(), controller, inputs_.selectWholeText);
  TextFormatInput input{&controller, inputs_.element, inputs_.configs};
  auto event = applyTextAttribute(input, fontFamilyRules(), "font", identifier);
  update(inputs_);
  if (event && send_) send_(std::move(event));
}

// ---- horizontal alignment ----

AlignmentButton::AlignmentButton(SendToEditor send)
    : ToolbarMenuButton("dm_toolbar_alignment"), send_(std::move(send)), icon_(0xE236, 22) {
  face().pack_start(icon_, Gtk::PACK_SHRINK);
  for (const auto& a : kAlignEntries) {
    auto* b = tmIconEntry(menu(), a.glyph, std::string("dm_toolbar_align_") + a.align);
    const std::string align = a.align;
    connectHandler(b->signal_clicked(), [this, align] { choose(align); });
    entries_.emplace_back(align, b);
  }
}

std::string AlignmentButton::currentAlignment() const {
  if (!inputs_.element || !inputs_.controller) return "left";
  return alignAtSelection(*inputs_.controller).value_or("left");
}

void AlignmentButton::update(const TextControlInputs& inputs) {
  inputs_ = inputs;
  set_sensitive(!inputs.showDisabledColor);
  refresh();
}

void AlignmentButton::refresh() {
  const auto current = currentAlignment();
  const bool pt = inputs_.portuguese;
  std::uint32_t glyph = kAlignEntries[0].glyph;
  for (const auto& a : kAlignEntries)
    if (current == a.align) glyph = a.glyph;
  icon_.setIcon(core::outlinedIcon(glyph));
  button().set_tooltip_text(tmText(pt, "Horizontal Align", "Alinhar horizontalmente"));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i].second->set_tooltip_text(tmText(pt, kAlignEntries[i].english, kAlignEntries[i].portuguese));
    setToolbarButtonSelected(*entries_[i].second, entries_[i].first == current);
  }
}

Gtk::Button* AlignmentButton::entry(const std::string& align) {
  for (auto& [a, b] : entries_)
    if (a == align) return b;
  return nullptr;
}

void AlignmentButton::choose(const std::string& align) {
  close();
  if (!inputs_.controller) return;
  selectAllTextForFormatting(inputs_.element.get(), *inputs_.controller, inputs_.selectWholeText);
  // The element's own style is the base here, not the shown configs'.
  TextFormatInput input{inputs_.controller.get(), inputs_.element, std::nullopt};
  auto event = applyTextAttribute(input, alignmentRules(), "align", align);
  refresh();
  if (event && send_) send_(std::move(event));
}

// ---- vertical alignment ----

VerticalAlignmentButton::VerticalAlignmentButton(SendToEditor send)
    : ToolbarMenuButton("dm_toolbar_vertical_alignment"), send_(std::move(send)), icon_(0xF787, 22) {
  face().pack_start(icon_, Gtk::PACK_SHRINK);
  for (const auto& v : kVerticalEntries) {
    auto* b = tmIconEntry(menu(), v.glyph, std::string("dm_toolbar_valign_") + v.english);
    const auto alignment = v.alignment;
    connectHandler(b->signal_clicked(), [this, alignment] { choose(alignment); });
    entries_.emplace_back(alignment, b);
  }
}

void VerticalAlignmentButton::update(std::optional<VerticalAlignment> alignment,
                                     std::optional<std::vector<Tsid>> selectedIds, bool portuguese) {
  alignment_ = alignment;
  ids_ = std::move(selectedIds);
  const auto shown = alignment.value_or(VerticalAlignment::top);
  button().set_tooltip_text(tmText(portuguese, "Vertical align", "Alinhar verticalmente"));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == shown) icon_.setIcon(core::outlinedIcon(kVerticalEntries[i].glyph));
    entries_[i].second->set_tooltip_text(tmText(portuguese, kVerticalEntries[i].english, kVerticalEntries[i].portuguese));
    setToolbarButtonSelected(*entries_[i].second, entries_[i].first == shown);
  }
}

Gtk::Button* VerticalAlignmentButton::entry(VerticalAlignment alignment) {
  for (auto& [a, b] : entries_)
    if (a == alignment) return b;
  return nullptr;
}

void VerticalAlignmentButton::choose(VerticalAlignment alignment) {
  close();
  if (!send_) return;
  if (ids_ && ids_->size() >= 2) {
    MultipleFormattingChange change;
    change.elementIds = *ids_;
    change.vAlignment = alignment;
    send_(std::make_shared<const UpdateMultipleFormattingConfigs>(std::move(change)));
    return;
  }
  FormattingChange change;
  change.vAlignment = alignment;
  send_(std::make_shared<const UpdateFormattingConfigs>(std::move(change)));
}

}  // namespace veltra::document_manager
