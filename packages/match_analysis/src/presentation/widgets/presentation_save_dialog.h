#pragma once
// Saving the presentation: the dialog's form (one aggregated save under a file name, or one save per cut, with or
// without the cuts' descriptions), the progress while it saves, the listener that asks before replacing earlier
// saves and reports the outcome, and the success view.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>
#include <optional>

#include "presentation/bloc/presentation_bloc.h"
#include "presentation/widgets/choice_widget.h"
#include "presentation/widgets/presentation_texts.h"

namespace veltra::core {
class DialogWithScaffoldMessager;
}

namespace veltra::match_analysis::presentation {

using persistence::PresentationSaveType;

class PresentationSaveDialogWidget : public Gtk::Box {
 public:
  static constexpr int kWidth = 560;
  PresentationSaveDialogWidget(std::shared_ptr<PresentationBloc> bloc, const PresentationTexts& texts,
                               std::function<void()> onCancel);
  ~PresentationSaveDialogWidget() override;

  PresentationSaveType saveType() const { return saveType_; }
  bool containsDescription() const { return switch_.get_active(); }
  ChoiceWidget<PresentationSaveType>& choice() { return *choice_; }
  Gtk::Entry& fileName() { return name_; }
  Gtk::Switch& descriptionSwitch() { return switch_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Button& cancelButton() { return cancel_; }
  // The file-name field's message: none before the first change or while the name is valid.
  std::optional<std::string> nameError() const;
  bool showsSaving() const { return body_.get_visible_child_name() == "saving"; }
  bool showsNameField() const { return kindStack_.get_visible_child_name() == "name"; }

 private:
  void choose(PresentationSaveType type);
  void validate();
  void onState(const PresentationState& state);
  void submit();

  std::shared_ptr<PresentationBloc> bloc_;
  const PresentationTexts& texts_;
  PresentationSaveType saveType_ = PresentationSaveType::aggregated;
  bool edited_ = false;
  Gtk::Stack body_;
  ChoiceWidget<PresentationSaveType>* choice_ = nullptr;
  Gtk::Switch switch_;
  Gtk::Stack kindStack_;
  Gtk::Entry name_;
  Gtk::Label nameError_;
  Gtk::Button cancel_;
  Gtk::Button save_;
  std::optional<platform::async::StreamSubscription> states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The check over "Presentation saved" and a "close" button.
class PresentationSaveDialogSuccess : public Gtk::Box {
 public:
  PresentationSaveDialogSuccess(const PresentationTexts& texts, std::function<void()> onClose);
  Gtk::Button& closeButton() { return *close_; }
  Gtk::Widget& checkIcon() { return *check_; }

 private:
  Gtk::Button* close_;
  Gtk::Widget* check_ = nullptr;
};

// The save dialog over a presentation's container, with what follows its outcomes: a replacement is asked first
// (declined: the form stays), an error shows in the dialog's snack bar, a success closes it and shows the success
// view. `popOnCancel` closes the dialog when a replacement is declined.
class PresentationSaveDialog {
 public:
  PresentationSaveDialog(Gtk::Widget& context, std::shared_ptr<PresentationBloc> bloc, const PresentationTexts& texts,
                         bool popOnCancel = false);
  ~PresentationSaveDialog();

  core::DialogWithScaffoldMessager* dialog() const { return dialog_.get(); }
  PresentationSaveDialogWidget* form() const { return form_; }
  // The success view's dialog, once saved.
  Gtk::Dialog* successDialog() const { return success_.get(); }
  bool isOpen() const;
  void close();

 private:
  void onState(const PresentationState& state);
  void askToReplace(SaveData data);
  void showSuccess();

  std::shared_ptr<PresentationBloc> bloc_;
  const PresentationTexts& texts_;
  bool popOnCancel_;
  Gtk::Window* parent_ = nullptr;
  std::unique_ptr<core::DialogWithScaffoldMessager> dialog_;
  PresentationSaveDialogWidget* form_ = nullptr;
  std::unique_ptr<Gtk::Dialog> success_;
  std::uint64_t handled_ = 0;
  std::optional<platform::async::StreamSubscription> states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis::presentation
