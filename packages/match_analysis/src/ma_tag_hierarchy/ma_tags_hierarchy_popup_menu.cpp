#include "veltra/match_analysis/ma_tag_hierarchy/ma_tags_hierarchy_popup_menu.h"

#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::match_analysis {

// ---- controller -------------------------------------------------------------------------------------------------

PopupMenuController::~PopupMenuController() = default;

void PopupMenuController::open() {
  if (menu_) menu_->openMenu();
}
void PopupMenuController::close() {
  if (menu_) menu_->closeMenu();
}
bool PopupMenuController::isOpen() const { return menu_ && menu_->menuOpen(); }
void PopupMenuController::attach(Menu* menu) { menu_ = menu; }
void PopupMenuController::detach(Menu* menu) {
  if (menu_ == menu) menu_ = nullptr;
}

// ---- menu -------------------------------------------------------------------------------------------------------

namespace {

void installMenuStyle() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  auto provider = Gtk::CssProvider::create();
  // The columns stand on the menu's own fill and shade in the menu's text colour, so the menu reads on a light
  // page and on a dark one alike.
  provider->load_from_data(
      ".ma-tags-menu-column + .ma-tags-menu-column { border-left: 1px solid alpha(currentColor, 0.12); }"
      ".ma-tags-menu-entry.hovered, .ma-tags-menu-entry.opened, .ma-tags-menu-entry:focus"
      " { background-color: alpha(currentColor, 0.08); }"
      ".ma-tags-menu-entry.disabled label { color: alpha(currentColor, 0.38); }");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

platform::logging::Logger& menuLogger() {
  static platform::logging::Logger logger{"MATagsHierarchyPopupMenu"};
  return logger;
}

}  // namespace

struct MATagsHierarchyPopupMenu::Node {
  VideoCutTagDto tag;
  bool enabled = true;
  std::vector<std::shared_ptr<Node>> children;
};

struct MATagsHierarchyPopupMenu::Column {
  Gtk::Box* box = nullptr;
  std::vector<Gtk::EventBox*> entries;
  std::vector<std::shared_ptr<Node>> nodes;
  std::shared_ptr<Node> opened;
};

MATagsHierarchyPopupMenu::MATagsHierarchyPopupMenu(std::vector<VideoCutTagHierarchyDto> hierarchies,
                                                   std::function<void(const VideoCutTagDto&)> onSelected,
                                                   PopupMenuController& controller, Gtk::Widget& anchor,
                                                   Predicate isEnabled)
    : onSelected_(std::move(onSelected)), controller_(&controller), isEnabled_(std::move(isEnabled)) {
  // Pointed at the anchor once made: made pointing at it, the anchor's hold took the reference its owner releases.
  set_relative_to(anchor);
  installMenuStyle();
  set_name("ma_tags_menu");
  set_position(Gtk::POS_BOTTOM);
  get_style_context()->add_class("ma-tags-menu");
  get_style_context()->add_class("menu");
  std::function<std::shared_ptr<Node>(const persistence::TreeNodePtr<VideoCutTagDto>&)> node =
      [&](const persistence::TreeNodePtr<VideoCutTagDto>& t) {
        auto n = std::make_shared<Node>();
        n->tag = t->data;
        n->enabled = !isEnabled_ || isEnabled_(t->data);
        for (const auto& c : t->children) n->children.push_back(node(c));
        return n;
      };
  for (const auto& h : hierarchies) {
    try {
      roots_.push_back(node(h.tree().root()));
    } catch (const std::exception&) {
      // A hierarchy whose tree names a tag it lacks has no entry; the others still show.
      menuLogger().warning("Tag hierarchy " + h.id.toString() + " has a node without a cut tag");
    }
  }
  columnsBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  add(*columnsBox_);
  buildColumn(0, roots_, 0);
  columnsBox_->show_all();
  // Closed by the toolkit (Escape, a click outside) or by the controller: it opens on the roots again.
  closed_ = connectHandler(signal_closed(), [this] { dropColumnsAfter(0); });
  controller_->attach(this);
}

MATagsHierarchyPopupMenu::~MATagsHierarchyPopupMenu() {
  // The toolkit's popover goes after the columns and says it closed: nothing of ours may answer then.
  closed_.disconnect();
  controller_->detach(this);
}

void MATagsHierarchyPopupMenu::openMenu() {
  if (get_visible()) return;
  dropColumnsAfter(0);
  popup();
}

void MATagsHierarchyPopupMenu::closeMenu() {
  if (!get_visible()) return;
  popdown();
  dropColumnsAfter(0);
}

bool MATagsHierarchyPopupMenu::menuOpen() const { return get_visible(); }

std::vector<std::vector<Gtk::Widget*>> MATagsHierarchyPopupMenu::columns() const {
  std::vector<std::vector<Gtk::Widget*>> out;
  for (const auto& c : columns_) out.emplace_back(c->entries.begin(), c->entries.end());
  return out;
}

std::optional<VideoCutTagDto> MATagsHierarchyPopupMenu::tagOf(const Gtk::Widget& entry) const {
  for (const auto& c : columns_) {
    for (std::size_t i = 0; i < c->entries.size(); ++i) {
      if (c->entries[i] == &entry) return c->nodes[i]->tag;
    }
  }
  return std::nullopt;
}

bool MATagsHierarchyPopupMenu::isEntryEnabled(const Gtk::Widget& entry) const {
  for (const auto& c : columns_) {
    for (std::size_t i = 0; i < c->entries.size(); ++i) {
      if (c->entries[i] == &entry) return c->nodes[i]->enabled;
    }
  }
  return false;
}

