#include "veltra/match_analysis/project_management/cuts_library_view.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <sstream>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/services/keyboard_shortcuts.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/presentation_save_from_cut.h"
#include "veltra/match_analysis/project_management/cuts_library_items.h"
#include "veltra/match_analysis/project_management/videos_library.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/animation.h"
#include "library_scroll.h"

namespace veltra::match_analysis {

namespace {

constexpr int kIndentStep = 16;
// The roles of the dark theme the workspace lies in; fixed light-theme values drew a blue of their own on it.
std::uint32_t primaryColour() { return core::altTheme().colorScheme.primary.value; }
std::uint32_t mutedColour() { return core::withOpacityExt(core::altTheme().colorScheme.onSurface, 0.6).value; }

std::string hex(std::uint32_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
  return text;
}

// A small upright bar in the tag's colour before a group's or row's name.
Gtk::Widget* labelMark(std::uint32_t argb) {
  auto* mark = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  mark->set_size_request(4, 16);
  mark->set_valign(Gtk::ALIGN_CENTER);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("box { background-color: " + hex(argb) + "; border-radius: 2px; }");
  mark->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return mark;
}

// A tonal button of the dark page: the secondary container under its own text colour.
void tonalLibraryButton(Gtk::Button& button) {
  const auto& scheme = core::altTheme().colorScheme;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("button { background-image: none; background-color: " + hex(scheme.secondaryContainer.value) +
                           "; color: " + hex(scheme.onSecondaryContainer.value) +
                           "; border-color: transparent; box-shadow: none; text-shadow: none; }");
  button.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  button.get_style_context()->add_class("tonal");
}

Gtk::Label* oneLine(const std::string& text, bool bold = false) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  if (bold) {
    label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  } else {
    label->set_text(text);
  }
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

Gtk::Button* iconButton(std::uint32_t glyph, const std::string& name, std::optional<core::Color> colour = std::nullopt,
                        bool filled = false) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  // Uncoloured, a flat button's symbol takes the toolkit's dark text colour, all but invisible on the dark page.
  core::IconData icon{glyph, filled ? core::kFilledSymbolsFont : core::kOutlinedSymbolsFont, std::nullopt};
  auto* symbol = Gtk::make_managed<core::IconLabel>(
      icon, 20, colour.value_or(core::altTheme().colorScheme.onSurfaceVariantOrOnSurface()));
  symbol->set_name(filled ? "filled" : "outlined");
  b->add(*symbol);
  return b;
}

// A popover pointing at a widget is the toolkit's: it destroys the popover with that widget (a rebuilt row, a page
// whose parent goes), so the library holds menus by pointers that their destruction clears.
void whenDestroyed(Gtk::Widget& widget, std::function<void()> gone) {
  auto* held = new std::function<void()>(std::move(gone));
  g_signal_connect_data(
      widget.gobj(), "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }), held,
      +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
}

// The tag menu with the controller it answers to, so that neither outlives the other.
class ControlledTagMenu : private PopupMenuController, public MATagsHierarchyPopupMenu {
 public:
  ControlledTagMenu(std::vector<VideoCutTagHierarchyDto> hierarchies,
                    std::function<void(const VideoCutTagDto&)> onSelected, Gtk::Widget& anchor)
      : PopupMenuController(),
        MATagsHierarchyPopupMenu(std::move(hierarchies), std::move(onSelected),
                                 static_cast<PopupMenuController&>(*this), anchor) {}
  void openFromController() { PopupMenuController::open(); }
};

Gtk::Button* menuEntry(const std::string& text, const std::string& name) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  auto* label = oneLine(text);
  b->add(*label);
  return b;
}

// An entry led by a picture of the module's assets, tinted as the menu's icons are.
Gtk::Button* menuEntryWithPicture(const std::string& text, const std::string& name, const std::string& asset) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  try {
    auto* picture = core::ColoredSvg::fromAsset(asset, core::altTheme().colorScheme.onSurfaceVariantOrOnSurface(), 18, 18,
                                                std::string("match_analysis"));
    picture->set_name(name + "_picture");
    picture->set_size_request(18, 18);
    row->pack_start(*picture, false, false);
  } catch (const std::exception&) {
    // Without its picture (an incomplete install) the entry still reads and acts.
  }
  row->pack_start(*oneLine(text), true, true);
  b->add(*row);
  return b;
}

}  // namespace

// ---- folds ------------------------------------------------------------------------------------------------------

