#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/match_analysis/project_management/videos_library_view.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/services/keyboard_shortcuts.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/assets_manager/views/asset_pictures.h"
#include "veltra/match_analysis/localizations.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"
#include "library_scroll.h"

namespace veltra::match_analysis {

namespace {

// The roles of the dark theme the workspace lies in, as the names take them: fixed light-theme values drew the
// selected frame, the play icons and the progress in a blue of their own on it.
std::uint32_t libraryPrimary() { return core::altTheme().colorScheme.primary.value; }
std::uint32_t libraryOutline() { return core::altTheme().colorScheme.outline.value; }
std::uint32_t librarySecondaryContainer() { return core::altTheme().colorScheme.secondaryContainer.value; }

void librarySetSource(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t argb) {
  cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                      ((argb >> 24) & 0xFF) / 255.0);
}

Gtk::Button* libraryFlatButton(const std::string& name) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(name);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_focus_on_click(false);
  return b;
}

Gtk::Widget* libraryCentredMessage(const std::string& name, std::uint32_t glyph, const std::string& headline,
                                   const std::string& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  box->set_name(name);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_margin_start(24);
  box->set_margin_end(24);
  box->pack_start(*Gtk::make_managed<core::IconLabel>(glyph, 64, core::Color(libraryOutline())), false, false);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_markup("<span size='large'><b>" + Glib::Markup::escape_text(headline) + "</b></span>");
  box->pack_start(*title, false, false);
  auto* body = Gtk::make_managed<Gtk::Label>(text);
  body->set_justify(Gtk::JUSTIFY_CENTER);
  body->set_line_wrap(true);
  body->set_max_width_chars(30);
  box->pack_start(*body, false, false);
  return box;
}

}  // namespace

