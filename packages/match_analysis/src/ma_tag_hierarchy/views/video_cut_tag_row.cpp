#include "veltra/match_analysis/ma_tag_hierarchy/video_cut_tag_row.h"

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/grid.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <cmath>

#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"

namespace veltra::match_analysis {

namespace {

constexpr std::uint32_t kLabelGlyph = 0xE892;
constexpr std::uint32_t kArrowRightGlyph = 0xE5DF;
constexpr std::uint32_t kTagRowCloseGlyph = 0xE5CD;
constexpr std::uint32_t kDropDownGlyph = 0xE5C5;
constexpr int kTagNameMaxLength = 30;

struct RowTexts {
  const char *addSubTag, *moreOptions, *edit, *allowCutting, *remove, *select, *deleteTag, *cancel, *confirm;
};
const RowTexts& rowTexts(bool pt) {
  static const RowTexts en{"Add sub-tag", "More options", "Edit", "Allow cutting", "Delete", "Select", "Delete tag",
                           "Cancel", "Confirm"};
  static const RowTexts ptTexts{"Adicionar subetiqueta", "Mais opções", "Editar", "Permitir cortar", "Eliminar",
                                "Selecione", "Eliminar etiqueta", "Cancelar", "Confirmar"};
  return pt ? ptTexts : en;
}

std::string glyph(std::uint32_t codePoint) {
  gchar buffer[8] = {0};
  g_unichar_to_utf8(static_cast<gunichar>(codePoint), buffer);
  return buffer;
}

std::string glyphMarkup(std::uint32_t codePoint, std::optional<persistence::Color> color) {
  std::string markup = "<span font_family=\"Symbols Outlined\" size=\"large\"";
  if (color) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%06X", color->toArgb() & 0xFFFFFFu);
    markup += std::string(" foreground=\"") + hex + "\"";
  }
  return markup + ">" + glyph(codePoint) + "</span>";
}

Gtk::Label* glyphLabel(std::uint32_t codePoint, std::optional<persistence::Color> color = std::nullopt) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup(glyphMarkup(codePoint, color));
  return label;
}

Gtk::Label* cell(const std::string& text, float xalign = 0) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(xalign);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->get_style_context()->add_class("body-large");
  return label;
}

}  // namespace

Gtk::Widget* tagTableColumns(Gtk::Widget& name, Gtk::Widget& pre, Gtk::Widget& post, Gtk::Widget& inverse) {
  // One grid column per part, all of one width: a box would share its spare width equally, and a deeper row's
  // indent would shift every column after its name.
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_hexpand(true);
  grid->set_valign(Gtk::ALIGN_CENTER);
  const int parts[] = {15, 3, 3, 8};
  Gtk::Widget* columns[] = {&name, &pre, &post, &inverse};
  int left = 0;
  for (int i = 0; i < 4; ++i) {
    columns[i]->set_hexpand(true);
    grid->attach(*columns[i], left, 0, parts[i], 1);
    left += parts[i];
  }
  return grid;
}

std::uint64_t VideoCutTagItemController::addListener(std::function<void(bool)> listener) {
  listeners_.emplace_back(next_, std::move(listener));
  return next_++;
}

void VideoCutTagItemController::removeListener(std::uint64_t id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void VideoCutTagItemController::set(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  // A listener may remove itself or others while told.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) {
    const bool still = std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& e) { return e.first == id; });
    if (still) listener(expanded);
  }
}

// ---- inverse-tag picker -------------------------------------------------------------------------------------------