CutsLibraryFold::CutsLibraryFold(std::shared_ptr<platform::ui::FrameClock> clock, bool expanded,
                                 std::function<void(bool)> toggled)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), expanded_(expanded), toggled_(std::move(toggled)) {
  set_name("cuts_library_fold");
  rows_.set_name("cuts_library_fold_rows");
  arrow_.set_name("cuts_library_fold_arrow");
  arrow_.set_size_request(18, 18);
  arrow_.set_valign(Gtk::ALIGN_CENTER);
  arrow_.signal_draw().connect(sigc::mem_fun(*this, &CutsLibraryFold::drawArrow), false);
  headerRow_.pack_start(arrow_, false, false);
  header_.add(headerRow_);
  pack_start(header_, false, false);
  std::weak_ptr<bool> alive = alive_;
  turn_ = platform::ui::AnimationController::create(clock, kMotionMs);
  turn_->setProgress(expanded_ ? 1 : 0);
  turn_->addListener([this, alive](double) {
    if (!alive.expired()) arrow_.queue_draw();
  });
  fade_ = fadeAndHide(clock, kMotionMs, rows_, alive, expanded_);
  // Their visibility follows the fade, not a show-all of the library.
  rows_.set_no_show_all(true);
  rows_.set_opacity(expanded_ ? 1 : 0);
  pack_start(rows_, false, false);
}

CutsLibraryFold::~CutsLibraryFold() {
  alive_.reset();
  turn_->stop();
  fade_->stop();
}

void CutsLibraryFold::placeRows() {
  for (auto* row : rows_.get_children()) row->show_all();
  rows_.set_visible(expanded_);
}

void CutsLibraryFold::toggle() {
  expanded_ = !expanded_;
  if (toggled_) toggled_(expanded_);
  if (expanded_) {
    rows_.show();
    turn_->forward();
    fade_->forward();
  } else {
    turn_->reverse();
    fade_->reverse();
  }
}

double CutsLibraryFold::arrowTurn() const { return turn_->value(); }

bool CutsLibraryFold::drawArrow(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The right-pointing chevron turned a quarter towards pointing down as the fold opens.
  drawTurnedSymbol(arrow_, cr, 0xE5CC, 18, turn_->value() * M_PI / 2);
  return true;
}

// ---- the library ------------------------------------------------------------------------------------------------

CutsLibrary::CutsLibrary(std::shared_ptr<MAProjectManagementBloc> bloc, std::shared_ptr<core::EventBroker> broker,
                         std::function<void()> onCollapse, std::shared_ptr<LibraryScrollOffsets> scrollOffsets,
                         std::shared_ptr<platform::ui::FrameClock> clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)), texts_(bloc_->texts()),
      broker_(std::move(broker)),
      scrollOffsets_(scrollOffsets ? std::move(scrollOffsets) : std::make_shared<LibraryScrollOffsets>()),
      clock_(clock ? std::move(clock) : platform::ui::widgetFrameClock(GTK_WIDGET(gobj()))) {
  set_name("cuts_library");
  std::weak_ptr<bool> alive = alive_;
  pack_start(*header(texts_->cutsLibrary().title, std::move(onCollapse)), false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  pack_start(*body_, true, true);
  whenDestroyed(*body_, [this, alive] {
    if (alive.lock()) body_ = nullptr;
  });
  if (broker_) {
    keys_.listenToKeyboardEvents(broker_, *this, [this, alive](std::type_index intent) {
      if (alive.lock() && intent == std::type_index(typeid(core::DeleteSelectionIntent))) deleteDraftCuts();
    });
  }
  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState s) {
    if (alive.lock()) onState(s);
  });
  onState(bloc_->state());
}

CutsLibrary::~CutsLibrary() {
  *alive_ = false;
  states_.cancel().ignore();
  keys_.disposeKeyboardEvents();
  // Deleted by its owner, the library still holds its rows: their menus go first, while this is whole. Destroyed
  // by the toolkit (its page's parent going), the rows and their menus are gone already.
  if (body_) {
    for (auto* child : body_->get_children()) delete child;
  }
  tagMenus_.clear();
  optionsMenus_.clear();
}

template <class E>
void CutsLibrary::send(E event) {
  bloc_->send(std::move(event));
}

Gtk::Popover* CutsLibrary::optionsMenuOf(Tsid cutId) const {
  auto found = optionsMenus_.find(cutId);
  return found == optionsMenus_.end() ? nullptr : found->second;
}

MATagsHierarchyPopupMenu* CutsLibrary::tagMenuOf(Tsid cutId) const {
  auto found = tagMenus_.find(cutId);
  return found == tagMenus_.end() ? nullptr : found->second;
}