VideosLibrary::VideosLibrary(std::shared_ptr<MAProjectManagementBloc> bloc,
                             std::shared_ptr<VideosLibraryController> controller,
                             std::shared_ptr<core::EventBroker> broker, std::function<void()> onCollapse,
                             VideosChooser choose, std::shared_ptr<assets_manager::AssetsManagerServicePrivate> assets)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      bloc_(std::move(bloc)),
      controller_(std::move(controller)),
      searchText_(controller_->search()),
      texts_(bloc_->texts()),
      onCollapse_(std::move(onCollapse)),
      choose_(std::move(choose)),
      assets_(std::move(assets)) {
  set_name("videos_library");
  const auto& t = texts_->videosLibrary();
  std::weak_ptr<bool> alive = alive_;

  // The panel header: the title and the collapse button.
  auto* collapse = libraryFlatButton("workspace_panel_collapse");
  collapse->set_tooltip_text(texts_->workspaceScreen().collapseList);
  collapse->add(*Gtk::make_managed<core::IconLabel>(0xE5CB, 20));  // chevron left
  connectHandler(collapse->signal_clicked(), [this] {
    if (onCollapse_) onCollapse_();
  });
  pack_start(*makeWorkspacePanelHeader(t.title, "videos_library_header", {collapse}), false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);

  // "Add videos" and the view-mode switch.
  toolbar_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  toolbar_->set_border_width(8);
  auto* add = libraryFlatButton("videos_library_add");
  auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  // In the dark theme's colours: left to the flat button, they took the toolkit's dark text colour.
  const auto addColour = core::altTheme().colorScheme.onSurfaceVariantOrOnSurface();
  auto* addLabel = Gtk::make_managed<Gtk::Label>();
  addLabel->set_markup("<span foreground='" + core::cssHex(addColour.value) + "'>" +
                       Glib::Markup::escape_text(t.addVideos) + "</span>");
  addRow->pack_start(*addLabel, false, false);
  addRow->pack_start(*Gtk::make_managed<core::IconLabel>(core::icons::add, 18, addColour), false, false);
  add->add(*addRow);
  connectHandler(add->signal_clicked(), [this] { addVideos(); });
  toolbar_->pack_start(*add, false, false);
  // Not offered where the user may only view the project.
  if (bloc_->readOnly()) {
    add->set_no_show_all(true);
    add->hide();
  }
  auto* modes = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  modes->set_name("videos_library_modes");
  modes->get_style_context()->add_class("linked");
  auto modeButton = [&](VideosLibraryViewMode mode, std::uint32_t glyph, const std::string& name) {
    auto* b = Gtk::make_managed<Gtk::ToggleButton>();
    b->set_name(name);
    b->set_focus_on_click(false);
    b->set_tooltip_text(tooltipOf(mode, *texts_));
    b->add(*Gtk::make_managed<core::IconLabel>(glyph, 18));
    b->set_active(controller_->viewMode() == mode);
    connectHandler(b->signal_toggled(), [this, b, mode] {
      // Exactly the controller's mode is pressed; pressing the other one switches.
      bool wanted = controller_->viewMode() == mode;
      if (b->get_active() == wanted) return;
      if (!b->get_active()) {
        b->set_active(true);
        return;
      }
      controller_->setViewMode(mode);
      (mode == VideosLibraryViewMode::list ? gridMode_ : listMode_)->set_active(false);
      rebuild();
    });
    modes->pack_start(*b, false, false);
    return b;
  };
  listMode_ = modeButton(VideosLibraryViewMode::list, 0xE896, "videos_library_list_mode");  // list
  gridMode_ = modeButton(VideosLibraryViewMode::grid, 0xE9B0, "videos_library_grid_mode");  // grid view
  // Shown only while the project has videos.
  modes->show_all();
  modes->set_no_show_all(true);
  toolbar_->pack_end(*modes, false, false);
  pack_start(*toolbar_, false, false);

  // The search over the names, kept in the controller.
  search_ = Gtk::make_managed<Gtk::Entry>();
  search_->set_name("videos_library_search");
  search_->set_placeholder_text(t.search);
  search_->set_icon_from_icon_name("edit-find-symbolic");
  search_->set_margin_start(8);
  search_->set_margin_end(8);
  search_->set_margin_bottom(8);
  search_->set_no_show_all(true);
  core::bindEntry(*search_, searchText_);
  searchListener_ = searchText_->addListener([this, alive] {
    if (alive.lock()) rebuild();
  });
  pack_start(*search_, false, false);

  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  pack_start(*content_, true, true);

  keys_.listenToKeyboardEvents(broker, *this, [this, alive](std::type_index intent) {
    if (!alive.lock() || intent != std::type_index(typeid(core::DeleteSelectionIntent))) return;
    // The delete key takes the video on the stage; nothing for a cut.
    const auto& state = bloc_->state();
    auto current = state.isVideoPlaying() ? state.model.currentVideo() : nullptr;
    if (auto file = std::dynamic_pointer_cast<const PlayableVideoFile>(current)) confirmDelete(file);
  });
  // Taken off the screen, the window's popovers go with it: the menu goes first.
  connectHandler(signal_unmap(), [this] { options_.reset(); });
  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState) {
    if (alive.lock()) onState();
  });
  onState();
}

VideosLibrary::~VideosLibrary() {
  *alive_ = false;
  ending_ = true;
  options_.reset();
  searchText_->removeListener(searchListener_);
  keys_.disposeKeyboardEvents();
  states_.cancel().ignore();
}

Gtk::Widget* VideosLibrary::progressOf(Tsid videoFileId) const {
  auto found = rings_.find(videoFileId);
  return found == rings_.end() ? nullptr : found->second.first;
}

bool VideosLibrary::isSelected(const PlayableVideoFilePtr& video) const {
  auto file = std::dynamic_pointer_cast<const PlayableVideoFile>(shown_ ? shown_->selected : nullptr);
  return file && file->videoFile == video->videoFile;
}

void VideosLibrary::onState() {
  const auto& state = bloc_->state();
  Shown now{state.isVideoPlaying() ? state.model.currentVideo() : nullptr, state.model.videosFiles().values(),
            state.model.downloadProgressByVideoFileId()};
  if (shown_) {
    bool same = shown_->selected == now.selected && shown_->videos == now.videos;
    auto keys = [](const std::map<Tsid, double>& m) {
      std::vector<Tsid> ids;
      for (const auto& [id, p] : m) ids.push_back(id);
      return ids;
    };
    if (same && keys(shown_->downloads) == keys(now.downloads)) {
      // Only the fractions moved: the rings redraw, the rest (a name being typed) stays.
      for (const auto& [id, fraction] : now.downloads) {
        auto ring = rings_.find(id);
        if (ring != rings_.end() && *ring->second.second != fraction) {
          *ring->second.second = fraction;
          ring->second.first->queue_draw();
        }
      }
      shown_ = std::move(now);
      return;
    }
  }
  shown_ = std::move(now);
  if (edited_) {
    bool stillThere = false;
    for (const auto& v : shown_->videos) stillThere = stillThere || v->videoFile.id == *edited_;
    if (!stillThere) edited_.reset();
  }
  rebuild();
}

