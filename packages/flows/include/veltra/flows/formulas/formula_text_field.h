#pragma once
// An inline formula field for other modules' forms: it owns a state container over the field's own resolver scope
// (the stored formula's coordinate when given), shows a given stored formula by its names, and reports whether the
// text is valid and, when it is, its stored (identifier) form.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/flows/formulas/formula_editor_view.h"

namespace veltra::flows {

class FormulaTextField : public Gtk::Box {
 public:
  struct Options {
    std::optional<std::string> formula;  // stored form
    std::optional<Tsid> artifactCoordinateId;
    FormulaContexts contexts;
    std::function<void(bool isValid, bool isValidating)> onValidationChanged;
    std::function<void(std::string)> onFormulaChanged;
    bool autofocus = false;
    bool showAllErrors = false;
  };
  FormulaTextField(FormulaBloc::Services services, Options options);
  ~FormulaTextField() override;

  const std::shared_ptr<FormulaBloc>& bloc() const { return bloc_; }
  Tsid scope() const { return scope_; }
  // The editor; none while a stored formula loads with nothing given to show.
  FormulaEditorView* editor() { return editor_.get(); }
  bool loading() const { return spinner_ != nullptr; }

 private:
  void show(const FormulaState& state);

  FormulaBloc::Services services_;
  Options options_;
  Tsid scope_;
  bool ownsScope_ = false;
  std::shared_ptr<FormulaBloc> bloc_;
  platform::async::StreamSubscription subscription_;
  std::unique_ptr<FormulaEditorView> editor_;
  Gtk::Widget* spinner_ = nullptr;
};

}  // namespace veltra::flows
