#include "veltra/tags/tags_manager_view.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/progress_and_drawer.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/keys.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::tags {

using platform::ui::connectHandler;

namespace {

constexpr std::uint32_t kLabelIcon = 0xE892;
constexpr std::uint32_t kSearchIcon = 0xE8B6;
constexpr std::uint32_t kMoreIcon = 0xE5D4;
constexpr std::uint32_t kEditIcon = 0xE3C9;
constexpr std::uint32_t kDeleteIcon = 0xE872;
constexpr int kPageMargin = 24;

Gtk::Label* text(const std::string& value, const char* cssClass = nullptr) { return core::styledText(value, cssClass); }

// A menu entry with its icon before its text.
Gtk::MenuItem* menuEntry(std::uint32_t icon, const std::string& label, const std::string& key) {
  auto* item = Gtk::manage(new Gtk::MenuItem());
  item->set_name(key);
  auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  line->pack_start(*Gtk::manage(new core::IconLabel(icon, 20)), false, false);
  line->pack_start(*Gtk::manage(new Gtk::Label(label)), false, false);
  item->add(*line);
  return item;
}

// A full-width boxed panel with a rounded outline on the low surface colour.
Gtk::Frame* panel(Gtk::Widget* child) {
  auto* frame = Gtk::manage(new Gtk::Frame());
  frame->get_style_context()->add_class("tags-panel");
  frame->add(*child);
  return frame;
}

// The name field of both sheets, with its duplicate check and the confirm button that follows it.
struct NameField {
  Gtk::Box* box = nullptr;
  Gtk::Entry* entry = nullptr;
  Gtk::Label* error = nullptr;
};

NameField nameField(const TagsLocalizations& t, const std::string& key, const std::string& current) {
  NameField f;
  f.box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  f.box->set_margin_start(24);
  f.box->set_margin_end(24);
  f.box->pack_start(*text(t.name() + "*", "body-medium"), false, false);
  f.entry = Gtk::manage(new Gtk::Entry());
  f.entry->set_name(key);
  f.entry->set_text(current);
  f.entry->set_max_length(static_cast<int>(kMaxTagNameLength));
  f.entry->set_activates_default(false);
  f.box->pack_start(*f.entry, false, false);
  f.error = text("", "error-text");
  f.error->set_name(key + "_error");
  f.error->set_lines(2);
  f.box->pack_start(*f.error, false, false);
  f.box->pack_start(*text("* " + t.mandatoryField(), "body-small"), false, false);
  return f;
}

// Every change tells a taken name under the field and lets the confirm button submit only an accepted name; Enter
// submits as the button does.
void followNameField(const NameField& field, const TagsLocalizations& t, std::set<std::string> namesToAvoid,
                     std::optional<std::string> current, core::PrimaryButton* save, std::function<void()> submit) {
  const std::string taken = t.duplicatedTagName();
  auto refresh = [field, taken, namesToAvoid, current, save, submit] {
    std::string typed = field.entry->get_text();
    field.error->set_text(namesToAvoid.count(core::normalize(typed)) > 0 ? taken : "");
    save->setOnPressed(tagNameAccepted(typed, namesToAvoid, current) ? submit : std::function<void()>{});
  };
  field.entry->signal_changed().connect(refresh);
  field.entry->signal_activate().connect(submit);
  refresh();
}

}  // namespace

const std::vector<core::Color>& tagPalette() {
  static const std::vector<core::Color> palette{
      core::Color(0xFFF44235), core::Color(0xFFE91C63), core::Color(0xFF9C27B0), core::Color(0xFF673AB7),
      core::Color(0xFF4050B5), core::Color(0xFF2296F3), core::Color(0xFF00A9F4), core::Color(0xFF00BCD4),
      core::Color(0xFF009688), core::Color(0xFF4CAF50), core::Color(0xFF8BC34A), core::Color(0xFFCDDC38),
      core::Color(0xFFFFEB3A), core::Color(0xFFFFC100), core::Color(0xFFFF9800), core::Color(0xFFFF5722),
      core::Color(0xFF785548), core::Color(0xFF607D8B), core::Color(0xFF9E9E9E)};
  return palette;
}

