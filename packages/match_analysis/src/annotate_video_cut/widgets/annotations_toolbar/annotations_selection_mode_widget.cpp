#include "annotate_video_cut/widgets/annotations_toolbar/annotations_selection_mode_widget.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

#include "veltra/core/shared/services/keyboard_shortcuts.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

namespace {

constexpr std::uint32_t kCloseGlyph = 0xE5CD;
constexpr std::uint32_t kRenameGlyph = 0xF097;
constexpr std::uint32_t kGroupGlyph = 0xE2C7;
constexpr std::uint32_t kDisassociateGlyph = 0xF1FF;
constexpr std::uint32_t kAssociateGlyph = 0xE9A1;
constexpr std::uint32_t kRemoveGlyph = 0xE92E;
constexpr std::uint32_t kSearchGlyph = 0xE8B6;
constexpr std::uint32_t kClearGlyph = 0xE888;
constexpr std::uint32_t kAddGlyph = 0xE145;

Gtk::Widget* space(int width, int height) {
  auto* s = Gtk::make_managed<Gtk::Box>();
  s->set_size_request(width, height);
  return s;
}

// A round icon button without a background of its own; hovered, it takes a faint tint of `hover`.
Gtk::Button* flatIconButton(std::uint32_t glyph, core::Color colour, core::Color hover, const std::string& tooltip,
                            int size = 24) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->add(*Gtk::make_managed<core::IconLabel>(glyph, size, colour));
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_focus_on_click(false);
  button->set_valign(Gtk::ALIGN_CENTER);
  if (!tooltip.empty()) button->set_tooltip_text(tooltip);
  setToolbarCss(*button, "button, button:disabled, button:active { background-image: none; background-color: "
                         "transparent; border: none; box-shadow: none; border-radius: 20px; min-width: 40px; "
                         "min-height: 40px; padding: 0; } button:hover:not(:disabled) { background-color: " +
                             toolbarCssColour(hover.withAlpha(0x14)) + "; }");
  return button;
}

Gtk::Widget* infoWidget(std::uint32_t glyph, const std::string& title, const std::string& message,
                        const core::ColorScheme& scheme) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(16);
  column->set_margin_end(16);
  column->pack_start(*Gtk::make_managed<core::IconLabel>(glyph, 24, scheme.onSurface), false, false);
  column->pack_start(*space(-1, 12), false, false);
  auto* t = Gtk::make_managed<Gtk::Label>(title);
  setToolbarCss(*t, "label { font-size: 14px; font-weight: 500; color: " + toolbarCssColour(scheme.onSurface) + "; }");
  column->pack_start(*t, false, false);
  auto* m = Gtk::make_managed<Gtk::Label>(message);
  m->set_justify(Gtk::JUSTIFY_CENTER);
  m->set_line_wrap(true);
  m->set_max_width_chars(40);
  setToolbarCss(*m, "label { font-size: 14px; color: " + toolbarCssColour(scheme.outline) + "; }");
  column->pack_start(*m, false, false);
  return column;
}

}  // namespace

