#include "veltra/core/shared/widgets/associated_items.h"

#include <glibmm/main.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <numbers>
#include <set>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/eyedropper_frame.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "widget_style.h"

namespace veltra::core {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

// --- rules ----------------------------------------------------------------------------------------------------

std::size_t expandableKeptCount(const std::vector<double>& widths, double available, double buttonWidth, double gap) {
  double used = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    double next = used + widths[i] + (i > 0 ? gap : 0);
    double need = next + (i + 1 < widths.size() ? buttonWidth + gap : 0);
    if (i > 0 && need > available) return i;
    used = next;
  }
  return widths.size();
}

double expandedBlockHeight(const std::vector<double>& hiddenWidths, double available, double itemHeight, int maxRows) {
  if (hiddenWidths.empty()) return 0;
  constexpr double s = 12;
  int lines = 1;
  double lineWidth = 0;
  for (double w : hiddenWidths) {
    if (lineWidth > 0 && lineWidth + s + w > available) {
      ++lines;
      lineWidth = w;
    } else {
      lineWidth += (lineWidth > 0 ? s : 0) + w;
    }
  }
  auto height = [&](int n) { return n * itemHeight + (n - 1) * s; };
  return std::min(height(lines), height(std::max(1, maxRows)));
}

std::string trimmedName(const std::string& text) {
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    if (blank(static_cast<unsigned char>(text[begin]))) {
      ++begin;
    } else if (text.compare(begin, 2, "\xC2\xA0") == 0) {  // no-break space
      begin += 2;
    } else {
      break;
    }
  }
  while (end > begin) {
    if (blank(static_cast<unsigned char>(text[end - 1]))) {
      --end;
    } else if (end - begin >= 2 && text.compare(end - 2, 2, "\xC2\xA0") == 0) {
      end -= 2;
    } else {
      break;
    }
  }
  return text.substr(begin, end - begin);
}

std::vector<Tsid> associatedSelection(const std::vector<Tsid>& initialSelectedIds, const std::vector<Tsid>& changedIds) {
  auto has = [](const std::vector<Tsid>& list, Tsid id) { return std::find(list.begin(), list.end(), id) != list.end(); };
  std::vector<Tsid> out;
  for (Tsid id : initialSelectedIds) {
    if (!has(changedIds, id)) out.push_back(id);
  }
  for (Tsid id : changedIds) {
    if (!has(initialSelectedIds, id)) out.push_back(id);
  }
  return out;
}

bool associationChanged(const std::vector<Tsid>& initialSelectedIds, const std::vector<Tsid>& currentIds) {
  return std::set<Tsid>(initialSelectedIds.begin(), initialSelectedIds.end()) !=
         std::set<Tsid>(currentIds.begin(), currentIds.end());
}

AssociatedItemsListing associatedItemsListing(const std::vector<ManageAssociatedItemAdapterModel>& items,
                                              const std::vector<Tsid>& selection,
                                              const std::optional<std::string>& query,
                                              const NameValidator& nameValidator) {
  AssociatedItemsListing out;
  std::string q = query ? normalize(*query) : std::string();
  for (const auto& item : items) {
    if (!q.empty() && normalize(item.name).find(q) == std::string::npos) continue;
    bool selected = std::find(selection.begin(), selection.end(), item.id) != selection.end();
    (selected ? out.selected : out.unselected).push_back(item);
  }
  if (query && !query->empty()) {
    bool exists = std::any_of(items.begin(), items.end(), [&](const auto& item) { return normalize(item.name) == q; });
    out.offerCreate = !exists && (!nameValidator || !nameValidator(*query));
  }
  out.divider = !selection.empty() && !out.unselected.empty();
  return out;
}

// --- expandable actions ---------------------------------------------------------------------------------------