VideoCutTagsMenu::VideoCutTagsMenu(std::optional<VideoCutTagDto> initial, std::vector<VideoCutTagHierarchyDto> hierarchies,
                                   std::function<void(std::optional<VideoCutTagDto>)> onChanged,
                                   MATagsHierarchyPopupMenu::Predicate isSelectable, bool portuguese, std::string key)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), chosen_(std::move(initial)), hierarchies_(std::move(hierarchies)),
      onChanged_(std::move(onChanged)), isSelectable_(std::move(isSelectable)), pt_(portuguese) {
  get_style_context()->add_class("search-field");
  get_style_context()->add_class("outlined");
  button_.set_name(key);
  button_.set_relief(Gtk::RELIEF_NONE);
  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  label_.set_hexpand(true);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  inside->pack_start(label_, true, true);
  inside->pack_end(*glyphLabel(kDropDownGlyph), false, false);
  button_.add(*inside);
  pack_start(button_, true, true);
  clear_.set_name(key + "_clear");
  clear_.set_relief(Gtk::RELIEF_NONE);
  clear_.add(*glyphLabel(kTagRowCloseGlyph));
  clear_.set_no_show_all(true);
  pack_end(clear_, false, false);
  const bool enabled = !hierarchies_.empty();
  set_sensitive(enabled);
  connectHandler(button_.signal_clicked(), [this] {
    if (hierarchies_.empty()) return;
    if (!menu_) {
      menu_ = std::make_unique<MATagsHierarchyPopupMenu>(
          hierarchies_,
          [this](const VideoCutTagDto& tag) {
            chosen_ = tag;
            show();
            if (onChanged_) onChanged_(chosen_);
            controller_.close();
          },
          controller_, button_, isSelectable_);
    }
    controller_.open();
  });
  // The menu closes and goes when the picker leaves the screen; a new one opens next time.
  connectHandler(signal_unmap(), [this] {
    controller_.close();
    menu_.reset();
  });
  connectHandler(clear_.signal_clicked(), [this] {
    chosen_.reset();
    show();
    if (onChanged_) onChanged_(std::nullopt);
  });
  show();
}

VideoCutTagsMenu::~VideoCutTagsMenu() {
  controller_.close();
  menu_.reset();
}

void VideoCutTagsMenu::show() {
  const auto& t = rowTexts(pt_);
  label_.set_text(chosen_ ? chosen_->tag.displayName : t.select);
  label_.set_xalign(0.5);
  label_.set_sensitive(!hierarchies_.empty());
  clear_.set_visible(chosen_.has_value());
}

// ---- the row ------------------------------------------------------------------------------------------------------