void CutsLibrary::onState(const MAProjectManagementState& state) {
  const auto& model = state.model;
  Shown now{model.currentVideo(), model.videoCutsList(), &model.cutsLibraryManager(),
            model.selectedToPresentationDraft().size()};
  if (shown_ && *shown_ == now) return;
  shown_ = std::move(now);
  // Rebuilt after the handler that brought the state returned, never inside a row's own click.
  std::weak_ptr<bool> alive = alive_;
  onIdleOnce([this, alive] {
    if (alive.lock()) rebuild();
  });
}

Gtk::Widget* CutsLibrary::header(const std::string& title, std::function<void()> onCollapse) {
  std::vector<Gtk::Widget*> actions;
  if (onCollapse) {
    auto* collapse = iconButton(0xE5CB, "workspace_panel_collapse");  // chevron left
    collapse->set_tooltip_text(texts_->workspaceScreen().collapseList);
    collapse->signal_clicked().connect(onCollapse);
    actions.push_back(collapse);
  }
  return makeWorkspacePanelHeader(title, "cuts_library_header", std::move(actions));
}

void CutsLibrary::rebuild() {
  if (!body_) return;
  for (auto& [id, menu] : tagMenus_) menu->closeMenu();
  rebuilding_ = true;
  // The rows' menus go with them.
  for (auto* child : body_->get_children()) delete child;
  rebuilding_ = false;
  tagMenus_.clear();
  optionsMenus_.clear();
  const auto& t = texts_->cutsLibrary();
  const auto& model = bloc_->state().model;
  if (model.videoCuts().empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    empty->set_name("cuts_library_no_cuts");
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->pack_start(*Gtk::make_managed<core::IconLabel>(0xE3BE, 64, core::Color(mutedColour())), false, false);  // crop
    auto* headline = Gtk::make_managed<Gtk::Label>();
    headline->set_markup("<big><b>" + Glib::Markup::escape_text(t.noCuts) + "</b></big>");
    empty->pack_start(*headline, false, false);
    auto* message = Gtk::make_managed<Gtk::Label>(t.noCutsMessage);
    message->set_justify(Gtk::JUSTIFY_CENTER);
    message->set_line_wrap(true);
    empty->pack_start(*message, false, false);
    body_->pack_start(*empty, true, true);
    body_->show_all();
    return;
  }
  auto* playRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  playRow->set_margin_start(16);
  playRow->set_margin_top(8);
  playRow->pack_start(*playMenuButton(), false, false);
  body_->pack_start(*playRow, false, false);

  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  list->set_margin_start(8);
  list->set_margin_end(8);
  const auto& manager = model.cutsLibraryManager();
  auto sectionTitle = [&](const std::string& text, const std::string& name) {
    auto* label = oneLine(text, true);
    label->set_name(name);
    label->set_margin_top(8);
    list->pack_start(*label, false, false);
  };
  if (!manager.teamSections().empty()) {
    sectionTitle(t.teams, "cuts_library_teams");
    for (const auto& team : manager.teamSections()) {
      auto key = "team/" + team.team.artifactCoordinateId.toString();
      list->pack_start(*group(key, true, 0, team.team.color.value, team.team.displayName, [&, key](Gtk::Box& box) {
        for (const auto& root : team.hierarchies) {
          if (!root->data.data.hasVideoCuts()) continue;
          box.pack_start(*tagRow(root, 1, CutsLibrarySection::team, &team.playerNameByVideoCutId, key), false, false);
        }
      }), false, false);
    }
  }
  if (!manager.playerSections().empty()) {
    sectionTitle(t.players, "cuts_library_players");
    for (const auto& byTeam : manager.playerSections()) {
      auto key = "players/" + (byTeam.team ? byTeam.team->artifactCoordinateId.toString() : std::string("-"));
      // Without a team (or its colour) the mark takes the primary colour.
      std::optional<std::uint32_t> colour;
      if (byTeam.team && byTeam.team->color.value != 0) colour = byTeam.team->color.value;
      list->pack_start(*group(key, true, 0, colour.value_or(primaryColour()), byTeam.team ? byTeam.team->displayName : "",
                              [&, key](Gtk::Box& box) {
                                for (const auto& p : byTeam.players) {
                                  auto playerKey = key + "/" + p.player.artifactCoordinateId.toString();
                                  box.pack_start(*group(playerKey, false, 1, p.player.color.value, p.player.displayName,
                                                        [&, playerKey](Gtk::Box& inner) {
                                                          for (const auto& root : p.hierarchies) {
                                                            if (!root->data.data.hasVideoCuts()) continue;
                                                            inner.pack_start(*tagRow(root, 2, CutsLibrarySection::player,
                                                                                     nullptr, playerKey),
                                                                             false, false);
                                                          }
                                                        }),
                                                 false, false);
                                }
                              }),
                     false, false);
    }
  }
  bool others = std::any_of(manager.untaggedSection().begin(), manager.untaggedSection().end(),
                            [](const CutsLibraryNodePtr& n) { return n->data.data.hasVideoCuts(); });
  if (others) {
    sectionTitle(t.others, "cuts_library_others");
    for (const auto& root : manager.untaggedSection()) {
      if (root->data.data.hasVideoCuts()) {
        list->pack_start(*tagRow(root, 0, CutsLibrarySection::withoutTeamOrPlayer, nullptr, "others"), false, false);
      }
    }
  }
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name("cuts_library_list");
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  std::weak_ptr<bool> alive = alive_;
  auto offsets = scrollOffsets_;
  keepLibraryScrollOffset(
      *scroll, offsets->offset("cuts-library"), [offsets](double offset) { offsets->remember("cuts-library", offset); },
      [this, alive] { return alive.lock() && !rebuilding_; });
  scroll->add(*list);
  body_->pack_start(*scroll, true, true);
  if (!model.selectedToPresentationDraft().empty()) {
    body_->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
    body_->pack_start(*draftCard(), false, false);
  }
  body_->show_all();
}