namespace {

// A downward arrow turned by `turn` half turns.
void drawTurnedArrow(cairo_t* cr, double size, double turn, Color color) {
  cairo_save(cr);
  cairo_translate(cr, size / 2, size / 2);
  cairo_rotate(cr, turn * std::numbers::pi);
  setSourceColor(cr, color);
  cairo_move_to(cr, -size * 0.21, -size * 0.1);
  cairo_line_to(cr, size * 0.21, -size * 0.1);
  cairo_line_to(cr, 0, size * 0.11);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

constexpr double kItemGap = 8;

}  // namespace

ExpandableActionsView::ExpandableActionsView(std::vector<Gtk::Widget*> items, int maxExpandedRows, EdgeInsets padding)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), items_(std::move(items)), maxRows_(maxExpandedRows), padding_(padding),
      kept_(items_.size()) {
  set_margin_start(static_cast<int>(padding.left));
  set_margin_top(static_cast<int>(padding.top));
  set_margin_end(static_cast<int>(padding.right));
  set_margin_bottom(static_cast<int>(padding.bottom));
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // Each action in a probe of its own, "item_" and its index, which the view measures and moves.
    auto* probe = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    probe->set_name("item_" + std::to_string(i));
    probe->pack_start(*items_[i], true, true);
    items_[i] = probe;
    items_[i]->reference();  // the view moves them between the line and the block
    items_[i]->show();
    kept_box_.pack_start(*items_[i], false, false);
  }
  line_.pack_start(kept_box_, true, true);
  expandButton_.set_name("expand_button");
  expandButton_.set_relief(Gtk::RELIEF_NONE);
  expandButton_.set_valign(Gtk::ALIGN_CENTER);
  arrow_.set_size_request(24, 24);
  turn_ = platform::ui::AnimationController::create(platform::ui::widgetFrameClock(GTK_WIDGET(arrow_.gobj())), 150);
  turn_->addListener([this](double) { arrow_.queue_draw(); });
  connectHandler(arrow_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) {
    drawTurnedArrow(cr->cobj(), 24, turn_->value(), mainTheme().colorScheme.primary);
    return true;
  });
  expandButton_.add(arrow_);
  connectHandler(expandButton_.signal_clicked(), [this] { setExpanded(!expanded_); });
  line_.pack_start(expandButton_, false, false);
  pack_start(line_, false, false);
  hidden_.set_selection_mode(Gtk::SELECTION_NONE);
  hidden_.set_row_spacing(static_cast<guint>(kItemGap));
  hidden_.set_column_spacing(static_cast<guint>(kItemGap));
  hidden_.set_max_children_per_line(64);
  hidden_.set_valign(Gtk::ALIGN_START);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(hidden_);
  scroller_.set_margin_top(static_cast<int>(kItemGap));
  block_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  block_.set_transition_duration(150);
  block_.add(scroller_);
  pack_start(block_, false, false);
  show_all();
  expandButton_.set_no_show_all(true);
  expandButton_.hide();
  block_.set_reveal_child(false);
}

ExpandableActionsView::~ExpandableActionsView() {
  alive_.reset();
  for (Gtk::Widget* item : items_) {
    if (auto* parent = item->get_parent()) {
      if (auto* container = dynamic_cast<Gtk::Container*>(parent)) container->remove(*item);
    }
    item->unreference();
  }
}

void ExpandableActionsView::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  expanded ? turn_->forward() : turn_->reverse();
  block_.set_reveal_child(expanded && kept_ < items_.size());
}

void ExpandableActionsView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  if (placing_) return;
  double available = allocation.get_width();
  std::vector<double> widths;
  double itemHeight = 40;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    int minimum = 0, natural = 0;
    items_[i]->get_preferred_width(minimum, natural);
    widths.push_back(natural);
    if (i == 0) {
      int hm = 0, hn = 0;
      items_[i]->get_preferred_height(hm, hn);
      itemHeight = hn;
    }
  }
  int bm = 0, bn = 0;
  expandButton_.get_preferred_width(bm, bn);
  std::size_t kept = expandableKeptCount(widths, available, bn > 0 ? bn : 32, kItemGap);
  std::vector<double> hiddenWidths(widths.begin() + static_cast<std::ptrdiff_t>(kept), widths.end());
  double height = expandedBlockHeight(hiddenWidths, available, itemHeight, maxRows_);
  if (kept == kept_ && height == blockHeight_) return;
  // Moving children during a layout pass is not allowed: after it.
  std::weak_ptr<bool> alive = alive_;
  onIdleOnce([this, alive, kept, height] {
    if (!alive.expired()) place(kept, height);
  });
}