VideoCutTagItem::VideoCutTagItem(Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(std::move(options)),
      mode_(options_.node ? VideoCutTagItemMode::list : VideoCutTagItemMode::create) {
  form_.preTime = "0";
  form_.postTime = "0";
  clock_ = options_.clock ? options_.clock : platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  header_.set_margin_top(4);
  header_.set_margin_bottom(4);
  // The rows follow the table's expand all and collapse all.
  if (options_.controller && options_.node) expanded_ = options_.controller->value();
  std::weak_ptr<bool> alive = alive_;
  turn_ = platform::ui::AnimationController::create(clock_, kMotionMs);
  turn_->setProgress(expanded_ ? 1 : 0);
  turn_->addListener([this, alive](double) {
    if (!alive.expired()) arrow_.queue_draw();
  });
  // Folded rows leave no room once they have faded.
  childrenFade_ = fadeAndHide(clock_, kMotionMs, children_, alive, expanded_);
  newRowFade_ = platform::ui::AnimationController::create(clock_, kMotionMs);
  newRowFade_->addListener([this, alive](double value) {
    if (!alive.expired()) newRowBox_.set_opacity(value);
  });
  newRowFade_->addStatusListener([this, alive](platform::ui::AnimationStatus status) {
    if (alive.expired() || status != platform::ui::AnimationStatus::dismissed || !newRow_) return;
    discardChild(*newRow_);
    newRow_ = nullptr;
    newRowBox_.hide();
  });
  if (options_.node) {
    header_.set_name(rowKey(options_.node->data.id));
    // A tap on the row folds and unfolds its sub-tags.
    auto* taps = Gtk::make_managed<Gtk::EventBox>();
    taps->add(header_);
    connectHandler(taps->signal_button_press_event(), [this](GdkEventButton* e) {
      if (e->type != GDK_BUTTON_PRESS || e->button != 1 || mode_ == VideoCutTagItemMode::edit) return false;
      setExpanded(!expanded_);
      return false;
    });
    pack_start(*taps, false, false);
  } else {
    pack_start(header_, false, false);
  }
  pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  // Their visibility follows the fades, not a show-all of the table.
  children_.set_no_show_all(true);
  newRowBox_.set_no_show_all(true);
  below_.pack_start(children_, false, false);
  below_.pack_start(newRowBox_, false, false);
  pack_start(below_, false, false);
  if (options_.controller && options_.node) {
    controllerListener_ = options_.controller->addListener([this](bool expanded) { setExpanded(expanded); });
  }
  buildNameColumn();
  buildSubRows();
  build();
  if (mode_ == VideoCutTagItemMode::create) watchOutsideTaps(true);
  show_all();
  if (nameField_) {
    onIdleOnce([this, alive] {
      if (!alive.expired() && nameField_) nameField_->grab_focus();
    });
  }
}

VideoCutTagItem::~VideoCutTagItem() {
  alive_.reset();
  turn_->stop();
  childrenFade_->stop();
  newRowFade_->stop();
  if (controllerListener_) options_.controller->removeListener(controllerListener_);
  watchOutsideTaps(false);
}

void VideoCutTagItem::buildNameColumn() {
  auto* box = &nameColumn_;
  box->set_margin_start(16 * options_.depth);
  const bool hasChildren = options_.node && !options_.node->children.empty();
  // The arrow, or an empty space as wide, so that the names of every row line up.
  arrow_.set_size_request(20, 20);
  arrow_.set_valign(Gtk::ALIGN_CENTER);
  if (hasChildren) arrow_.signal_draw().connect(sigc::mem_fun(*this, &VideoCutTagItem::drawArrow), false);
  box->pack_start(arrow_, false, false);
  if (options_.node) {
    box->pack_start(*glyphLabel(kLabelGlyph, options_.node->data.color), false, false);
    box->pack_start(*cell(options_.node->data.tag.displayName), true, true);
    return;
  }
  colorMark_ = glyphLabel(kLabelGlyph, options_.color);
  box->pack_start(*colorMark_, false, false);
  nameField_ = Gtk::make_managed<Gtk::Entry>();
  nameField_->set_name(kNewTagKey);
  nameField_->set_max_length(kTagNameMaxLength);
  nameField_->set_text(name_);
  connectHandler(nameField_->signal_changed(), [this] { name_ = nameField_->get_text(); });
  connectHandler(nameField_->signal_activate(), [this] { submitNew(); });
  box->pack_start(*nameField_, true, true);
}

void VideoCutTagItem::setColor(persistence::Color color) {
  options_.color = color;
  if (colorMark_) colorMark_->set_markup(glyphMarkup(kLabelGlyph, color));
}

bool VideoCutTagItem::drawArrow(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The right-pointing arrow turned a quarter towards pointing down as the row unfolds.
  auto font = arrow_.get_style_context()->get_font();
  font.set_family("Symbols Outlined");
  font.set_size(static_cast<int>(font.get_size() * 1.2));
  drawTurnedGlyph(arrow_, cr, glyph(kArrowRightGlyph), font, turn_->value() * M_PI / 2);
  return true;
}

void VideoCutTagItem::buildSubRows() {
  if (!options_.node) return;
  for (const auto& child : options_.node->children) {
    Options o;
    o.bloc = options_.bloc;
    o.portuguese = options_.portuguese;
    o.videoCutTagHierarchyId = options_.videoCutTagHierarchyId;
    o.videoCutTagHierarchies = options_.videoCutTagHierarchies;
    o.node = child;
    o.depth = options_.depth + 1;
    o.parentVideoCutTag = options_.node->data;
    o.confirm = options_.confirm;
    o.keepsAllowCuts = options_.keepsAllowCuts;
    o.controller = options_.controller;
    o.clock = options_.clock;
    children_.pack_start(*Gtk::make_managed<VideoCutTagItem>(std::move(o)), false, false);
  }
  children_.set_opacity(expanded_ ? 1 : 0);
  children_.set_visible(expanded_);
}

void VideoCutTagItem::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  if (expanded) {
    children_.show();
    turn_->forward();
    childrenFade_->forward();
  } else {
    turn_->reverse();
    childrenFade_->reverse();
  }
}

void VideoCutTagItem::showNewSubTagRow(bool shown) {
  if (!shown) {
    if (newRow_) newRowFade_->reverse();
    return;
  }
  if (newRow_) {
    discardChild(*newRow_);
    newRow_ = nullptr;
  }
  Options o;
  o.bloc = options_.bloc;
  o.portuguese = options_.portuguese;
  o.videoCutTagHierarchyId = options_.videoCutTagHierarchyId;
  o.videoCutTagHierarchies = options_.videoCutTagHierarchies;
  o.depth = options_.depth + 1;
  o.color = getNewVideoCutTagColorByParentColorAndChildrensLength(options_.node->children.size(), options_.node->data.color);
  o.clock = options_.clock;
  std::weak_ptr<bool> alive = alive_;
  o.onCreate = [this, alive](VideoCutTagFormResult result) {
    if (!alive.expired()) addSubTag(std::move(result));
  };
  o.onCancel = [this, alive] {
    if (alive.expired()) return;
    onIdleOnce([this, alive] {
      if (!alive.expired()) setMode(VideoCutTagItemMode::list);
    });
  };
  newRow_ = Gtk::make_managed<VideoCutTagItem>(std::move(o));
  newRowBox_.pack_start(*newRow_, false, false);
  newRowBox_.show();
  newRowFade_->setProgress(0);
  newRowBox_.set_opacity(0);
  newRowFade_->forward();
}

