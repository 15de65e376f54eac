#pragma once
// The pitch view: takes the space it is given, draws the pitch centred in it (inside an optional inset) and lays
// its children over the pitch rectangle, origin at the pitch's top-left corner, unclipped.

#include <map>
#include <memory>
#include <vector>

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include "veltra/pitch/field_layout.h"

namespace veltra::pitch {

class SoccerField : public Gtk::Overlay {
 public:
  explicit SoccerField(std::shared_ptr<const FieldLayoutConfiguration> configuration, bool showGoals = true,
                       double inset = 0);

  // Redraws only when the configuration is another object.
  void setConfiguration(std::shared_ptr<const FieldLayoutConfiguration> configuration);
  const std::shared_ptr<const FieldLayoutConfiguration>& configuration() const { return configuration_; }
  // A child that covers the pitch rectangle; a pass-through one leaves pointer events to what lies below. With an
  // overhang it reaches that many pixels beyond the pitch on every side, for what is drawn across the lines.
  void addChild(Gtk::Widget& child, bool passThrough = false, int overhang = 0);
  // A child that covers the whole view, for what is drawn around the pitch; added before the pitch's children, it
  // lies under them.
  void addBackdrop(Gtk::Widget& child);
  // The layout for the current size, in this widget's coordinates.
  FieldLayout layout() const;
  int paintCount() const { return paints_; }

 private:
  bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
  bool onChildPosition(Gtk::Widget* child, Gdk::Rectangle& allocation);

  std::shared_ptr<const FieldLayoutConfiguration> configuration_;
  bool showGoals_;
  double inset_;
  Gtk::DrawingArea canvas_;
  std::vector<Gtk::Widget*> backdrops_;
  std::map<const Gtk::Widget*, int> overhangs_;
  int paints_ = 0;
};

}  // namespace veltra::pitch