void ExpandableActionsView::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(padding_.left + padding_.right);
  int bm = 0, bn = 0;
  expandButton_.get_preferred_width(bm, bn);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    int m = 0, n = 0;
    items_[i]->get_preferred_width(m, n);
    if (i == 0) minimum += m + (items_.size() > 1 ? bn + static_cast<int>(kItemGap) : 0);
    natural += n + (i > 0 ? static_cast<int>(kItemGap) : 0);
  }
}

void ExpandableActionsView::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void ExpandableActionsView::place(std::size_t kept, double blockHeight) {
  placing_ = true;
  kept_ = kept;
  blockHeight_ = blockHeight;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Gtk::Widget* item = items_[i];
    Gtk::Container* parent = dynamic_cast<Gtk::Container*>(item->get_parent());
    bool onLine = i < kept;
    if (onLine && parent == &kept_box_) continue;
    if (parent) {
      if (parent != &kept_box_) {
        parent->remove(*item);
        delete parent;  // the flow box's wrapper of the item
      } else {
        parent->remove(*item);
      }
    }
    if (onLine) {
      kept_box_.pack_start(*item, false, false);
      kept_box_.reorder_child(*item, static_cast<int>(i));
    } else {
      hidden_.add(*item);
    }
  }
  // Items moved to the line come back in their order.
  for (std::size_t i = 0; i < kept; ++i) kept_box_.reorder_child(*items_[i], static_cast<int>(i));
  expandButton_.set_visible(kept < items_.size());
  scroller_.set_size_request(-1, static_cast<int>(blockHeight));
  block_.set_reveal_child(expanded_ && kept < items_.size());
  show_all_children();
  placing_ = false;
}

// --- editable name --------------------------------------------------------------------------------------------

void CappedWidthBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(minimum, maxWidth_);
}

void CappedWidthBox::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void CappedWidthBox::on_size_allocate(Gtk::Allocation& allocation) {
  int minimum = 0, natural = 0;
  get_preferred_width_vfunc(minimum, natural);
  if (allocation.get_width() > natural) {
    // Kept at the start of the space it was given.
    if (get_direction() == Gtk::TEXT_DIR_RTL) allocation.set_x(allocation.get_x() + allocation.get_width() - natural);
    allocation.set_width(natural);
  }
  Gtk::Box::on_size_allocate(allocation);
}

EditableNameWidget::EditableNameWidget(EditableNameOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4),
      options_(std::move(options)),
      row_(Gtk::ORIENTATION_HORIZONTAL, 0, static_cast<int>(options_.maxWidth)) {
  entry_.set_text(options_.name);
  entry_.set_max_length(options_.maxLength);
  entry_.set_name("editable_name_field");
  entry_.set_hexpand(true);
  // The field asks for no width of its own: it takes what the row leaves beside the two buttons.
  entry_.set_width_chars(1);
  auto iconButton = [this](Gtk::Button& b, std::uint32_t icon, const char* name) {
    b.set_name(name);
    b.set_relief(Gtk::RELIEF_NONE);
    b.add(*Gtk::manage(new IconLabel(icon, options_.iconSize)));
    int p = static_cast<int>(options_.iconButtonPadding);
    detail::styleWidget(b, "padding: " + std::to_string(p) + "px; min-width: 0; min-height: 0;");
  };
  iconButton(confirm_, icons::check, "editable_name_confirm");
  iconButton(cancel_, icons::close, "editable_name_cancel");
  connectHandler(confirm_.signal_clicked(), [this] { confirm(); });
  connectHandler(cancel_.signal_clicked(), [this] { cancel(); });
  connectHandler(entry_.signal_activate(), [this] { confirm(); });
  connectHandler(entry_.signal_focus_out_event(), [this](GdkEventFocus*) {
    // Leaving the field confirms, unless the focus went to one of the two buttons. The check waits for the
    // idle, which the widget may not live to see (its window closed): tracked, it is dropped with the widget.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
          if (!done_ && !confirm_.has_focus() && !cancel_.has_focus() && !entry_.has_focus()) confirm();
        },
        *this));
    return false;
  });
  row_.pack_start(entry_, true, true);
  row_.pack_start(confirm_, false, false);
  row_.pack_start(cancel_, false, false);
  pack_start(row_, false, false);
  error_.set_halign(Gtk::ALIGN_START);
  error_.get_style_context()->add_class("field-error");
  error_.set_no_show_all(true);
  pack_start(error_, false, false);
  show_all();
  connectHandler(entry_.signal_map(), [this] { gtk_entry_grab_focus_without_selecting(entry_.gobj()); });
}