AnnotationGroupsSearch::AnnotationGroupsSearch(const core::ColorScheme& scheme, const ToolbarTexts& texts,
                                               std::function<void(const std::string&)> create,
                                               std::function<void(std::int64_t)> associate)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      scheme_(scheme),
      texts_(texts),
      create_(std::move(create)),
      associate_(std::move(associate)) {
  set_name("annotation_groups_search");
  set_size_request(kWidth, kHeight);
  pack_start(*space(-1, 8), false, false);

  // The search field: a leading search glyph, the entry, and a clear button while there is text.
  auto* fieldRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  fieldRow->set_name("annotation_groups_search_field");
  fieldRow_ = fieldRow;
  fieldRow->set_margin_start(12);
  fieldRow->set_margin_end(12);
  fieldRow->set_margin_top(8);
  fieldRow->set_margin_bottom(8);
  setToolbarCss(*fieldRow, "box { border: 1px solid " + toolbarCssColour(scheme_.outline) +
                               "; border-radius: 4px; padding: 0 4px 0 8px; }");
  fieldRow->pack_start(*Gtk::make_managed<core::IconLabel>(kSearchGlyph, 20, scheme_.onSurfaceVariantOrOnSurface()),
                       false, false);
  field_.set_placeholder_text(texts_.search);
  field_.set_has_frame(false);
  field_.set_hexpand(true);
  // The row is the field's one frame.
  setToolbarCss(field_, "entry, entry:focus { border: none; box-shadow: none; background: none; }");
  fieldRow->pack_start(field_, true, true);
  auto* clear = flatIconButton(kClearGlyph, scheme_.onSurfaceVariantOrOnSurface(), scheme_.onSurface, "", 20);
  clear->set_name("annotation_groups_search_clear");
  clear->set_no_show_all(true);
  // Left out of showing the rest, the glyph is shown with its button.
  clear->get_child()->show();
  clear_ = clear;
  connectHandler(clear->signal_clicked(), [this] { field_.set_text(""); });
  fieldRow->pack_start(*clear, false, false);
  pack_start(*fieldRow, false, false);
  connectHandler(field_.signal_changed(), [this, clear] {
    clear->set_visible(!field_.get_text().empty());
    rebuild();
  });
  connectHandler(field_.signal_activate(), [this] {
    // Enter creates, as the highlighted row offers.
    if (!field_.get_text().empty() && create_) create_(field_.get_text());
  });

  // The create row, cross-faded in while there is text.
  auto* createContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  createContent->pack_start(*Gtk::make_managed<core::IconLabel>(kAddGlyph, 24, scheme_.onSecondaryContainer), false,
                           false);
  createTitle_.set_xalign(0);
  createTitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  // In the fill's own text colour, whichever theme the page around it has.
  setToolbarCss(createTitle_, "label { color: " + toolbarCssColour(scheme_.onSecondaryContainer) + "; }");
  createContent->pack_start(createTitle_, true, true);
  createRow_.add(*createContent);
  createRow_.set_relief(Gtk::RELIEF_NONE);
  setToolbarCss(createRow_, "button { background-image: none; background-color: " +
                                toolbarCssColour(scheme_.secondaryContainer) +
                                "; border: none; border-radius: 0; padding: 8px 16px; }");
  connectHandler(createRow_.signal_clicked(), [this] {
    if (create_) create_(field_.get_text());
  });
  // A cross-fading revealer keeps its child's height while hidden; the stack's empty page takes none, and the
  // height follows the fade.
  createPart_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  createPart_.set_transition_duration(200);
  createPart_.set_vhomogeneous(false);
  createPart_.set_interpolate_size(true);
  createPart_.add(*Gtk::make_managed<Gtk::Box>(), "none");
  createPart_.add(createRow_, "create");
  pack_start(createPart_, false, false);

  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  divider->set_margin_top(8);
  divider->set_margin_bottom(7);
  // The toolkit sets a pop-over's separators off by a margin of their own; this one is 16 high in all.
  setToolbarCss(*divider, "separator { margin: 0; }");
  divider->set_no_show_all(true);
  divider_ = divider;
  pack_start(*divider, false, false);

  // The list area.
  auto* moveTo = Gtk::make_managed<Gtk::Label>(texts_.moveTo);
  moveTo_ = moveTo;
  moveTo->set_xalign(0);
  moveTo->set_margin_start(12);
  moveTo->set_margin_end(12);
  moveTo->set_margin_top(8);
  moveTo->set_margin_bottom(8);
  setToolbarCss(*moveTo, "label { font-size: 12px; }");
  matches_.pack_start(*moveTo, false, false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->add(rows_);
  matches_.pack_start(*scroller, true, true);
  area_.add(matches_, "matches");
  area_.add(*infoWidget(kSearchGlyph, texts_.noResults, texts_.noResultsMessage, scheme_), "noResults");
  area_.add(*infoWidget(kGroupGlyph, texts_.annotationGroup, texts_.noGroupsYet, scheme_), "noGroups");
  area_.set_vexpand(true);
  pack_start(area_, true, true);
  show_all_children();
  rebuild();
}

void AnnotationGroupsSearch::setGroups(std::vector<SearchGroup> groups) {
  if (groups == groups_) return;
  groups_ = std::move(groups);
  rebuild();
}

void AnnotationGroupsSearch::rebuild() {
  std::string text = field_.get_text();
  view_ = groupSearchView(groups_, text, texts_);
  if (view_.createTitle) createTitle_.set_text(*view_.createTitle);
  createPart_.set_visible_child(view_.createTitle ? "create" : "none");
  divider_->set_visible(view_.divider);
  // The old rows go once the loop is idle: a tap on one of them may be what cleared the text.
  std::vector<Gtk::Widget*> old;
  for (auto* row : groupRows_) {
    rows_.remove(*row);
    old.push_back(row);
  }
  groupRows_.clear();
  retireToolbarWidgets(std::move(old));
  for (const auto& group : view_.matches) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    auto* name = Gtk::make_managed<Gtk::Label>(group.name);
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    row->add(*name);
    row->set_relief(Gtk::RELIEF_NONE);
    setToolbarCss(*row, "button { border-radius: 0; padding: 8px 16px; }");
    std::int64_t id = group.id;
    connectHandler(row->signal_clicked(), [this, id] {
      if (associate_) associate_(id);
    });
    rows_.pack_start(*row, false, false);
    row->show_all();
    groupRows_.push_back(row);
  }
  switch (view_.area) {
    case GroupSearchView::Area::matches: area_.set_visible_child("matches"); break;
    case GroupSearchView::Area::noResults: area_.set_visible_child("noResults"); break;
    case GroupSearchView::Area::noGroups: area_.set_visible_child("noGroups"); break;
  }
}