void MATagsHierarchyPopupMenu::buildColumn(std::size_t depth, const std::vector<std::shared_ptr<Node>>& nodes,
                                           int offsetY) {
  auto column = std::make_unique<Column>();
  column->box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->box->get_style_context()->add_class("ma-tags-menu-column");
  column->box->set_valign(Gtk::ALIGN_START);
  column->box->set_margin_top(offsetY);
  column->nodes = nodes;
  for (const auto& node : nodes) {
    auto* entry = Gtk::make_managed<Gtk::EventBox>();
    entry->set_name("ma_tags_menu_entry");
    entry->set_can_focus(true);
    entry->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK |
                      Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK | Gdk::FOCUS_CHANGE_MASK);
    auto style = entry->get_style_context();
    style->add_class("ma-tags-menu-entry");
    if (!node->enabled) style->add_class("disabled");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_margin_start(12);
    row->set_margin_end(node->children.empty() ? 12 : 4);
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    auto* label = Gtk::make_managed<Gtk::Label>(node->tag.tag.displayName);
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_max_width_chars(32);
    row->pack_start(*label, true, true);
    if (!node->children.empty()) {
      row->pack_end(*Gtk::make_managed<core::IconLabel>(0xE5CC, 18), false, false);  // chevron right
    } else {
      entry->set_size_request(kLeafMinWidth, -1);
    }
    entry->add(*row);
    std::weak_ptr<Node> weak = node;
    auto hovered = [this, depth, weak] {
      auto n = weak.lock();
      if (!n || rebuilding_ || depth >= columns_.size()) return;
      if (n->children.empty()) {
        dropColumnsAfter(depth);
      } else if (columns_[depth]->opened != n) {
        openChildren(depth, n);
      }
    };
    connectHandler(entry->signal_enter_notify_event(), [entry, hovered](GdkEventCrossing*) {
      entry->get_style_context()->add_class("hovered");
      hovered();
      return false;
    });
    connectHandler(entry->signal_leave_notify_event(), [entry](GdkEventCrossing*) {
      entry->get_style_context()->remove_class("hovered");
      return false;
    });
    connectHandler(entry->signal_button_release_event(), [this, weak](GdkEventButton* e) {
      auto n = weak.lock();
      if (!n || e->button != 1) return false;
      choose(*n);
      return true;
    });
    connectHandler(entry->signal_key_press_event(), [this, depth, weak](GdkEventKey* e) {
      auto n = weak.lock();
      if (!n || rebuilding_ || depth >= columns_.size()) return false;
      switch (e->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_space:
          choose(*n);
          return true;
        case GDK_KEY_Right:
          if (n->children.empty()) return true;
          if (columns_[depth]->opened != n) openChildren(depth, n);
          if (depth + 1 < columns_.size() && !columns_[depth + 1]->entries.empty()) {
            columns_[depth + 1]->entries.front()->grab_focus();
          }
          return true;
        case GDK_KEY_Left:
          if (depth == 0) return true;
          for (std::size_t i = 0; i < columns_[depth - 1]->nodes.size(); ++i) {
            if (columns_[depth - 1]->nodes[i] == columns_[depth - 1]->opened) {
              columns_[depth - 1]->entries[i]->grab_focus();
            }
          }
          // This entry's own column goes: after its handler has returned.
          onIdleOnce([alive = std::weak_ptr<bool>(alive_), this, depth] {
            if (alive.lock() && depth < columns_.size()) dropColumnsAfter(depth - 1);
          });
          return true;
        default:
          return false;
      }
    });
    column->box->pack_start(*entry, false, false);
    column->entries.push_back(entry);
  }
  columnsBox_->pack_start(*column->box, false, false);
  column->box->show_all();
  columns_.push_back(std::move(column));
}

void MATagsHierarchyPopupMenu::openChildren(std::size_t depth, const std::shared_ptr<Node>& node) {
  dropColumnsAfter(depth);
  Column& column = *columns_[depth];
  column.opened = node;
  int offset = column.box->get_margin_top();
  for (std::size_t i = 0; i < column.nodes.size(); ++i) {
    bool isOpened = column.nodes[i] == node;
    auto style = column.entries[i]->get_style_context();
    if (isOpened) {
      style->add_class("opened");
      // The sub-menu starts level with its parent's entry.
      offset += column.entries[i]->get_allocation().get_y() - column.box->get_allocation().get_y();
    } else {
      style->remove_class("opened");
    }
  }
  buildColumn(depth + 1, node->children, std::max(0, offset));
}

void MATagsHierarchyPopupMenu::dropColumnsAfter(std::size_t depth) {
  // Removing a column moves the focus and the pointer: the crossings this causes must not rebuild meanwhile.
  bool wasRebuilding = rebuilding_;
  rebuilding_ = true;
  while (columns_.size() > depth + 1) {
    auto column = std::move(columns_.back());
    columns_.pop_back();
    delete column->box;
  }
  rebuilding_ = wasRebuilding;
  if (depth < columns_.size()) {
    Column& column = *columns_[depth];
    column.opened.reset();
    for (auto* e : column.entries) e->get_style_context()->remove_class("opened");
  }
}

void MATagsHierarchyPopupMenu::choose(const Node& node) {
  if (!node.enabled) return;
  // The caller may close or even destroy the menu from here: nothing of it is touched afterwards.
  auto selected = onSelected_;
  auto tag = node.tag;
  selected(tag);
}

}  // namespace veltra::match_analysis
