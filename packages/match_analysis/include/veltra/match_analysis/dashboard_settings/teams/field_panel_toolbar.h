#pragma once
// The row over the teams tab's pitch: save the selected side's field as a template, clear its markings, open the
// saved and predefined fields, switch the sides and edit the pitch's depth and width.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/match_analysis/dashboard_settings/teams/teams_management_bloc.h"

namespace veltra::match_analysis {

// A dimension typed in the form: a whole number within [least, most] counts, anything else does not.
bool fieldDimensionTextValid(const std::string& text, double least, double most);
// The error look: a whole number outside the range. An empty text does not get it, though it does not count.
bool fieldDimensionTextShownInvalid(const std::string& text, double least, double most);
// Both texts count: depth within 90..120 and width within 45..90.
bool canApplyFieldDimensions(const std::string& depth, const std::string& width);

class FieldPanelToolbar : public Gtk::Box {
 public:
  static constexpr const char* kSaveFieldKey = "ma_dashboard_save_field";
  static constexpr const char* kClearMarkingsKey = "ma_dashboard_clear_markings";
  static constexpr const char* kSavedFieldsKey = "ma_dashboard_fab";
  static constexpr const char* kSwitchSideKey = "ma_dashboard_switch_side";
  static constexpr const char* kDepthKey = "ma_dashboard_height_field";
  static constexpr const char* kWidthKey = "ma_dashboard_width_field";
  static constexpr const char* kApplyKey = "ma_dashboard_apply_dimensions";

  FieldPanelToolbar(std::shared_ptr<TeamsManagementBloc> bloc, bool portuguese);
  ~FieldPanelToolbar() override;
  // Follows the teams model: each control changes only when what it shows changed.
  void follow(const TeamsManagementBlocModel& model);
  // The saved and predefined fields' dialog, opened by its button.
  std::function<void()> onOpenSavedFields;

 private:
  void saveField();
  void clearMarkings();
  void dimensionsEdited();
  void applyDimensions();

  std::shared_ptr<TeamsManagementBloc> bloc_;
  bool pt_;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* clear_ = nullptr;
  Gtk::Button* switchSide_ = nullptr;
  Gtk::Button* apply_ = nullptr;
  Gtk::Entry depth_;
  Gtk::Entry width_;
  std::optional<double> shownDepth_, shownWidth_;
  std::optional<bool> canSave_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
