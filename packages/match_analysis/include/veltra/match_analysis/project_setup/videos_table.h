#pragma once
// The videos chosen for a new project: one row per video (slideshow icon, the asset's name, a remove button), a
// divider between rows, no scrolling of its own, corners rounded by 6. It keeps no state: the owner gives it the
// shortened list after a removal.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <vector>

#include "veltra/match_analysis/project_setup/projects_bloc.h"

namespace veltra::match_analysis {

class VideoTableItem : public Gtk::Box {
 public:
  VideoTableItem(std::string name, std::function<void()> onRemove);
  Gtk::Button& removeButton() { return remove_; }

 private:
  Gtk::Button remove_;
};

class VideosTable : public Gtk::Box {
 public:
  VideosTable(std::vector<VideoData> videos, std::function<void(const VideoData&)> onRemove);
  const std::vector<VideoTableItem*>& rows() const { return rows_; }
  int dividers() const { return dividers_; }

 private:
  std::vector<VideoTableItem*> rows_;
  int dividers_ = 0;
};

}  // namespace veltra::match_analysis