Gtk::Widget* CutsLibrary::playMenuButton() {
  const auto& t = texts_->cutsLibrary();
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name("cuts_library_play");
  button->set_focus_on_click(false);
  button->get_style_context()->add_class("suggested-action");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  content->pack_start(*Gtk::make_managed<core::IconLabel>(0xE037, 18), false, false);  // play
  content->pack_start(*Gtk::make_managed<Gtk::Label>(t.play), false, false);
  button->add(*content);
  auto* menu = Gtk::make_managed<Gtk::Popover>(*button);
  menu->set_name("cuts_library_play_menu");
  menu->get_style_context()->add_class("menu");
  auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  struct Entry {
    std::string text, name;
    std::function<void()> act;
  };
  for (const auto& e : std::vector<Entry>{
           {t.playFavorites, "cuts_library_play_favorites",
            [this] {
              PlayFavoriteVideoCuts event;
              event.wholeLibrary = true;
              send(std::move(event));
            }},
           {t.playSelection, "cuts_library_play_selection",
            [this] {
              PlaySelectedVideoCuts event;
              event.wholeLibrary = true;
              send(std::move(event));
            }},
           {t.playAll, "cuts_library_play_all", [this] {
              PlayAllVideoCuts event;
              event.wholeLibrary = true;
              send(std::move(event));
            }}}) {
    auto* entry = menuEntry(e.text, e.name);
    entry->signal_clicked().connect(e.act);
    entries->pack_start(*entry, false, false);
  }
  entries->show_all();
  menu->add(*entries);
  connectHandler(button->signal_clicked(), [menu] { menu->popup(); });
  return button;
}

Gtk::Widget* CutsLibrary::draftCard() {
  const auto& t = texts_->cutsLibrary();
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  card->set_name("cuts_library_draft");
  card->set_margin_start(16);
  card->set_margin_end(16);
  card->set_margin_top(8);
  card->set_margin_bottom(8);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<b>" + Glib::Markup::escape_text(t.sendToPresentation) + "</b><i>" +
                    Glib::Markup::escape_text(" (" + t.draft + ")") + "</i>");
  title->set_xalign(0);
  texts->pack_start(*title, false, false);
  auto* count = oneLine(draftCount(bloc_->state().model.selectedToPresentationDraft().size(), t));
  count->set_name("cuts_library_draft_count");
  texts->pack_start(*count, false, false);
  card->pack_start(*texts, true, true);
  auto* send = iconButton(0xE5C8, "cuts_library_draft_send");  // arrow forward
  connectHandler(send->signal_clicked(), [this] {
    StartPresentation e;
    e.fromDraft = true;
    this->send(std::move(e));
  });
  card->pack_end(*send, false, false);
  return card;
}

