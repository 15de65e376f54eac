#include "veltra/dynamic_database_manager/designer/designer_fields.h"

#include <glibmm/main.h>
#include <gdkmm/cursor.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <pangomm/attrlist.h>

#include <veltra/core/shared/theme/app_theme.h>
#include <veltra/platform/ui/overlay_host.h>

#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

#include <algorithm>
#include <cstdio>
#include <sigc++/adaptors/track_obj.h>

namespace veltra::dynamic_database_manager {

std::string trimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r");
  return text.substr(first, last - first + 1);
}

std::optional<std::string> validateTableName(const DDMBlocModel& model, const std::string& text,
                                             const std::string& tooShort, const std::string& nameAlreadyExists) {
  const auto name = trimBlanks(text);
  if (name.empty()) return tooShort;
  const auto current = model.loadedTable();
  for (const auto& [id, table] : model.tables()) {
    if (table.name != name) continue;
    if (current && current->name == name) continue;
    return nameAlreadyExists;
  }
  return std::nullopt;
}

std::optional<std::string> validateEntityName(const DDMBlocModel& model, std::optional<Tsid> own,
                                              const std::string& text, const std::string& nameAlreadyExists) {
  const auto table = model.selectedTableId();
  if (!table || !model.loadedTable()) return std::nullopt;
  if (const auto* columns = model.columnsFromLoadedTable())
    for (const auto& [id, c] : *columns)
      if (id != own && c.name == text) return nameAlreadyExists;
  if (const auto* relations = model.relationsFromLoadedTable())
    for (const auto& [id, r] : *relations) {
      if (id == own) continue;
      if ((r.sourceTableId == *table && r.sourceName == text) || (r.targetTableId == *table && r.targetName == text))
        return nameAlreadyExists;
    }
  return std::nullopt;
}

std::string columnNameInput(std::string text) {
  // Characters, not bytes: a name may hold accented letters after its first.
  std::size_t characters = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == kColumnNameMaxCharacters) {
      cut = i;
      break;
    }
    ++characters;
  }
  text.resize(cut);
  // The first character is an ASCII letter or an underscore; any characters may follow.
  const bool startsWell = !text.empty() && ((text[0] >= 'a' && text[0] <= 'z') ||
                                            (text[0] >= 'A' && text[0] <= 'Z') || text[0] == '_');
  return startsWell ? text : std::string();
}

std::optional<std::int64_t> numberSelectorValue(const std::string& text, std::int64_t lower, std::int64_t upper) {
  const auto t = trimBlanks(text);
  if (t == kInfinityString) return lower <= 0 && 0 <= upper ? std::optional<std::int64_t>(0) : std::nullopt;
  if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const std::int64_t n = std::stoll(t);
  if (n < lower || n > upper) return std::nullopt;
  return n;
}

std::string numberSelectorText(std::int64_t value) { return value == 0 ? kInfinityString : std::to_string(value); }

std::vector<ColumnsListEntry> columnsListEntries(const DDMBlocModel& model) {
  std::vector<ColumnsListEntry> entries;
  if (!model.loadedTable()) return entries;
  if (const auto* columns = model.columnsFromLoadedTable())
    for (const auto& [id, c] : *columns)
      if (!c.system) entries.push_back({c.creationDate, id, EntityType::column});
  if (const auto* relations = model.relationsFromLoadedTable())
    for (const auto& [id, r] : *relations) entries.push_back({r.creationDate, id, EntityType::relation});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ColumnsListEntry& a, const ColumnsListEntry& b) { return a.creationDate < b.creationDate; });
  entries.push_back({core::DateTime{}, FakeEntity::fakeId, EntityType::none});
  return entries;
}

// ---- name field ----

NameField::NameField(NameFieldOptions options) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), options_(std::move(options)) {
  entry_.set_name(options_.key);
  entry_.set_text(options_.initial);
  entry_.set_placeholder_text(options_.hint);
  entry_.set_width_chars(12);
  entry_.set_hexpand(true);
  message_.set_halign(Gtk::ALIGN_START);
  message_.set_xalign(0);
  message_.set_line_wrap(true);
  message_.set_no_show_all(true);
  message_.get_style_context()->add_class("error");
  message_.get_style_context()->add_class("caption");
  pack_start(entry_, false, false);
  pack_start(message_, false, false);
  entry_.signal_changed().connect([this] {
    if (filtering_) return;
    if (options_.columnInput) {
      const auto kept = columnNameInput(entry_.get_text());
      if (kept != entry_.get_text()) {
        filtering_ = true;
        entry_.set_text(kept);
        entry_.set_position(-1);
        filtering_ = false;
      }
    }
    validate();
  });
  entry_.signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        leave();
        return false;
      },
      false);
  // Enter hands the name on by leaving the field; Escape puts the last committed name back.
  entry_.signal_activate().connect([this] {
    if (auto* top = get_toplevel()) top->grab_focus();
    if (entry_.has_focus()) leave();
  });
  entry_.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Escape) return false;
        resetToInitial();
        return true;
      },
      false);
}