AnnotationsSelectionModeWidget::AnnotationsSelectionModeWidget(platform::async::Stream<EditorToolbarsState> states,
                                                               EditorToolbarsState initial,
                                                               const core::ColorScheme& scheme,
                                                               const ToolbarTexts& texts, EditorToolbarsEvents events)
    : texts_(texts), events_(std::move(events)) {
  set_name("annotations_selection_mode");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_START);
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(kFadeMs);

  core::ShortcutList shortcuts{{std::make_shared<const core::UniversalDeleteActivator>(),
                                core::intent<core::DeleteSelectionIntent>()}};
  core::IntentActions actions{{typeid(core::DeleteSelectionIntent), [this] {
                                 if (shown()) removeSelected();
                               }}};
  scope_ = std::make_unique<core::KeyboardShortcutsScope>(std::move(shortcuts), std::move(actions), false, true);
  add(*scope_);
  scope_->add(column_);
  column_.pack_start(*space(-1, 4), false, false);
  bar_.set_name("annotations_selection_bar");
  bar_.set_size_request(-1, 48);
  setToolbarCss(bar_, "box#annotations_selection_bar { background-color: " + toolbarCssColour(scheme.surface) +
                          "; border-radius: 200px; padding: 4px 16px 4px 8px; }");
  column_.pack_start(bar_, false, false);

  using B = SelectionBarButton;
  core::Color iconColour = scheme.onSurfaceVariantOrOnSurface();
  core::Color hover = scheme.onSurface;
  buttons_[B::close] = flatIconButton(kCloseGlyph, iconColour, hover, "");
  buttons_[B::rename] = flatIconButton(kRenameGlyph, iconColour, hover, texts_.renameSelected);
  buttons_[B::group] = flatIconButton(kGroupGlyph, iconColour, hover, texts_.groupSelected);
  buttons_[B::disassociate] = flatIconButton(kDisassociateGlyph, iconColour, hover, texts_.disassociateGroup);
  buttons_[B::associate] = flatIconButton(kAssociateGlyph, iconColour, hover, texts_.associateGroup);
  buttons_[B::remove] = flatIconButton(kRemoveGlyph, scheme.error, hover, texts_.removeSelected);
  for (auto& [which, button] : buttons_) {
    colours_[which] = which == B::remove ? scheme.error : iconColour;
  }
  buttons_[B::disassociate]->set_no_show_all(true);
  buttons_[B::associate]->set_no_show_all(true);
  buttons_[B::disassociate]->get_child()->show();
  buttons_[B::associate]->get_child()->show();

  bar_.pack_start(*buttons_[B::close], false, false);
  bar_.pack_start(*space(12, -1), false, false);
  count_.set_valign(Gtk::ALIGN_CENTER);
  setToolbarCss(count_, "label { color: " + toolbarCssColour(scheme.onSurface) + "; }");
  bar_.pack_start(count_, false, false);
  bar_.pack_start(*space(12, -1), false, false);
  bar_.pack_start(*buttons_[B::rename], false, false);
  bar_.pack_start(*space(8, -1), false, false);
  bar_.pack_start(*buttons_[B::group], false, false);
  bar_.pack_start(*space(8, -1), false, false);
  bar_.pack_start(*buttons_[B::disassociate], false, false);
  bar_.pack_start(*buttons_[B::associate], false, false);
  bar_.pack_start(*space(4, -1), false, false);
  bar_.pack_start(*toolbarVerticalDivider(scheme, 0, 4), false, false);
  bar_.pack_start(*space(4, -1), false, false);
  bar_.pack_start(*buttons_[B::remove], false, false);

  connectHandler(buttons_[B::close]->signal_clicked(), [this] { sendToolbarEvent(events_.deselectAll); });
  connectHandler(buttons_[B::rename]->signal_clicked(), [this] { sendToolbarEvent(events_.startRenaming); });
  connectHandler(buttons_[B::group]->signal_clicked(),
      [this] { sendToolbarEvent(events_.group, std::optional<std::string>()); });
  connectHandler(buttons_[B::disassociate]->signal_clicked(), [this] { sendToolbarEvent(events_.disassociate); });
  connectHandler(buttons_[B::associate]->signal_clicked(), [this] { menu_.popup(); });
  connectHandler(buttons_[B::remove]->signal_clicked(), [this] { removeSelected(); });

  // The association pop-up, below the associate button and shifted left.
  search_ = std::make_unique<AnnotationGroupsSearch>(
      scheme, texts_,
      [this](const std::string& name) {
        menu_.popdown();
        sendToolbarEvent(events_.group, std::optional<std::string>(name));
      },
      [this](std::int64_t id) {
        menu_.popdown();
        sendToolbarEvent(events_.associate, id);
      });
  menu_.add(*search_);
  search_->show();
  anchorToolbarMenu(menu_, *buttons_[B::associate], 184, 8);
  menu_.get_style_context()->add_class("menu");
  connectHandler(menu_.signal_closed(), [this] { search_->clear(); });
  connectHandler(menu_.signal_show(), [this] { search_->field().grab_focus(); });

  column_.show_all();
  scope_->show();
  apply(initial);
  subscription_ = states.listen([this](EditorToolbarsState state) { apply(state); });
}