Gtk::Widget* CutsLibrary::group(const std::string& key, bool startsExpanded, int indent,
                                std::optional<std::uint32_t> colour, const std::string& title,
                                std::function<void(Gtk::Box&)> fill) {
  auto [at, added] = expanded_.try_emplace(key, startsExpanded);
  std::weak_ptr<bool> alive = alive_;
  auto* fold = Gtk::make_managed<CutsLibraryFold>(clock_, at->second, [this, alive, key](bool open) {
    if (alive.lock()) expanded_[key] = open;
  });
  fold->header().set_name("cuts_library_group");
  auto& row = fold->headerRow();
  row.set_margin_start(indent * kIndentStep);
  row.pack_start(*labelMark(colour.value_or(primaryColour())), false, false);
  row.pack_start(*oneLine(title), true, true);
  connectHandler(fold->header().signal_button_release_event(), [fold](GdkEventButton* e) {
    if (e->button != 1) return false;
    fold->toggle();
    return true;
  });
  fill(fold->rows());
  fold->placeRows();
  return fold;
}

Gtk::Widget* CutsLibrary::delayedTooltip(Gtk::Label& label, const std::string& text) {
  // The name's whole text, once the pointer has rested on it for a second (the toolkit's own delay is shorter).
  auto* area = Gtk::make_managed<Gtk::EventBox>();
  area->set_name("cuts_library_tag_name_area");
  area->set_visible_window(false);
  area->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  area->add(label);
  auto pending = std::make_shared<std::optional<platform::ui::TimeoutId>>();
  auto clock = clock_;
  auto stop = [clock, pending] {
    if (*pending) clock->removeTimeout(**pending);
    pending->reset();
  };
  connectHandler(area->signal_enter_notify_event(), [clock, pending, stop, labelPtr = &label, text](GdkEventCrossing*) {
    stop();
    *pending = clock->addTimeout(kTooltipDelayMs, [pending, labelPtr, text] {
      pending->reset();
      labelPtr->set_tooltip_text(text);
      labelPtr->trigger_tooltip_query();
    });
    return false;
  });
  connectHandler(area->signal_leave_notify_event(), [stop, labelPtr = &label](GdkEventCrossing* e) {
    // Into a child of the area the pointer still rests on the name.
    if (e && e->detail == GDK_NOTIFY_INFERIOR) return false;
    stop();
    labelPtr->set_has_tooltip(false);
    return false;
  });
  // A row rebuilt or folded away takes its pending tooltip with it.
  whenDestroyed(*area, stop);
  return area;
}

Gtk::Widget* CutsLibrary::tagRow(const CutsLibraryNodePtr& node, int level, CutsLibrarySection section,
                                 const PlayerNamesByCut* playerNames, const std::string& parentKey) {
  const auto& t = texts_->cutsLibrary();
  const auto& record = node->data;
  std::string tagId = record.videoCutTag ? record.videoCutTag->id().toString() : std::string("none");
  std::string key = parentKey + "/" + tagId;
  auto [at, added] = expanded_.try_emplace(key, true);
  std::weak_ptr<bool> alive = alive_;
  auto* fold = Gtk::make_managed<CutsLibraryFold>(clock_, at->second, [this, alive, key](bool open) {
    if (alive.lock()) expanded_[key] = open;
  });
  fold->header().set_name("cuts_library_tag_row");
  auto* head = &fold->headerRow();
  head->set_margin_start(level * kIndentStep);
  if (record.videoCutTag) head->pack_start(*labelMark(record.videoCutTag->videoCutTag.colorRGBValue()), false, false);
  std::string name = record.videoCutTag ? record.videoCutTag->videoCutTag.tag.displayName : t.noTag;
  auto* label = oneLine(name);
  label->set_name("cuts_library_tag_name");
  head->pack_start(*delayedTooltip(*label, name), true, true);
  connectHandler(fold->header().signal_button_release_event(), [fold](GdkEventButton* e) {
    if (e->button != 1) return false;
    // A release that the row's "Watch" button took bubbles up here too: it does not fold the row.
    auto* header = GTK_WIDGET(fold->header().gobj());
    for (auto* w = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(e)); w && w != header; w = gtk_widget_get_parent(w)) {
      if (GTK_IS_BUTTON(w)) return false;
    }
    fold->toggle();
    return true;
  });

  // "Watch": the favourites or the selection of this node's own cuts.
  auto* watch = Gtk::make_managed<Gtk::Button>();
  watch->set_name("cuts_library_watch");
  watch->set_focus_on_click(false);
  tonalLibraryButton(*watch);
  auto* watchContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  watchContent->pack_start(*Gtk::make_managed<core::IconLabel>(0xE037, 16), false, false);
  watchContent->pack_start(*Gtk::make_managed<Gtk::Label>(t.watch), false, false);
  watch->add(*watchContent);
  auto* menu = Gtk::make_managed<Gtk::Popover>(*watch);
  menu->get_style_context()->add_class("menu");
  auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  std::optional<VideoCutTagDto> tag;
  if (record.videoCutTag) tag = record.videoCutTag->videoCutTag;
  std::optional<Tsid> firstCut;
  if (!record.data.videoCuts.empty()) firstCut = record.data.videoCuts.front()->videoCut.id;
  auto fillEvent = [tag, section, firstCut](PlayCutsSequentially& e) {
    e.videoCutTag = tag;
    e.wholeLibrary = false;
    e.section = section;
    e.videoCutId = firstCut;
  };
  auto* favorites = menuEntry(t.playFavorites, "cuts_library_watch_favorites");
  connectHandler(favorites->signal_clicked(), [this, fillEvent] {
    PlayFavoriteVideoCuts e;
    fillEvent(e);
    send(std::move(e));
  });
  auto* selection = menuEntry(t.playSelection, "cuts_library_watch_selection");
  connectHandler(selection->signal_clicked(), [this, fillEvent] {
    PlaySelectedVideoCuts e;
    fillEvent(e);
    send(std::move(e));
  });
  entries->pack_start(*favorites, false, false);
  entries->pack_start(*selection, false, false);
  entries->show_all();
  menu->add(*entries);
  connectHandler(watch->signal_clicked(), [menu] { menu->popup(); });
  head->pack_end(*watch, false, false);

  auto& box = fold->rows();
  for (std::size_t i = 0; i < record.data.videoCuts.size(); ++i) {
    std::optional<std::string> player;
    if (playerNames) {
      if (const auto* found = playerNames->find(record.data.videoCuts[i]->videoCut.id)) player = *found;
    }
    box.pack_start(*cutRow(record.data.videoCut(i), level, section, player), false, false);
  }
  for (const auto& child : node->children) {
    if (child->data.data.hasVideoCuts()) box.pack_start(*tagRow(child, level + 1, section, playerNames, key), false, false);
  }
  fold->placeRows();
  return fold;
}