std::vector<TagDto> visibleTags(const std::map<Tsid, TagDto>& tags, const std::string& searchText) {
  std::string wanted = core::normalize(searchText);
  std::vector<TagDto> out;
  for (const auto& [id, tag] : tags) {
    if (wanted.empty() || core::normalize(tag.displayName).find(wanted) != std::string::npos) out.push_back(tag);
  }
  std::sort(out.begin(), out.end(), [](const TagDto& a, const TagDto& b) {
    return core::normalize(a.displayName) < core::normalize(b.displayName);
  });
  return out;
}

bool tagNameAccepted(const std::string& typed, const std::set<std::string>& namesToAvoid,
                     const std::optional<std::string>& currentNormalizedName) {
  std::string normalized = core::normalize(typed);
  if (normalized.empty()) return false;
  return !namesToAvoid.count(normalized) || normalized == currentNormalizedName;
}

std::optional<TagEdit> tagEditFor(const TagDto& tag, const std::string& typed, core::Color chosen,
                                  const std::set<std::string>& otherNames) {
  std::string name = core::trimmedName(typed);
  if (name.empty() || otherNames.count(core::normalize(name))) return std::nullopt;
  TagEdit edit;
  if (name != tag.displayName) edit.name = name;
  if (chosen != tag.color) edit.color = chosen;
  return edit;
}

TagsManagerView::TagsManagerView(std::shared_ptr<TagsBloc> bloc, std::shared_ptr<const core::LoadedLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), bloc_(std::move(bloc)), texts_(std::move(texts)) {
  tags_ = TagsLocalizations::of(*texts_);
  set_name("tags_manager");
  set_margin_start(kPageMargin);
  set_margin_end(kPageMargin);
  set_margin_top(kPageMargin);
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  // Ctrl+N also while the focus is elsewhere in the window (the rail) or nowhere yet.
  platform::ui::receiveWindowKeys(*this);

  search_ = std::make_shared<core::TextController>(bloc_->state().searchText);
  auto* searchBar = Gtk::manage(new core::SearchBarWidget(search_, *texts_));
  searchBar->entry().set_name("tags_search");
  std::weak_ptr<bool> alive = alive_;
  searchListener_ = search_->addListener([this, alive] {
    if (alive.lock() && !bloc_->isClosed()) bloc_->add<UpdateSearchText>(search_->text());
  });
  auto* create = Gtk::manage(new core::PrimaryButton(t().createTag(), [this] { openCreateSheet(); }));
  create->set_name("tags_create_button");
  create->set_size_request(-1, 40);
  auto* header = Gtk::manage(new core::SharedTopBar(t().manageTags(), searchBar, {create}));
  header->set_size_request(-1, 48);
  pack_start(*header, false, false);

  try {
    auto picture = platform::ui::SvgPicture::fromFile(core::assetFile("assets/packages/tags/assets/tag.svg"));
    ring_ = Gtk::manage(new core::CircularProgressIndicatorWidget(0, 1));
    assistant_.pack_start(*Gtk::manage(new core::AssistantWidget(picture, ring_, t().createTag(), t().createTagAssistant())));
  } catch (const std::exception&) {
    // Without the picture the assistant keeps its ring and texts.
    ring_ = Gtk::manage(new core::CircularProgressIndicatorWidget(0, 1));
    assistant_.pack_start(*text(t().createTag(), "title-medium"), false, false);
    assistant_.pack_start(*text(t().createTagAssistant()), false, false);
    assistant_.pack_start(*ring_, false, false);
  }
  assistant_.set_name("tags_assistant");
  assistant_.set_no_show_all(true);
  pack_start(assistant_, false, false);

  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(content_);
  pack_start(*scroll, true, true);

  states_ = bloc_->stream().listen([this, alive](TagsState s) {
    if (alive.lock()) render(s);
  });
  render(bloc_->state());
}

TagsManagerView::~TagsManagerView() {
  *alive_ = false;
  search_->removeListener(searchListener_);
  states_.cancel().ignore();
  if (!bloc_->isClosed()) bloc_->close().ignore();
}

std::set<std::string> TagsManagerView::currentNames() const {
  std::set<std::string> names;
  if (!bloc_->state().isLoaded()) return names;
  for (const auto& [id, tag] : bloc_->state().model.tags) names.insert(core::normalize(tag.displayName));
  return names;
}