AnnotationsSelectionModeWidget::~AnnotationsSelectionModeWidget() { subscription_.cancel().ignore(); }

void AnnotationsSelectionModeWidget::apply(const EditorToolbarsState& state) {
  ++statesApplied_;
  search_->setGroups(state.groups);
  bool wasShown = shown();
  state_ = state.selection;
  using B = SelectionBarButton;
  bool show = selectionBarShown(state_);
  buttons_[B::disassociate]->set_visible(state_.showingGroup);
  buttons_[B::associate]->set_visible(!state_.showingGroup);
  for (auto button : selectionBarButtons(state_)) {
    bool enabled = selectionBarButtonEnabled(button, state_);
    buttons_[button]->set_sensitive(enabled);
    // The glyph dims with its button.
    auto* icon = static_cast<core::IconLabel*>(buttons_[button]->get_child());
    icon->setColor(enabled ? colours_[button] : colours_[button].withAlpha(kDisabledIconAlpha));
  }
  count_.set_text(selectedCountText(state_.numberOfSelectedItems, texts_));
  set_reveal_child(show);
  if (!show && menu_.get_visible()) menu_.popdown();
  // Shown, the bar's scope takes the keyboard focus so Delete reaches it.
  if (show && !wasShown) buttons_[B::close]->grab_focus();
}

void AnnotationsSelectionModeWidget::removeSelected() { sendToolbarEvent(events_.removeSelected); }

}  // namespace veltra::match_analysis::annotate