void VideosLibrary::rebuild() {
  if (!shown_) return;
  const auto& t = texts_->videosLibrary();
  ending_ = true;
  // The menu goes before the button it points at.
  if (options_) {
    options_->hide();
    options_.reset();
  }
  nameField_ = nullptr;
  nameError_ = nullptr;
  rings_.clear();
  for (auto* child : content_->get_children()) delete child;
  ending_ = false;
  bool any = !shown_->videos.empty();
  listMode_->get_parent()->set_visible(any);
  search_->set_visible(any);
  auto videos = filterVideos(shown_->videos, searchText_->text());
  Gtk::Widget* body = nullptr;
  if (videos.empty() && searchText_->text().empty()) {
    body = libraryCentredMessage("videos_library_no_videos", 0xE04A, t.title, t.noVideosText);  // video library
  } else if (videos.empty()) {
    body = libraryCentredMessage("videos_library_no_results", 0xE8B6, t.noResults, t.noResultsText);  // search
  } else if (controller_->viewMode() == VideosLibraryViewMode::grid) {
    body = grid(videos);
  } else {
    body = table(videos);
  }
  content_->pack_start(*body, true, true);
  content_->show_all();
  if (nameField_) {
    // The field takes the focus once drawn, the caret at the end.
    std::weak_ptr<bool> alive = alive_;
    auto* field = nameField_;
    onIdleOnce([this, alive, field] {
      if (!alive.lock() || field != nameField_) return;
      field->grab_focus();
      field->set_position(-1);
    });
  }
}

Gtk::Widget* VideosLibrary::tappable(Gtk::Widget* content, const PlayableVideoFilePtr& video, bool selected) {
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_name("videos_library_" + video->videoFile.id.toString());
  box->add(*content);
  if (selected) {
    box->get_style_context()->add_class("selected");
    core::addWidgetCss(*content, "box { background-color: " +
                                     core::cssColor(core::withOpacityExt(core::altTheme().colorScheme.primary, 0.16)) +
                                     "; }");
  }
  box->add_events(Gdk::BUTTON_PRESS_MASK);
  std::weak_ptr<bool> alive = alive_;
  connectHandler(box->signal_button_press_event(), [this, alive, video](GdkEventButton* e) {
    if (!alive.lock() || e->button != 1 || e->type != GDK_BUTTON_PRESS) return false;
    if (edited_ && *edited_ == video->videoFile.id) return false;
    play(video);
    return true;
  });
  return box;
}

void VideosLibrary::keepScrollOffset(Gtk::ScrolledWindow& scroll, const std::string& key) {
  std::weak_ptr<bool> alive = alive_;
  auto offsets = controller_->scrollOffsets();
  keepLibraryScrollOffset(
      scroll, offsets->offset(key), [offsets, key](double offset) { offsets->remember(key, offset); },
      [this, alive] { return alive.lock() && !ending_; });
}

Gtk::Widget* VideosLibrary::grid(const std::vector<PlayableVideoFilePtr>& videos) {
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name("videos_library_grid");
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  keepScrollOffset(*scroll, "videos-library-grid");
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (const auto& v : videos) {
    list->pack_start(*card(v), false, false);
    list->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  }
  scroll->add(*list);
  return scroll;
}