std::string NameField::message() const { return message_.get_visible() ? std::string(message_.get_text()) : ""; }

bool NameField::validate() {
  const auto text = trimBlanks(entry_.get_text());
  std::optional<std::string> answer;
  if (text.empty()) answer = options_.emptyMessage;
  else if (options_.validator) answer = options_.validator(text);
  if (answer) {
    message_.set_text(*answer);
    message_.show();
    entry_.get_style_context()->add_class("error");
  } else {
    message_.hide();
    entry_.get_style_context()->remove_class("error");
  }
  return !answer;
}

void NameField::resetToInitial() {
  filtering_ = true;
  entry_.set_text(options_.initial);
  filtering_ = false;
  message_.hide();
  entry_.get_style_context()->remove_class("error");
}

void NameField::leave() {
  if (released_) return;
  const auto text = trimBlanks(entry_.get_text());
  if (text == options_.initial) {
    resetToInitial();
    return;
  }
  if (!validate()) {
    resetToInitial();
    return;
  }
  // The field shows what it handed on until the row is rebuilt from the stored state.
  options_.initial = text;
  resetToInitial();
  if (options_.onCommit) options_.onCommit(text);
}

// ---- number selector ----

NumberSelector::NumberSelector(std::int64_t value, std::function<void(std::int64_t)> onChanged, std::string key,
                               std::int64_t lower, std::int64_t upper)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      value_(value),
      onChanged_(std::move(onChanged)),
      lower_(lower),
      upper_(upper) {
  set_name(key);
  set_valign(Gtk::ALIGN_CENTER);
  set_size_request(-1, 40);
  minus_.set_image_from_icon_name("list-remove-symbolic");
  plus_.set_image_from_icon_name("list-add-symbolic");
  minus_.set_name(key + "_minus");
  plus_.set_name(key + "_plus");
  for (auto* b : {&minus_, &plus_}) {
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_valign(Gtk::ALIGN_CENTER);
  }
  entry_.set_name(key + "_value");
  entry_.set_width_chars(4);
  entry_.set_size_request(55, -1);
  entry_.set_alignment(0.5);
  entry_.set_text(numberSelectorText(value_));
  pack_start(minus_, false, false);
  pack_start(entry_, false, false);
  pack_start(plus_, false, false);
  const bool enabled = static_cast<bool>(onChanged_);
  minus_.set_sensitive(enabled);
  plus_.set_sensitive(enabled);
  entry_.set_sensitive(enabled);
  minus_.signal_clicked().connect([this] {
    if (value_ > lower_) set(value_ - 1, true);
  });
  plus_.signal_clicked().connect([this] {
    if (value_ < upper_) set(value_ + 1, true);
  });
  // Only digits and "∞"; "0" reads as "∞" at once.
  entry_.signal_insert_text().connect(
      [this](const Glib::ustring& text, int*) {
        for (gunichar c : text)
          if (!(c >= '0' && c <= '9') && c != 0x221E) {
            entry_.signal_insert_text().emission_stop();
            return;
          }
      },
      false);
  entry_.signal_changed().connect([this] {
    if (entry_.get_text() == "0") {
      entry_.set_text(kInfinityString);
      entry_.set_position(-1);
    }
  });
  entry_.signal_focus_in_event().connect(
      [this](GdkEventFocus*) {
        entry_.select_region(0, -1);
        return false;
      },
      false);
  // A tap selects the whole number, also in a field that has the focus already: the field's own handling of the
  // release puts the caret where the tap was, so the selection comes once that is done.
  entry_.signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        if (event->button == 1)
          Glib::signal_idle().connect_once(sigc::track_obj([this] { entry_.select_region(0, -1); }, entry_));
        return false;
      },
      false);
  entry_.signal_activate().connect([this] { commitText(); });
  entry_.signal_focus_out_event().connect(
      [this](GdkEventFocus*) {
        commitText();
        return false;
      },
      false);
}

void NumberSelector::set(std::int64_t value, bool report) {
  value_ = value;
  entry_.set_text(numberSelectorText(value_));
  if (report && onChanged_) onChanged_(value_);
}

