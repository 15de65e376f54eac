#pragma once
// The toolbar's orientation menu: portrait or landscape, for the entire document or the selected page. Choices
// stay provisional until Apply, which sends one request; Cancel and closing the menu send nothing.

#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>

#include <memory>
#include <optional>

#include "veltra/document_manager/free_document/bloc/template_format_state.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"

namespace veltra::document_manager {

enum class ApplyMode { all, current };

// The orientation the toolbar shows: none outside formatting; the selected page's (the first page's when none is
// selected), else the format's default. The scope starts at the selected page when there is one.
std::optional<OrientationValue> toolbarOrientation(const TemplateFormatState& state, bool defaultPortrait);
ApplyMode toolbarApplyMode(const TemplateFormatState& state);

class OrientationMenuModel {
 public:
  OrientationMenuModel(OrientationValue orientation, ApplyMode mode);
  // Opening discards what the last opening left unapplied.
  void open();
  void setInputs(OrientationValue orientation, ApplyMode mode);
  void pick(OrientationValue orientation) { orientation_ = orientation; }
  void pickMode(ApplyMode mode) { mode_ = mode; }
  std::shared_ptr<const TemplateFormatEvent> apply();
  void cancel();
  OrientationValue orientation() const { return orientation_; }
  ApplyMode mode() const { return mode_; }

 private:
  OrientationValue input_, orientation_, original_;
  ApplyMode inputMode_, mode_, originalMode_;
};

class OrientationButton : public ToolbarMenuButton {
 public:
  OrientationButton(SendToEditor send, OrientationValue orientation, ApplyMode mode);
  void update(OrientationValue orientation, ApplyMode mode, bool portuguese);
  OrientationMenuModel& model() { return model_; }
  Gtk::ComboBoxText& applyTo() { return applyTo_; }
  Gtk::RadioButton& portrait() { return portrait_; }
  Gtk::RadioButton& landscape() { return landscape_; }
  Gtk::Button& applyButton() { return apply_; }
  Gtk::Button& cancelButton() { return cancel_; }

 private:
  void show();
  SendToEditor send_;
  OrientationMenuModel model_;
  bool portuguese_ = false;
  bool filling_ = false;
  Gtk::Label title_, applyToLabel_, notice_;
  Gtk::ComboBoxText applyTo_;
  Gtk::RadioButton portrait_, landscape_;
  Gtk::Button cancel_, apply_;
};

}  // namespace veltra::document_manager