void TagsManagerView::render(const TagsState& state) {
  // A message with a new time is shown once.
  if (state.errorMessage && (!shown_ || !shown_->errorMessage || shown_->errorMessage->time != state.errorMessage->time)) {
    core::showErrorSnackBar(*this, state.errorMessage->message);
  }
  if (state.showAssistant) {
    bool any = state.isLoaded() && !state.model.tags.empty();
    if (ring_) ring_->setSteps(any ? 1 : 0, 1);
    // The box keeps out of the page's show_all; its content is shown with it.
    for (auto* child : assistant_.get_children()) child->show_all();
    assistant_.show();
  } else {
    assistant_.hide();
  }
  bool sameList = shown_ && shown_->isLoaded() == state.isLoaded() && shown_->model == state.model &&
                  shown_->searchText == state.searchText;
  shown_ = state;
  if (!sameList) renderContent(state);
}

void TagsManagerView::renderContent(const TagsState& state) {
  for (auto* child : content_.get_children()) content_.remove(*child), delete child;
  Gtk::Widget* shown = nullptr;
  if (!state.isLoaded() || state.model.tags.empty()) {
    shown = emptyState();
  } else {
    auto tags = visibleTags(state.model.tags, state.searchText);
    if (tags.empty()) {
      shown = noResults();
    } else {
      auto* list = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
      list->set_name("tags_list");
      bool first = true;
      for (const auto& tag : tags) {
        if (!first) list->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
        first = false;
        list->pack_start(*tagRow(tag), false, false);
      }
      shown = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
      static_cast<Gtk::Box*>(shown)->pack_start(*panel(Gtk::manage(list)), false, false);
    }
  }
  content_.pack_start(*shown, false, false);
  content_.show_all();
}

Gtk::Widget* TagsManagerView::tagRow(const TagDto& tag) {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  row->set_name("tags_row:" + tag.id.toDecimal());
  row->set_margin_start(16);
  row->set_margin_end(8);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  row->pack_start(*Gtk::manage(new core::IconLabel(kLabelIcon, 24, tag.color)), false, false);
  auto* name = text(tag.displayName, "body-large");
  name->set_line_wrap(false);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  row->pack_start(*name, true, true);
  auto* more = Gtk::manage(new Gtk::Button());
  more->set_name("tags_more:" + tag.id.toDecimal());
  more->set_relief(Gtk::RELIEF_NONE);
  more->add(*Gtk::manage(new core::IconLabel(kMoreIcon, 20)));
  TagDto copy = tag;
  connectHandler(more->signal_clicked(), [this, more, copy] {
    auto* menu = Gtk::manage(new Gtk::Menu());
    auto* edit = menuEntry(kEditIcon, t().editTag(), "tags_menu_edit");
    connectHandler(edit->signal_activate(), [this, copy] { openEditSheet(copy); });
    auto* remove = menuEntry(kDeleteIcon, t().deleteLabel(), "tags_menu_delete");
    connectHandler(remove->signal_activate(), [this, copy] { confirmDelete(copy); });
    menu->append(*edit);
    menu->append(*remove);
    menu->attach_to_widget(*more);
    menu->show_all();
    menu->popup_at_widget(more, Gdk::GRAVITY_SOUTH_EAST, Gdk::GRAVITY_NORTH_EAST, nullptr);
  });
  row->pack_end(*more, false, false);
  return row;
}

Gtk::Widget* TagsManagerView::emptyState() {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  box->set_name("tags_empty_state");
  box->set_margin_top(24);
  box->set_margin_bottom(24);
  box->set_margin_start(24);
  box->set_margin_end(24);
  auto* icon = Gtk::manage(new core::IconLabel(kLabelIcon, 32));
  icon->set_halign(Gtk::ALIGN_START);
  box->pack_start(*icon, false, false);
  box->pack_start(*text(t().createTag(), "title-medium"), false, false);
  box->pack_start(*text(t().noTagsCreatedYet(), "body-medium"), false, false);
  auto* create = Gtk::manage(new core::PrimaryButton(t().createTag(), [this] { openCreateSheet(); }));
  create->set_name("tags_create_empty_state");
  create->set_halign(Gtk::ALIGN_START);
  box->pack_start(*create, false, false);
  auto* outer = new Gtk::Box(Gtk::ORIENTATION_VERTICAL);
  outer->pack_start(*panel(box), false, false);
  return outer;
}