Gtk::Widget* CutsLibrary::cutRow(const PlayableVideoCutPtr& cut, int level, CutsLibrarySection section,
                                 std::optional<std::string> playerName) {
  const auto& t = texts_->cutsLibrary();
  auto current = std::dynamic_pointer_cast<const PlayableVideoCut>(bloc_->state().model.currentVideo());
  bool playing = current && current->videoCut.id == cut->videoCut.id;
  auto* rowBox = Gtk::make_managed<Gtk::EventBox>();
  rowBox->set_name("cuts_library_cut_" + cut->videoCut.id.toString());
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_margin_start(level * kIndentStep);
  auto* box = Gtk::make_managed<Gtk::CheckButton>();
  box->set_name("cuts_library_cut_selected");
  box->set_focus_on_click(false);
  box->set_active(cut->selected);
  connectHandler(box->signal_toggled(), [this, cut, box] {
    UpdateSelectedVideoCutState e;
    e.videoCut = cut;
    e.selected = box->get_active();
    send(std::move(e));
  });
  row->pack_start(*box, false, false);
  auto* icon = Gtk::make_managed<core::IconLabel>(0xE1C4, 20, core::Color(playing ? primaryColour() : mutedColour()));  // play circle
  icon->set_name(playing ? "cuts_library_cut_playing" : "cuts_library_cut_idle");
  row->pack_start(*icon, false, false);
  auto display = cutDisplayName(cut->videoCut.name, playerName);
  auto* name = oneLine(display);
  name->set_name("cuts_library_cut_name");
  name->set_tooltip_text(display);
  row->pack_start(*name, true, true);
  auto* annotate = Gtk::make_managed<Gtk::Button>(t.annotate);
  annotate->set_name("cuts_library_cut_annotate");
  annotate->set_relief(Gtk::RELIEF_NONE);
  annotate->set_focus_on_click(false);
  connectHandler(annotate->signal_clicked(), [this, cut] {
    AnnotateVideoCut e;
    e.videoCut = cut;
    e.videoCutId = cut->videoCut.id;
    send(std::move(e));
  });
  row->pack_start(*annotate, false, false);
  bool favourite = cut->videoCut.favorite;
  // The outlined font draws every star hollow: a favourite's star is the filled one.
  auto* star = iconButton(favourite ? 0xE838 : 0xE83A, "cuts_library_cut_star",
                          core::Color(favourite ? primaryColour() : mutedColour()), favourite);
  connectHandler(star->signal_clicked(), [this, cut] {
    ToggleVideoCutFavorite e;
    e.videoCut = cut;
    send(std::move(e));
  });
  row->pack_start(*star, false, false);
  auto* more = iconButton(0xE5D4, "cuts_library_cut_options");  // more vertical
  connectHandler(more->signal_clicked(), [this, more, cut] { openOptions(*more, cut); });
  row->pack_start(*more, false, false);
  // Annotating, the favourite mark and the options (rename, edit, tag, save, delete) change the project.
  if (bloc_->readOnly()) {
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{annotate, star, more}) {
      w->set_no_show_all(true);
      w->hide();
    }
  }
  rowBox->add(*row);
  connectHandler(rowBox->signal_button_release_event(), [this, cut, section, rowBox](GdkEventButton* e) {
    if (e->button != 1) return false;
    // A release that one of the row's own controls took (its check box, Annotate, the star, the options) bubbles up
    // here too: only a release on the row itself plays the cut.
    if (gtk_get_event_widget(reinterpret_cast<GdkEvent*>(e)) != GTK_WIDGET(rowBox->gobj())) return false;
    PlayVideoCut play;
    play.videoCut = cut;
    play.videoCutId = cut->videoCut.id;
    play.section = section;
    send(std::move(play));
    return true;
  });
  return rowBox;
}

