#pragma once
// The timeline's side column: group and remove the selection, the settings menu (view mode, zoom, removing what
// lies outside the cut), fitting the view to the cut, and the rows pager at the bottom.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_interaction.h"
#include "annotate_video_cut/widgets/annotations_timeline/timeline_theme.h"

namespace veltra::match_analysis::annotate {

enum class TimelineViewModeChoice { all, selectedAnnotations };

class TimelineSettingsView : public Gtk::Box {
 public:
  struct Callbacks {
    std::function<void()> group;
    std::function<void()> removeSelected;
    std::function<void()> removeOutsideCut;
    std::function<void()> fitCut;
    std::function<void(TimelineViewModeChoice)> viewMode;
    std::function<void(double)> zoom;
  };

  TimelineSettingsView(TimelineTheme theme, bool portuguese, double zoom, Callbacks callbacks);

  void setSelection(bool canGroup, bool hasSelection, bool hasAnnotationSelected);
  void setViewMode(TimelineViewModeChoice mode);
  void setZoomConfigured(double zoom);
  void setPagerText(const std::string& text) { pager_.set_text(text); }
  const Gtk::Label& pager() const { return pager_; }

  Gtk::Button& groupButton() { return group_; }
  Gtk::Button& removeButton() { return remove_; }
  Gtk::Button& settingsButton() { return settings_; }
  Gtk::Button& fitButton() { return fit_; }
  Gtk::Popover& menu() { return menu_; }
  Gtk::Entry& zoomEntry() { return zoomEntry_; }
  Gtk::Button& magnifyButton() { return magnify_; }
  Gtk::Button& reduceButton() { return reduce_; }
  Gtk::Button& removeOutsideButton() { return removeOutside_; }
  Gtk::RadioButton& viewAllChoice() { return viewAll_; }
  Gtk::RadioButton& viewSelectedChoice() { return viewSelected_; }

 public:
  ~TimelineSettingsView() override { caretPlacing_.disconnect(); }

 private:
  void sideButton(Gtk::Button& button, const char* icon, const std::string& tooltip);
  void showField();

  TimelineTheme theme_;
  Callbacks callbacks_;
  TimelineZoomField field_;
  bool writingField_ = false;
  bool settingMode_ = false;
  // Where the user's edit leaves the caret, told by the entry before it changes.
  std::optional<int> editCaret_;
  // The field's caret, placed once the entry has put its own after an edit.
  sigc::connection caretPlacing_;

  // The buttons and the pager scroll, without bars, when the band is lower than they are.
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Button group_, remove_, settings_, fit_;
  Gtk::Label pager_;
  Gtk::Popover menu_;
  Gtk::Box menuBox_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::RadioButton viewAll_, viewSelected_;
  Gtk::Entry zoomEntry_;
  Gtk::Button magnify_, reduce_, removeOutside_;
};

}  // namespace veltra::match_analysis::annotate