Gtk::Widget* TagsManagerView::noResults() {
  auto* box = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_name("tags_no_results");
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_margin_top(48);
  box->pack_start(*Gtk::manage(new core::IconLabel(kSearchIcon, 64)), false, false);
  auto* title = text(t().noResults(), "title-medium");
  title->set_xalign(0.5);
  box->pack_start(*title, false, false);
  auto* description = text(t().noResultsDescription(), "body-medium");
  description->set_xalign(0.5);
  description->set_justify(Gtk::JUSTIFY_CENTER);
  box->pack_start(*description, false, false);
  return box;
}

bool TagsManagerView::on_key_press_event(GdkEventKey* event) {
  if (!sheetOpen_ && platform::ui::ctrlShortcutOutsideEntry(*this, *event, GDK_KEY_n)) {
    openCreateSheet();
    return true;
  }
  return Gtk::Box::on_key_press_event(event);
}

void TagsManagerView::openCreateSheet() {
  if (sheetOpen_) return;
  sheetOpen_ = true;
  auto names = currentNames();
  auto field = nameField(t(), "tags_create_name", "");
  auto* save = Gtk::manage(new core::PrimaryButton(t().create()));
  save->set_name("tags_create_save");
  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* cancel = Gtk::manage(new core::SecondaryButton(t().cancel(), [handle] { handle->close(); }));
  cancel->set_name("tags_create_cancel");
  std::weak_ptr<bool> alive = alive_;
  auto submit = [this, alive, field, names, handle] {
    if (!alive.lock() || busy_) return;
    std::string name = core::trimmedName(field.entry->get_text());
    if (name.empty() || names.count(core::normalize(name))) return;
    busy_ = true;
    bloc_->add<CreateTag>(name);
    handle->close();
    busy_ = false;
  };
  followNameField(field, t(), names, std::nullopt, save, submit);

  core::FormSideSheet sheet{t().createTag(), field.box, cancel, save, "tags_create_close", submit, [this, alive] {
                             if (alive.lock()) sheetOpen_ = false;
                           }};
  *handle = core::showFormSideSheet(*this, std::move(sheet));
  field.entry->grab_focus();
}