void CutsLibrary::openOptions(Gtk::Widget& anchor, const PlayableVideoCutPtr& cut) {
  const auto& t = texts_->cutsLibrary();
  const auto& model = bloc_->state().model;
  Tsid cutId = cut->videoCut.id;
  // The menu opened before for this row goes (with its tag menu) while the row still holds it.
  if (auto earlier = optionsMenus_.find(cutId); earlier != optionsMenus_.end()) {
    auto* old = earlier->second;
    optionsMenus_.erase(earlier);
    if (auto tag = tagMenus_.find(cutId); tag != tagMenus_.end()) {
      tag->second->closeMenu();
      tagMenus_.erase(tag);
    }
    delete old;
  }
  auto* menu = Gtk::make_managed<Gtk::Popover>(anchor);
  menu->set_name("cuts_library_options");
  menu->get_style_context()->add_class("menu");
  auto* raw = menu;
  auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // Dialogs open first, then the menu closes: they stay on screen.
  auto* editName = menuEntry(t.editName, "cuts_library_edit_name");
  connectHandler(editName->signal_clicked(), [this, raw, cut] {
    rename(cut);
    raw->popdown();
  });
  auto* editCut = menuEntryWithPicture(t.editCut, "cuts_library_edit_cut",
                                       "assets/packages/match_analysis/assets/icons/edit_video_cut_icon.svg");
  connectHandler(editCut->signal_clicked(), [this, raw, cut] {
    StartEditingVideoCut e;
    e.videoCut = cut;
    send(std::move(e));
    raw->popdown();
  });
  auto* associate = Gtk::make_managed<Gtk::Button>();
  associate->set_name("cuts_library_associate_tag");
  associate->set_relief(Gtk::RELIEF_NONE);
  auto* associateRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  associateRow->pack_start(*oneLine(t.associateTag), true, true);
  associateRow->pack_end(*Gtk::make_managed<core::IconLabel>(0xE5CC, 18), false, false);
  associate->add(*associateRow);
  associate->set_sensitive(model.hierarchy().has_value());
  std::vector<VideoCutTagHierarchyDto> hierarchies;
  if (model.hierarchy()) hierarchies = model.hierarchy()->videoCutTagHierarchies;
  auto* tagMenu = Gtk::make_managed<ControlledTagMenu>(
      hierarchies,
      [this, cutId](const VideoCutTagDto& tag) {
        AssociateVideoCutToVideoCutTag e;
        e.videoCutTagId = tag.id;
        e.videoCutId = cutId;
        send(std::move(e));
      },
      *associate);
  tagMenu->set_position(Gtk::POS_RIGHT);
  // The button and its menu go together, so the click never reaches a menu that is gone.
  connectHandler(associate->signal_clicked(), [tagMenu] { tagMenu->openFromController(); });
  tagMenus_[cutId] = tagMenu;
  std::weak_ptr<bool> alive = alive_;
  whenDestroyed(*tagMenu, [this, alive, cutId, tagMenu] {
    if (!alive.lock()) return;
    if (auto found = tagMenus_.find(cutId); found != tagMenus_.end() && found->second == tagMenu) tagMenus_.erase(found);
  });
  entries->pack_start(*editName, false, false);
  entries->pack_start(*editCut, false, false);
  entries->pack_start(*associate, false, false);
  if (cut->videoCut.videoCutTagId) {
    auto* disassociate = menuEntry(t.disassociateTag, "cuts_library_disassociate_tag");
    connectHandler(disassociate->signal_clicked(), [this, cutId] {
      AssociateVideoCutToVideoCutTag e;
      e.videoCutId = cutId;
      send(std::move(e));
    });
    entries->pack_start(*disassociate, false, false);
  }
  auto* save = menuEntry(t.save, "cuts_library_save");
  connectHandler(save->signal_clicked(), [this, raw, cutId] {
    auto projectId = bloc_->state().model.project().id;
    presentationSaveFromVideoCut(*this, bloc_->service(), projectId, cutId).ignore();
    raw->popdown();
  });
  auto* remove = menuEntry(t.remove, "cuts_library_delete");
  connectHandler(remove->signal_clicked(), [this, raw, cut] {
    confirmDelete(cut);
    raw->popdown();
  });
  entries->pack_start(*save, false, false);
  entries->pack_start(*remove, false, false);
  entries->show_all();
  menu->add(*entries);
  optionsMenus_[cutId] = raw;
  whenDestroyed(*raw, [this, alive, cutId, raw] {
    if (!alive.lock()) return;
    if (auto found = optionsMenus_.find(cutId); found != optionsMenus_.end() && found->second == raw) {
      optionsMenus_.erase(found);
    }
  });
  raw->popup();
}