void EditableNameWidget::confirm() {
  if (done_) return;
  std::string text = entry_.get_text();
  if (options_.validator) {
    if (auto message = options_.validator(text)) {
      error_.set_text(*message);
      error_.show();
      return;
    }
  }
  error_.hide();
  done_ = true;
  if (options_.onDone) options_.onDone(trimmedName(text));
}

void EditableNameWidget::cancel() {
  if (done_) return;
  done_ = true;
  if (options_.onDone) options_.onDone(std::nullopt);
}

// --- associated items -----------------------------------------------------------------------------------------

namespace {

// A check box that only shows its state.
class CheckMark : public Gtk::DrawingArea {
 public:
  explicit CheckMark(bool ticked) : ticked_(ticked) { set_size_request(18, 18); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    const ColorScheme& scheme = mainTheme().colorScheme;
    if (ticked_) {
      roundedRectPath(c, 0, 0, 18, 18, 2);
      setSourceColor(c, scheme.primary);
      cairo_fill(c);
      setSourceColor(c, scheme.onPrimary);
      cairo_set_line_width(c, 2);
      cairo_move_to(c, 4, 9.5);
      cairo_line_to(c, 7.5, 13);
      cairo_line_to(c, 14, 5.5);
      cairo_stroke(c);
    } else {
      roundedRectPath(c, 1, 1, 16, 16, 2);
      setSourceColor(c, scheme.onSurfaceVariantOrOnSurface());
      cairo_set_line_width(c, 2);
      cairo_stroke(c);
    }
    return true;
  }

 private:
  bool ticked_;
};

Gtk::Widget* thinDivider() {
  auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
  divider->set_margin_top(8);
  divider->set_margin_bottom(8);
  return divider;
}

}  // namespace

SelectableItemWidget::SelectableItemWidget(const ManageAssociatedItemAdapterModel& item, bool selected,
                                           std::function<void()> onTap)
    : selected_(selected) {
  set_name("associated_item_" + item.id.toString());
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  row->set_margin_start(16);
  row->set_margin_end(16);
  row->set_size_request(-1, 40);
  const ColorScheme& scheme = mainTheme().colorScheme;
  Color text = scheme.onSurface;
  if (item.icon) {
    auto* icon = Gtk::manage(new IconLabel(*item.icon, 24, item.color));
    row->pack_start(*icon, false, false);
    if (item.color) text = withOpacityExt(text, item.color->alpha() / 255.0);
  }
  auto* name = Gtk::manage(new OverflowTextTooltip(item.name, {"Montserrat", 16, 400}));
  detail::styleWidget(name->label(), "color: " + cssColor(text) + ";");
  row->pack_start(*name, true, true);
  auto* check = Gtk::manage(new CheckMark(selected));
  check->set_valign(Gtk::ALIGN_CENTER);
  row->pack_end(*check, false, false);
  add(*row);
  add_events(Gdk::BUTTON_PRESS_MASK);
  connectHandler(signal_button_press_event(), [onTap](GdkEventButton* e) {
    if (e->type == GDK_BUTTON_PRESS && e->button == 1 && onTap) onTap();
    return true;
  });
  show_all();
}