void TagsManagerView::openEditSheet(const TagDto& tag) {
  if (sheetOpen_) return;
  sheetOpen_ = true;
  auto others = currentNames();
  others.erase(core::normalize(tag.displayName));
  auto chosen = std::make_shared<core::Color>(tag.color);
  auto palette = std::make_shared<std::vector<core::Color>>(tagPalette());
  if (std::find(palette->begin(), palette->end(), tag.color) == palette->end()) palette->push_back(tag.color);
  auto submitted = std::make_shared<bool>(false);

  auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  auto* nameCard = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  auto* bigIcon = Gtk::manage(new core::IconLabel(kLabelIcon, 48, tag.color));
  nameCard->pack_start(*bigIcon, false, false);
  auto field = nameField(t(), "tags_edit_name", tag.displayName);
  nameCard->pack_start(*field.box, true, true);
  body->pack_start(*panel(nameCard), false, false);

  auto* colourCard = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  colourCard->pack_start(*text(t().selectColor(), "title-small"), false, false);
  auto* grid = Gtk::manage(new Gtk::FlowBox());
  grid->set_name("tags_palette");
  grid->set_selection_mode(Gtk::SELECTION_NONE);
  grid->set_row_spacing(12);
  grid->set_column_spacing(12);
  grid->set_max_children_per_line(10);
  colourCard->pack_start(*grid, false, false);
  body->pack_start(*panel(colourCard), false, false);
  // The cards' contents keep off their borders.
  for (Gtk::Widget* card : {static_cast<Gtk::Widget*>(nameCard), static_cast<Gtk::Widget*>(colourCard)}) {
    card->set_margin_top(16);
    card->set_margin_bottom(16);
    card->set_margin_start(16);
    card->set_margin_end(16);
  }

  std::shared_ptr<std::function<void()>> rebuild = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> again = rebuild;
  *rebuild = [this, grid, chosen, palette, bigIcon, again] {
    auto rebuild = again.lock();
    if (!rebuild) return;
    bigIcon->setColor(*chosen);
    for (auto* child : grid->get_children()) grid->remove(*child);
    auto* plus = Gtk::manage(new Gtk::Button("+"));
    plus->set_name("tags_palette_add");
    plus->set_size_request(40, 40);
    std::weak_ptr<bool> alive = alive_;
    connectHandler(plus->signal_clicked(), [this, alive, plus, chosen, palette, rebuild] {
      auto core = core::coreLocalizationsOf(*texts_);
      auto picked = core::showColorPicker(*plus, core, *chosen);
      picked.onComplete([alive, chosen, palette, rebuild](const Future<std::optional<core::Color>>& done) {
        if (!alive.lock() || done.hasError()) return;
        auto colour = done.result();
        if (!colour) return;
        if (std::find(palette->begin(), palette->end(), *colour) == palette->end()) palette->push_back(*colour);
        *chosen = *colour;
        (*rebuild)();
      });
    });
    grid->add(*plus);
    for (auto colour : *palette) {
      auto* cell = Gtk::manage(new core::ColorSwatchView(colour, 40, 20, [chosen, rebuild](core::Color c) {
        *chosen = c;
        (*rebuild)();
      }));
      cell->set_name("tags_palette_color:" + core::colorHexText(colour));
      cell->setSelected(colour == *chosen);
      grid->add(*cell);
    }
    grid->show_all();
  };
  (*rebuild)();
  auto* save = Gtk::manage(new core::PrimaryButton(t().save()));
  save->set_name("tags_edit_save");
  auto handle = std::make_shared<core::SideSheetHandle>();
  auto* cancel = Gtk::manage(new core::SecondaryButton(t().cancel(), [handle] { handle->close(); }));
  cancel->set_name("tags_edit_cancel");
  std::weak_ptr<bool> alive = alive_;
  auto submit = [this, alive, tag, field, chosen, others, submitted, handle, rebuild] {
    if (!alive.lock() || *submitted) return;
    auto edit = tagEditFor(tag, field.entry->get_text(), *chosen, others);
    if (!edit) return;
    *submitted = true;
    bloc_->add<EditTag>(tag.id, edit->name, edit->color);
    handle->close();
  };
  followNameField(field, t(), others, core::normalize(tag.displayName), save, submit);

  // The cards keep the sheet's side margins and scroll when the sheet is short.
  body->set_margin_start(24);
  body->set_margin_end(24);
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*body);
  core::FormSideSheet sheet{t().editTag(), scroller, cancel, save, "tags_edit_close", submit, [this, alive] {
                             if (alive.lock()) sheetOpen_ = false;
                           }};
  *handle = core::showFormSideSheet(*this, std::move(sheet));
  field.entry->grab_focus();
}

void TagsManagerView::confirmDelete(const TagDto& tag) {
  core::ConfirmDialogOptions options;
  options.title = t().deleteTag();
  options.message = t().deleteTagConfirmation();
  options.confirmLabel = t().deleteLabel();
  options.cancelLabel = t().cancel();
  options.isDanger = true;
  options.confirmButtonKey = "tags_delete_confirm";
  options.cancelButtonKey = "tags_delete_cancel";
  std::weak_ptr<bool> alive = alive_;
  Tsid id = tag.id;
  core::showConfirmDialog(*this, options).onComplete([this, alive, id](const Future<std::optional<bool>>& done) {
    if (!alive.lock() || done.hasError()) return;
    if (done.result() == std::optional<bool>(true) && !bloc_->isClosed()) bloc_->add<DeleteTag>(id);
  });
}

Gtk::Widget* buildTagsManagerView(std::shared_ptr<TagsServicePrivate> service,
                                  std::shared_ptr<platform::bloc::HydratedStorage> storage, const core::Locale& locale) {
  auto texts = std::make_shared<core::LoadedLocalizations>();
  texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
  texts->add<TagsLocalizations>(lookupTagsLocalizations(locale));
  auto bloc = std::make_shared<TagsBloc>(std::move(service), std::move(storage));
  auto* view = Gtk::manage(new TagsManagerView(bloc, texts));
  bloc->add<TagsInitializer>();
  return view;
}

}  // namespace veltra::tags