Gtk::Entry* VideoCutTagItem::secondsField(const std::string& text, const std::string& key) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name(key);
  entry->set_text(text);
  entry->set_width_chars(4);
  entry->set_alignment(0.5);
  // Whole seconds from 0 to 600: anything else typed is refused or brought into range.
  auto previous = std::make_shared<std::string>(text);
  auto busy = std::make_shared<bool>(false);
  connectHandler(entry->signal_changed(), [entry, previous, busy] {
    if (*busy) return;
    const std::string now = entry->get_text();
    TextValue before{*previous, previous->size()};
    TextValue after{now, static_cast<std::size_t>(std::max(0, entry->get_position()))};
    auto kept = NumericInRange(0, kMaxTagSeconds).formatEditUpdate(before, after);
    *previous = kept.text;
    if (kept.text != now) {
      *busy = true;
      entry->set_text(kept.text);
      *busy = false;
      onIdleOnce([entry, caret = kept.caret] { entry->set_position(static_cast<int>(caret)); });
    }
  });
  return entry;
}

Gtk::Widget* VideoCutTagItem::optionsButton() {
  const auto& t = rowTexts(options_.portuguese);
  auto* more = Gtk::make_managed<Gtk::Button>();
  more->set_relief(Gtk::RELIEF_NONE);
  more->set_tooltip_text(t.moreOptions);
  more->add(*glyphLabel(0xE5D4));
  if (!options_.node) {
    more->set_sensitive(false);
    return more;
  }
  const auto& tag = options_.node->data;
  more->set_name(optionsKey(tag.id));
  more->set_sensitive(mode_ != VideoCutTagItemMode::addingSubTag);
  std::weak_ptr<bool> alive = alive_;
  auto* popover = Gtk::make_managed<Gtk::Popover>(*more);
  popover->get_style_context()->add_class("menu");
  optionsMenu_ = popover;
  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  items->set_margin_top(4);
  items->set_margin_bottom(4);
  auto* edit = Gtk::make_managed<Gtk::Button>(t.edit);
  edit->set_name(editKey(tag.id));
  edit->set_relief(Gtk::RELIEF_NONE);
  connectHandler(edit->signal_clicked(), [this, alive, popover] {
    popover->popdown();
    if (!alive.expired()) startEditing();
  });
  auto* allow = Gtk::make_managed<Gtk::CheckButton>(t.allowCutting);
  allow->set_name(allowCutsKey(tag.id));
  allow->set_active(tag.allowCuts);
  allow->set_sensitive(options_.keepsAllowCuts && allowCutsEditable(options_.node->children.size()));
  connectHandler(allow->signal_toggled(), [this, alive] {
    if (alive.expired() || !options_.videoCutTagHierarchyId) return;
    options_.bloc->send(allowCutsSwitch(options_.node->data, *options_.videoCutTagHierarchyId));
  });
  auto* remove = Gtk::make_managed<Gtk::Button>(t.remove);
  remove->set_name(deleteKey(tag.id));
  remove->set_relief(Gtk::RELIEF_NONE);
  connectHandler(remove->signal_clicked(), [this, alive, popover] {
    popover->popdown();
    if (!alive.expired()) deleteTag().ignore();
  });
  items->pack_start(*edit, false, false);
  items->pack_start(*allow, false, false);
  items->pack_start(*remove, false, false);
  popover->add(*items);
  items->show_all();
  connectHandler(more->signal_clicked(), [popover] { popover->popup(); });
  return more;
}