Gtk::Widget* VideosLibrary::card(const PlayableVideoFilePtr& video) {
  bool selected = isSelected(video);
  const auto& file = video->videoFile;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_border_width(8);
  // The picture, 160 by 106: the asset's, or the progress box while the file is fetched.
  auto progress = shown_->downloads.find(file.id);
  Gtk::Widget* picture = nullptr;
  if (progress == shown_->downloads.end() && assets_ && file.assetData.coordinateId) {
    // A tap on the picture goes on to the card, which plays the video.
    picture = Gtk::make_managed<assets_manager::AssetRepresentationView>(file.assetData, assets_, selected,
                                                                         std::function<void()>{}, 160, 106,
                                                                         core::altTheme().colorScheme);
  } else {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    box->set_name(progress == shown_->downloads.end() ? "videos_library_picture" : "videos_library_downloading");
    core::addWidgetCss(*box, "box { border-radius: 8px; border: " +
                                 std::string(selected ? "2px solid " + core::cssHex(libraryPrimary())
                                                      : "1px solid " + core::cssHex(libraryOutline())) +
                                 "; }");
    auto* overlayColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* symbol = Gtk::make_managed<core::IconLabel>(0xE04B, 48, core::Color(libraryOutline()));  // videocam
    overlayColumn->pack_start(*symbol, true, true);
    if (progress != shown_->downloads.end()) {
      auto* r = ring(file.id, progress->second);
      r->set_halign(Gtk::ALIGN_START);
      r->set_margin_start(6);
      r->set_margin_bottom(6);
      overlayColumn->pack_end(*r, false, false);
    }
    box->pack_start(*overlayColumn, true, true);
    picture = box;
  }
  picture->set_size_request(160, 106);
  picture->set_valign(Gtk::ALIGN_START);
  row->pack_start(*picture, false, false);

  auto* details = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  details->pack_start(*nameOf(video, true), false, false);
  auto* date = Gtk::make_managed<Gtk::Label>(longImportDate(file, texts_->localeName()));
  date->set_xalign(0);
  details->pack_start(*date, false, false);
  if (file.assetData.durationMicros) {
    auto* duration = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    duration->set_name("videos_library_duration");
    duration->pack_start(*Gtk::make_managed<core::IconLabel>(0xE8B5, 14), false, false);  // schedule
    duration->pack_start(
        *Gtk::make_managed<Gtk::Label>(toMmss(std::chrono::microseconds(*file.assetData.durationMicros))), false,
        false);
    details->pack_start(*duration, false, false);
  }
  auto* icon = Gtk::make_managed<core::IconLabel>(0xE037, 30,
                                                  core::Color(selected ? libraryPrimary() : librarySecondaryContainer()));
  icon->set_halign(Gtk::ALIGN_START);
  details->pack_start(*icon, false, false);
  row->pack_start(*details, true, true);
  auto* options = optionsButton(video);
  options->set_valign(Gtk::ALIGN_START);
  row->pack_end(*options, false, false);
  return tappable(row, video, selected);
}

Gtk::Widget* VideosLibrary::table(const std::vector<PlayableVideoFilePtr>& videos) {
  const auto& t = texts_->videosLibrary();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_name("videos_library_table");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->set_border_width(8);
  auto* name = Gtk::make_managed<Gtk::Label>();
  name->set_markup("<b>" + Glib::Markup::escape_text(t.name) + "</b>");
  name->set_xalign(0);
  header->pack_start(*name, true, true);
  auto* date = Gtk::make_managed<Gtk::Label>();
  date->set_markup("<b>" + Glib::Markup::escape_text(t.date) + "</b>");
  date->set_xalign(0);
  date->set_size_request(96, -1);
  header->pack_start(*date, false, false);
  auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  slot->set_size_request(32, -1);
  header->pack_start(*slot, false, false);
  column->pack_start(*header, false, false);
  column->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name("videos_library_list");
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  keepScrollOffset(*scroll, "videos-library-list");
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (const auto& v : videos) {
    rows->pack_start(*row(v), false, false);
    rows->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  }
  scroll->add(*rows);
  column->pack_start(*scroll, true, true);
  return column;
}

Gtk::Widget* VideosLibrary::row(const PlayableVideoFilePtr& video) {
  bool selected = isSelected(video);
  const auto& file = video->videoFile;
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->set_border_width(6);
  line->pack_start(*Gtk::make_managed<core::IconLabel>(
                       0xE037, 30, core::Color(selected ? libraryPrimary() : librarySecondaryContainer())),
                   false, false);
  line->pack_start(*nameOf(video, false), true, true);
  auto* date = Gtk::make_managed<Gtk::Label>(shortImportDate(file, texts_->localeName()));
  date->set_xalign(0);
  date->set_size_request(96, -1);
  date->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*date, false, false);
  auto* slot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  slot->set_size_request(32, -1);
  auto progress = shown_->downloads.find(file.id);
  Gtk::Widget* end = progress == shown_->downloads.end() ? optionsButton(video) : ring(file.id, progress->second);
  end->set_halign(Gtk::ALIGN_CENTER);
  end->set_valign(Gtk::ALIGN_CENTER);
  slot->pack_start(*end, true, true);
  line->pack_start(*slot, false, false);
  return tappable(line, video, selected);
}