ManageAssociatedItemsWidget::ManageAssociatedItemsWidget(ManageAssociatedItemsOptions options,
                                                         std::shared_ptr<const LoadedLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(std::move(options)), texts_(std::move(texts)) {
  selection_ = associatedSelection(options_.initialSelectedIds, options_.changedIds);
  std::weak_ptr<bool> alive = alive_;
  search_ = Gtk::manage(new SearchWidget(
      SearchWidgetStyle::outlined,
      [this, alive](const std::string& text) {
        if (alive.expired()) return;
        query_ = text;
        rebuild();
      },
      true, *texts_, options_.inputFormatters));
  search_->set_margin_top(8);
  search_->set_margin_bottom(8);
  pack_start(*search_, false, false);
  pack_start(list_, false, false);
  rebuild();
  show_all();
}

ManageAssociatedItemsWidget::~ManageAssociatedItemsWidget() { alive_.reset(); }

void ManageAssociatedItemsWidget::update(ManageAssociatedItemsOptions options) {
  bool newInitial = options.initialSelectedIds != options_.initialSelectedIds;
  options_ = std::move(options);
  if (newInitial) selection_ = associatedSelection(options_.initialSelectedIds, options_.changedIds);
  rebuild();
}

SelectableItemWidget* ManageAssociatedItemsWidget::lineOf(Tsid id) const {
  for (const auto& [lineId, line] : lines_) {
    if (lineId == id) return line;
  }
  return nullptr;
}

void ManageAssociatedItemsWidget::toggle(const ManageAssociatedItemAdapterModel& item) {
  auto it = std::find(selection_.begin(), selection_.end(), item.id);
  bool selected = it == selection_.end();
  if (selected) {
    selection_.push_back(item.id);
  } else {
    selection_.erase(it);
  }
  rebuild();
  if (options_.onItemToggled) options_.onItemToggled(item, selected);
}

void ManageAssociatedItemsWidget::rebuild() {
  for (Gtk::Widget* child : list_.get_children()) delete child;
  lines_.clear();
  createLine_ = nullptr;
  apply_ = nullptr;
  AssociatedItemsListing listing = associatedItemsListing(options_.items, selection_, query_, options_.nameValidator);
  const ColorScheme& scheme = mainTheme().colorScheme;
  if (listing.offerCreate) {
    auto* line = Gtk::manage(new Gtk::EventBox());
    line->set_name("create_item_line");
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
    row->set_margin_start(16);
    row->set_size_request(-1, 40);
    row->pack_start(*Gtk::manage(new IconLabel(icons::add, 24, scheme.primary)), false, false);
    auto* label = Gtk::manage(new Gtk::Label(l10n(*texts_).createItem(*query_)));
    detail::styleWidget(*label, "font-size: 14px; font-weight: 500; color: " + cssColor(scheme.primary) + ";");
    row->pack_start(*label, false, false);
    line->add(*row);
    std::string name = *query_;
    connectHandler(line->signal_button_press_event(), [this, name](GdkEventButton* e) {
      if (e->type == GDK_BUTTON_PRESS && e->button == 1 && options_.onCreate) options_.onCreate(name);
      return true;
    });
    list_.pack_start(*line, false, false);
    createLine_ = line;
  }
  auto addLines = [this](const std::vector<ManageAssociatedItemAdapterModel>& items, bool selected) {
    for (const auto& item : items) {
      auto* line = Gtk::manage(new SelectableItemWidget(item, selected, [this, item] { toggle(item); }));
      list_.pack_start(*line, false, false);
      lines_.emplace_back(item.id, line);
    }
  };
  addLines(listing.selected, true);
  if (listing.divider) list_.pack_start(*thinDivider(), false, false);
  if (!listing.unselected.empty()) {
    auto* heading = Gtk::manage(new Gtk::Label(options_.associateTitle));
    heading->set_halign(Gtk::ALIGN_START);
    heading->set_margin_start(16);
    detail::styleWidget(*heading, "font-size: 16px; font-weight: 500; color: " + cssColor(scheme.onSurface) + ";");
    list_.pack_start(*heading, false, false);
  }
  addLines(listing.unselected, false);
  if (options_.onApply) {
    list_.pack_start(*thinDivider(), false, false);
    std::vector<Tsid> initial = options_.initialSelectedIds, current = selection_;
    auto onApply = options_.onApply;
    apply_ = Gtk::manage(new PrimaryButton(options_.applyLabel, {}));
    if (associationChanged(initial, current)) apply_->setOnPressed([onApply, initial, current] { onApply(initial, current); });
    apply_->set_name("associated_items_apply");
    // The confirm row: at the end, 8 above and below, 12 on either side.
    apply_->set_halign(Gtk::ALIGN_END);
    apply_->set_margin_top(8);
    apply_->set_margin_bottom(8);
    apply_->set_margin_start(12);
    apply_->set_margin_end(12);
    list_.pack_start(*apply_, false, false);
  }
  list_.show_all();
}

}  // namespace veltra::core