void VideoCutTagItem::build() {
  // The name column stays: it moves from the old header's grid into the new one.
  if (auto* parent = nameColumn_.get_parent()) parent->remove(nameColumn_);
  for (auto* child : header_.get_children()) discardChild(*child);
  picker_ = nullptr;
  optionsMenu_ = nullptr;
  preField_ = nullptr;
  const bool editing = mode_ == VideoCutTagItemMode::edit || mode_ == VideoCutTagItemMode::create;
  Gtk::Widget *pre = nullptr, *post = nullptr, *inverse = nullptr;
  const std::optional<Tsid> id = options_.node ? std::optional<Tsid>(options_.node->data.id) : std::nullopt;
  Gtk::Widget* name = &nameColumn_;
  if (editing) {
    preField_ = secondsField(form_.preTime, id ? preKey(*id) : kNewPreKey);
    connectHandler(preField_->signal_changed(), [this, field = preField_] { form_.preTime = field->get_text(); });
    auto* postField = secondsField(form_.postTime, id ? postKey(*id) : kNewPostKey);
    connectHandler(postField->signal_changed(), [this, postField] { form_.postTime = postField->get_text(); });
    // Enter in a time field ends the row's form as a tap outside it does.
    for (auto* field : {preField_, postField}) {
      connectHandler(field->signal_activate(), [this] {
        if (mode_ == VideoCutTagItemMode::edit) finishEditing();
        if (mode_ == VideoCutTagItemMode::create) submitNew();
      });
    }
    pre = preField_;
    post = postField;
    MATagsHierarchyPopupMenu::Predicate selectable;
    if (options_.node) {
      auto edited = options_.node->data;
      selectable = [edited](const VideoCutTagDto& candidate) { return inverseSelectable(edited, candidate); };
    }
    picker_ = Gtk::make_managed<VideoCutTagsMenu>(
        form_.inverseTag, options_.videoCutTagHierarchies,
        [this](std::optional<VideoCutTagDto> chosen) { form_.inverseTag = std::move(chosen); }, selectable,
        options_.portuguese, id ? inverseKey(*id) : kNewInverseKey);
    inverse = picker_;
  } else {
    const auto& tag = options_.node->data;
    pre = cell(toMmss(tag.preTime), 0.5);
    post = cell(toMmss(tag.postTime), 0.5);
    pre->set_name(preKey(tag.id));
    post->set_name(postKey(tag.id));
    inverse = cell(tag.inverseTag ? tag.inverseTag->tag.displayName : std::string("-"), 0.5);
    inverse->set_name(inverseKey(tag.id));
  }
  header_.pack_start(*tagTableColumns(*name, *pre, *post, *inverse), true, true);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  actions->set_size_request(kTagTableActionsWidth, -1);
  actions->set_homogeneous(true);
  auto* add = Gtk::make_managed<Gtk::Button>();
  add->set_relief(Gtk::RELIEF_NONE);
  add->set_tooltip_text(rowTexts(options_.portuguese).addSubTag);
  add->add(*glyphLabel(0xE145));
  add->set_sensitive(mode_ == VideoCutTagItemMode::list);
  if (id) {
    add->set_name(addSubKey(*id));
    connectHandler(add->signal_clicked(), [this] {
      setExpanded(true);
      // Not while this button is still being clicked.
      onIdleOnce([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) setMode(VideoCutTagItemMode::addingSubTag);
      });
    });
  }
  actions->pack_start(*add, true, true);
  actions->pack_start(*optionsButton(), true, true);
  header_.pack_start(*actions, false, false);

  show_all();
}

void VideoCutTagItem::setMode(VideoCutTagItemMode mode) {
  const bool wasAdding = mode_ == VideoCutTagItemMode::addingSubTag;
  mode_ = mode;
  watchOutsideTaps(mode == VideoCutTagItemMode::edit || mode == VideoCutTagItemMode::create);
  build();
  const bool adding = mode == VideoCutTagItemMode::addingSubTag;
  if (adding != wasAdding && options_.node) showNewSubTagRow(adding);
}

void VideoCutTagItem::startEditing() {
  if (!options_.node) return;
  form_ = VideoCutTagEditForm::of(options_.node->data);
  editSent_ = false;
  setMode(VideoCutTagItemMode::edit);
  if (preField_) preField_->grab_focus();
}

bool VideoCutTagItem::pickerOpen() const { return picker_ && picker_->menuOpen(); }

void VideoCutTagItem::tappedOutside() {
  // The picker's menu lies outside the row: taps in it choose, they do not end the row's form.
  if (pickerOpen()) return;
  std::weak_ptr<bool> alive = alive_;
  // After the press has reached what it was aimed at.
  onIdleOnce([this, alive] {
    if (alive.expired()) return;
    if (mode_ == VideoCutTagItemMode::edit) finishEditing();
    if (mode_ == VideoCutTagItemMode::create) submitNew();
  });
}

void VideoCutTagItem::sendPendingEdit() {
  if (mode_ == VideoCutTagItemMode::edit) sendEdit();
}