void NumberSelector::commitText() {
  const auto typed = numberSelectorValue(entry_.get_text(), lower_, upper_);
  if (!typed) {
    // Not a number within the bounds: the last accepted one comes back.
    entry_.set_text(numberSelectorText(value_));
    return;
  }
  if (*typed == value_) {
    entry_.set_text(numberSelectorText(value_));
    return;
  }
  set(*typed, true);
}

// ---- help button ----

namespace {

constexpr int kHelpPanelMinimumHeight = 48;
// The pop-over's own frame and arrow, and a margin from the window's edge.
constexpr int kHelpPanelAllowance = 40;

// The height of the window above or below the widget, whichever is larger.
int roomBeside(Gtk::Widget& widget) {
  auto* top = widget.get_toplevel();
  int x = 0, y = 0;
  if (!top || !widget.translate_coordinates(*top, 0, 0, x, y)) return 0;
  const int below = top->get_allocated_height() - y - widget.get_allocated_height();
  return std::max(y, below);
}

}  // namespace

ColumnsTooltipButton::ColumnsTooltipButton(std::string title, std::string message, std::string key)
    : title_(std::move(title)), message_(std::move(message)) {
  set_name(key);
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  add(*symbolLabel("\xee\xa2\x87", 18, core::mainTheme().colorScheme.outline.value));  // U+E887, help
  set_tooltip_text(title_);
  signal_clicked().connect([this] { showPanel(); });
  // The pointing hand over the button, as over the other things one taps.
  signal_realize().connect([this] {
    if (GdkWindow* w = gtk_button_get_event_window(gobj()))
      gdk_window_set_cursor(w, Gdk::Cursor::create(get_display(), "pointer")->gobj());
  });
}

void ColumnsTooltipButton::showPanel() {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6));
  box->set_name(std::string(get_name()) + "_panel");
  box->set_border_width(12);
  box->set_size_request(312, -1);
  auto* title = Gtk::manage(new Gtk::Label(title_));
  title->set_halign(Gtk::ALIGN_START);
  title->get_style_context()->add_class("title-small");
  auto* text = Gtk::manage(new Gtk::Label(message_));
  text->set_halign(Gtk::ALIGN_START);
  text->set_xalign(0);
  text->set_line_wrap(true);
  text->set_max_width_chars(40);
  text->get_style_context()->add_class("body-medium");
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  // A message longer than the window has room for, on the roomier side of the button, scrolls.
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_propagate_natural_width(true);
  scroll->set_propagate_natural_height(true);
  scroll->set_max_content_height(std::max(kHelpPanelMinimumHeight, roomBeside(*this) - kHelpPanelAllowance));
  scroll->add(*box);
  scroll->show_all();
  panel_ = box;
  std::weak_ptr<bool> alive = alive_;
  auto closed = [this, alive, box] {
    if (alive.lock() && panel_ == box) panel_ = nullptr;
  };
  if (auto* host = platform::ui::OverlayHost::of(*this)) {
    host->closePopups();
    host->showPopup(*this, scroll, std::nullopt, Gtk::POS_TOP, closed);
    return;
  }
  // Without the window's overlay host, a pop-over of its own.
  // Made bare and then pointed at this widget: made pointing at it, the widget's hold took the reference
  // our delete releases.
  auto* popover = new Gtk::Popover();
  popover->set_relative_to(*this);
  popover->set_position(Gtk::POS_TOP);
  popover->add(*scroll);
  popover->signal_closed().connect([popover, closed] {
    closed();
    // Dropped if the pop-over went with its widget before the idle turn (its wrapper is then already freed).
    Glib::signal_idle().connect_once(sigc::track_obj([popover] { delete popover; }, *popover));
  });
  popover->popup();
}

Gtk::Label* symbolLabel(const char* utf8, int size, std::uint32_t argb, bool rounded) {
  auto* label = Gtk::manage(new Gtk::Label(utf8));
  Pango::AttrList attrs;
  auto family = Pango::Attribute::create_attr_family(rounded ? "Material Symbols Rounded" : "Material Symbols Outlined");
  auto fontSize = Pango::Attribute::create_attr_size_absolute(size * PANGO_SCALE);
  attrs.insert(family);
  attrs.insert(fontSize);
  if (argb) {
    auto color = Pango::Attribute::create_attr_foreground(static_cast<guint16>(((argb >> 16) & 0xFF) * 257),
                                                          static_cast<guint16>(((argb >> 8) & 0xFF) * 257),
                                                          static_cast<guint16>((argb & 0xFF) * 257));
    attrs.insert(color);
  }
  label->set_attributes(attrs);
  return label;
}

}  // namespace veltra::dynamic_database_manager