Gtk::Widget* VideosLibrary::nameOf(const PlayableVideoFilePtr& video, bool inCard) {
  if (!edited_ || *edited_ != video->videoFile.id) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_name("videos_library_name");
    // The primary colour of the dark theme the workspace lies in: the light scheme's blue is unreadable there.
    label->set_markup("<span foreground='" + core::cssHex(core::altTheme().colorScheme.primary.value) + "'>" +
                      Glib::Markup::escape_text(video->name()) + "</span>");
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_tooltip_text(video->name());
    label->set_valign(Gtk::ALIGN_CENTER);
    return label;
  }
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_name("videos_library_name_field");
  field->set_max_length(255);
  field->set_text(editedText_);
  if (inCard) field->set_size_request(-1, 32);
  std::weak_ptr<bool> alive = alive_;
  connectHandler(field->signal_changed(), [this, alive, field] {
    if (!alive.lock() || ending_) return;
    editedText_ = field->get_text();
  });
  connectHandler(field->signal_activate(), [this, alive] {
    if (alive.lock()) submitName(false);
  });
  // Leaving the field submits (or cancels a refused name), once the focus has settled: not for this library's own
  // options menu, from which another video's editing may start.
  connectHandler(field->signal_focus_out_event(), [this, alive, field](GdkEventFocus*) {
    onIdleOnce([this, alive, field] {
      if (!alive.lock() || ending_ || field != nameField_ || field->has_focus()) return;
      // The menu is open (its focus may not have settled yet): the choice made there decides; closed without
      // one, it gives the focus back to the field.
      if (options_ && options_->get_visible()) return;
      auto* window = dynamic_cast<Gtk::Window*>(field->get_toplevel());
      Gtk::Widget* focus = window ? window->get_focus() : nullptr;
      for (Gtk::Widget* w = focus; w; w = w->get_parent()) {
        if (options_ && w == options_.get()) return;
      }
      submitName(true);
    });
    return false;
  });
  column->pack_start(*field, false, false);
  nameField_ = field;
  // A table row shows the message under the field; a card only marks the field.
  if (!inCard) {
    nameError_ = Gtk::make_managed<Gtk::Label>();
    nameError_->set_name("videos_library_name_error");
    nameError_->set_xalign(0);
    nameError_->set_no_show_all(true);
    column->pack_start(*nameError_, false, false);
  }
  return column;
}

Gtk::Widget* VideosLibrary::optionsButton(const PlayableVideoFilePtr& video) {
  // Renaming, sending to the cuts and deleting change the project: nothing to offer a viewer.
  if (bloc_->readOnly()) return Gtk::make_managed<Gtk::Box>();
  const auto& t = texts_->videosLibrary();
  auto* button = libraryFlatButton("videos_library_options");
  button->get_style_context()->add_class("circular");
  button->add(*Gtk::make_managed<core::IconLabel>(0xE5D4, 20));  // more vert
  std::weak_ptr<bool> alive = alive_;
  connectHandler(button->signal_clicked(), [this, alive, button, video, t] {
    if (!alive.lock()) return;
    if (options_) options_->hide();
    // Made bare and then pointed at the button: made pointing at it, the button's hold took the reference we
    // release.
    options_ = std::make_unique<Gtk::Popover>();
    options_->set_relative_to(*button);
    options_->set_name("videos_library_options_menu");
    options_->get_style_context()->add_class("menu");
    auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto entry = [&](const std::string& text, const std::string& name, std::function<void()> action) {
      auto* b = Gtk::make_managed<Gtk::Button>();
      b->set_name(name);
      b->set_relief(Gtk::RELIEF_NONE);
      auto* label = Gtk::make_managed<Gtk::Label>(text);
      label->set_xalign(0);
      b->add(*label);
      // The menu closes first, then the entry acts.
      connectHandler(b->signal_clicked(), [this, alive, action] {
        if (!alive.lock()) return;
        options_->popdown();
        std::weak_ptr<bool> still = alive;
        onIdleOnce([still, action] {
          if (still.lock()) action();
        });
      });
      entries->pack_start(*b, false, false);
    };
    entry(t.editName, "videos_library_edit_name", [this, video] { startNameEditing(video); });
    entry(t.sendToCuts, "videos_library_send_to_cuts", [this, video] {
      SendVideoToCutLibrary e;
      e.videoFile = video;
      bloc_->send(std::move(e));
    });
    entry(t.remove, "videos_library_delete", [this, video] { confirmDelete(video); });
    entries->show_all();
    options_->add(*entries);
    options_->popup();
  });
  return button;
}