void VideoCutTagItem::sendEdit() {
  if (editSent_ || !options_.node || !options_.videoCutTagHierarchyId) return;
  editSent_ = true;
  auto edit = form_.editOf(options_.node->data, *options_.videoCutTagHierarchyId);
  if (edit) {
    options_.bloc->send(std::move(*edit));
    setExpanded(true);
  }
}

void VideoCutTagItem::finishEditing() {
  sendEdit();
  std::weak_ptr<bool> alive = alive_;
  // Not inside the tap that ended the edit: the fields it went through are still in use.
  onIdleOnce([this, alive] {
    if (!alive.expired()) setMode(VideoCutTagItemMode::list);
  });
  watchOutsideTaps(false);
}

void VideoCutTagItem::submitNew() {
  if (pickerOpen()) return;
  if (submitted_) return;
  submitted_ = true;
  watchOutsideTaps(false);
  auto result = newTagResult(name_, form_.preTime, form_.postTime, form_.inverseTag);
  if (result) {
    if (options_.onCreate) options_.onCreate(std::move(*result));
  } else if (options_.onCancel) {
    options_.onCancel();
  }
}

void VideoCutTagItem::addSubTag(VideoCutTagFormResult result) {
  if (options_.videoCutTagHierarchyId) {
    AddVideoCutTag e;
    e.tagName = result.tagName;
    e.preTime = result.preTime;
    e.postTime = result.postTime;
    e.inverseTag = result.inverseTag;
    e.videoCutTagHierarchyId = *options_.videoCutTagHierarchyId;
    e.parentVideoCutTag = options_.node->data;
    options_.bloc->send(std::move(e));
  }
  setExpanded(true);
  std::weak_ptr<bool> alive = alive_;
  onIdleOnce([this, alive] {
    if (!alive.expired()) setMode(VideoCutTagItemMode::list);
  });
}

Future<void> VideoCutTagItem::deleteTag() {
  if (options_.onDelete) {
    options_.onDelete();
    co_return;
  }
  auto alive = alive_;
  const auto& t = rowTexts(options_.portuguese);
  bool confirmed = true;
  if (options_.confirm) {
    confirmed = co_await options_.confirm(t.deleteTag, deleteTagQuestion(options_.parentVideoCutTag, options_.portuguese));
  }
  if (!*alive || !confirmed || !options_.videoCutTagHierarchyId) co_return;
  DeleteVideoCutTag e;
  e.videoCutTag = options_.node->data;
  e.videoCutTagHierarchyId = *options_.videoCutTagHierarchyId;
  options_.bloc->send(std::move(e));
}

namespace {

struct OutsideTap {
  VideoCutTagItem* row;
  std::weak_ptr<bool> alive;
};

void onPressed(GtkGestureMultiPress* gesture, gint, gdouble x, gdouble y, gpointer data) {
  auto* tap = static_cast<OutsideTap*>(data);
  if (tap->alive.expired()) return;
  GtkWidget* top = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  int rx = 0, ry = 0;
  if (!gtk_widget_translate_coordinates(top, GTK_WIDGET(tap->row->gobj()), static_cast<int>(x), static_cast<int>(y),
                                        &rx, &ry)) {
    return;
  }
  const auto a = tap->row->get_allocation();
  if (rx >= 0 && ry >= 0 && rx < a.get_width() && ry < a.get_height()) return;
  tap->row->tappedOutside();
}

}  // namespace

void VideoCutTagItem::watchOutsideTaps(bool on) {
  if (!on) {
    if (outside_) {
      gtk_event_controller_reset(GTK_EVENT_CONTROLLER(outside_));
      g_object_unref(outside_);
      outside_ = nullptr;
    }
    return;
  }
  if (outside_) return;
  auto install = [this] {
    if (outside_) return;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(gobj()));
    if (!top || !gtk_widget_is_toplevel(top)) return;
    outside_ = gtk_gesture_multi_press_new(top);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(outside_), GTK_PHASE_CAPTURE);
    auto* tap = new OutsideTap{this, alive_};
    g_signal_connect_data(outside_, "pressed", G_CALLBACK(onPressed), tap,
                          [](gpointer data, GClosure*) { delete static_cast<OutsideTap*>(data); }, GConnectFlags(0));
  };
  install();
  if (!outside_) {
    std::weak_ptr<bool> alive = alive_;
    onIdleOnce([this, alive, install] {
      if (!alive.expired() && (mode_ == VideoCutTagItemMode::edit || mode_ == VideoCutTagItemMode::create)) install();
    });
  }
}

}  // namespace veltra::match_analysis