void CutsLibrary::rename(const PlayableVideoCutPtr& cut) {
  const auto& t = texts_->cutsLibrary();
  auto text = std::make_shared<core::TextController>(cut->videoCut.name);
  core::GenericInputDialogOptions options;
  options.title = t.editName;
  options.confirmLabel = t.save;
  options.cancelLabel = texts_->cancel();
  auto texts = texts_;
  options.fields.push_back(
      {"", 255, text, [texts](const std::string& value) { return cutNameValidator(value, texts->cutsLibrary()); }});
  std::weak_ptr<MAProjectManagementBloc> weak = bloc_;
  // The name goes as typed: surrounding spaces are kept.
  options.onConfirm = [weak, text, cut] {
    EditVideoCutName e;
    e.name = text->text();
    e.videoCut = cut;
    if (auto b = weak.lock()) b->send(std::move(e));
  };
  core::GenericInputDialog::show(*this, std::move(options)).ignore();
}

void CutsLibrary::confirmDelete(const PlayableVideoCutPtr& cut) {
  const auto& t = texts_->cutsLibrary();
  core::ConfirmDialogOptions options;
  options.title = t.deleteCut;
  options.cancelLabel = texts_->cancel();
  options.confirmLabel = texts_->confirm();
  options.message = deleteCutsQuestion({cut->videoCut.name}, t);
  options.cancelButtonKey = "cuts_library_delete_cancel";
  options.confirmButtonKey = "cuts_library_delete_confirm";
  std::weak_ptr<MAProjectManagementBloc> weak = bloc_;
  core::showConfirmDialog(*this, std::move(options)).onComplete([weak, cut](const Future<std::optional<bool>>& done) {
    if (done.hasError() || done.result() != std::optional<bool>(true)) return;
    DeleteVideoCut e;
    e.videoCut = cut;
    if (auto b = weak.lock()) b->send(std::move(e));
  });
}

void CutsLibrary::deleteDraftCuts() {
  const auto& draft = bloc_->state().model.selectedToPresentationDraft();
  if (draft.empty()) return;
  std::vector<PlayableVideoCutPtr> cuts = draft.values();
  std::vector<std::string> names;
  for (const auto& c : cuts) names.push_back(c->videoCut.name);
  const auto& t = texts_->cutsLibrary();
  core::ConfirmDialogOptions options;
  options.title = t.deleteCut;
  options.cancelLabel = texts_->cancel();
  options.confirmLabel = texts_->confirm();
  options.message = deleteCutsQuestion(names, t);
  options.cancelButtonKey = "cuts_library_delete_cancel";
  options.confirmButtonKey = "cuts_library_delete_confirm";
  std::weak_ptr<MAProjectManagementBloc> weak = bloc_;
  core::showConfirmDialog(*this, std::move(options)).onComplete([weak, cuts](const Future<std::optional<bool>>& done) {
    if (done.hasError() || done.result() != std::optional<bool>(true)) return;
    auto b = weak.lock();
    if (!b) return;
    for (const auto& c : cuts) {
      DeleteVideoCut e;
      e.videoCut = c;
      b->send(std::move(e));
    }
  });
}

}  // namespace veltra::match_analysis