Gtk::Widget* VideosLibrary::ring(Tsid videoFileId, double progress) {
  auto fraction = std::make_shared<double>(progress);
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_name("videos_library_progress");
  area->set_size_request(18, 18);
  connectHandler(area->signal_draw(), [area, fraction](const Cairo::RefPtr<Cairo::Context>& cr) {
    double w = area->get_allocated_width(), h = area->get_allocated_height();
    double r = std::min(w, h) / 2 - 1;
    cr->set_line_width(2);
    librarySetSource(cr, librarySecondaryContainer());
    cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
    cr->stroke();
    librarySetSource(cr, libraryPrimary());
    double f = std::clamp(*fraction, 0.0, 1.0);
    cr->arc(w / 2, h / 2, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * f);
    cr->stroke();
    return true;
  });
  rings_[videoFileId] = {area, fraction};
  return area;
}

void VideosLibrary::play(const PlayableVideoFilePtr& video) {
  PlayVideoFile e;
  e.videoFile = video;
  e.videoFileId = video->videoFile.id;
  bloc_->send(std::move(e));
}

void VideosLibrary::startNameEditing(const PlayableVideoFilePtr& video) {
  // Another video's editing ends unsaved.
  edited_ = video->videoFile.id;
  editedText_ = video->name();
  rebuild();
}

void VideosLibrary::submitName(bool fromFocusLoss) {
  if (!edited_ || !nameField_) return;
  std::string name = nameField_->get_text();
  if (!isValidVideoName(name)) {
    if (fromFocusLoss) {
      endNameEditing();
      return;
    }
    // Enter on a refused name: it stays, with its message (a card only marks the field).
    nameField_->get_style_context()->add_class("error");
    if (nameError_) {
      nameError_->set_markup("<span foreground='#BA1A1A'>" +
                             Glib::Markup::escape_text(texts_->videosLibrary().invalidName) + "</span>");
      nameError_->show();
    }
    return;
  }
  if (!name.empty()) {
    for (const auto& v : shown_->videos) {
      if (v->videoFile.id != *edited_) continue;
      EditVideoFileName e;
      e.name = name;
      e.videoFile = v;
      bloc_->send(std::move(e));
    }
  }
  endNameEditing();
}

void VideosLibrary::endNameEditing() {
  edited_.reset();
  editedText_.clear();
  // Not inside the field's own signal: the field goes with the rebuild.
  std::weak_ptr<bool> alive = alive_;
  ending_ = true;
  onIdleOnce([this, alive] {
    if (alive.lock()) rebuild();
  });
}

void VideosLibrary::confirmDelete(const PlayableVideoFilePtr& video) {
  const auto& t = texts_->videosLibrary();
  core::ConfirmDialogOptions options;
  options.title = t.deleteTitle;
  options.cancelLabel = texts_->cancel();
  options.confirmLabel = texts_->confirm();
  options.message = texts_->deleteVideoQuestion(video->name());
  options.cancelButtonKey = "videos_library_delete_cancel";
  options.confirmButtonKey = "videos_library_delete_confirm";
  std::weak_ptr<MAProjectManagementBloc> weak = bloc_;
  core::showConfirmDialog(*this, std::move(options)).onComplete([weak, video](const Future<std::optional<bool>>& done) {
    if (done.hasError() || done.result() != std::optional<bool>(true)) return;
    DeleteVideoFile e;
    e.videoFile = video;
    if (auto b = weak.lock()) b->send(std::move(e));
  });
}

void VideosLibrary::addVideos() {
  if (!choose_) return;
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<MAProjectManagementBloc> weak = bloc_;
  choose_(videosArtifactIds(bloc_->state().model))
      .onComplete([alive, weak](const Future<std::optional<std::vector<AssetDto>>>& chosen) {
        // Sent while the library is shown, also for an empty choice; a cancelled chooser sends nothing.
        if (!alive.lock() || chosen.hasError() || !chosen.result()) return;
        AddVideoFiles e;
        e.assets = *chosen.result();
        if (auto b = weak.lock()) b->send(std::move(e));
      });
}

}  // namespace veltra::match_analysis
