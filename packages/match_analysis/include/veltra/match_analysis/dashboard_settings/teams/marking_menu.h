#pragma once
// The selected marking's menu bar (its count, the side-names button, delete) and the form that names the zones on
// the marking's two sides.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>

#include "veltra/match_analysis/dashboard_settings/markings.h"

namespace veltra::match_analysis {

class MarkingMenuBar : public Gtk::Box {
 public:
  static constexpr const char* kSideNamesKey = "ma_marking_side_names";
  static constexpr const char* kDeleteKey = "ma_marking_delete";
  MarkingMenuBar(persistence::MarkingType type, bool portuguese, std::function<void()> onSideNames,
                 std::function<void()> onDelete);
  Gtk::Button& sideNamesButton() { return *sideNames_; }
  // The side-names button is highlighted while its form is open.
  void setFormOpen(bool open);

 private:
  Gtk::Button* sideNames_ = nullptr;
};

class MarkingSideNamesFormView : public Gtk::Box {
 public:
  static constexpr const char* kSideAKey = "ma_marking_side_a";
  static constexpr const char* kSideBKey = "ma_marking_side_b";
  static constexpr const char* kConfirmKey = "ma_marking_side_names_confirm";
  static constexpr const char* kCancelKey = "ma_marking_side_names_cancel";
  static std::string hintKey(bool sideA) { return sideA ? "ma_marking_side_a_hint" : "ma_marking_side_b_hint"; }
  static std::string errorKey(bool sideA) { return sideA ? "ma_marking_side_a_error" : "ma_marking_side_b_error"; }

  // `adjacent.marking` is the marking named; the names saved are in display form.
  MarkingSideNamesFormView(AdjacentMarkings adjacent, bool portuguese,
                           std::function<void(persistence::MarkingSidesNames)> onSave, std::function<void()> onCancel);

  // The marking or its neighbours changed while the form is open: the fields start again from them (what was
  // typed is replaced); a dismissed information box stays hidden.
  void refill(AdjacentMarkings adjacent);

 private:
  void fill();
  void refresh();

  MarkingSideNamesForm form_;
  bool pt_;
  Gtk::Entry sideA_, sideB_;
  Gtk::Label errorA_, errorB_;
  Gtk::Label* hintA_ = nullptr;
  Gtk::Label* hintB_ = nullptr;
  Gtk::Button* confirm_ = nullptr;
};

}  // namespace veltra::match_analysis
