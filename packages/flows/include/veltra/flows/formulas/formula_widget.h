#pragma once
// The view through which other modules show one formula (or a new one still to be created) in their screens: it
// owns the formula's state container, shows a spinner while loading, then either the one-line formula that opens
// the edit menu (formula mode) or the evaluated result (result mode), and reports save errors in a snack bar.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "veltra/flows/formulas/formula_result_display.h"

namespace veltra::flows {

enum class FormulaDisplayMode { resultMode, formulaMode };

// The one-line formula: the formula icon, then the highlighted text, the placeholder for an empty formula, or the
// first error with the error icon.
class FormulaLineView : public Gtk::Box {
 public:
  explicit FormulaLineView(std::shared_ptr<FormulaBloc> bloc, TextsSource texts = {});
  ~FormulaLineView() override;

  // What the line shows: "placeholder", "formula" or "error", and its text.
  const std::string& kind() const { return kind_; }
  const std::string& shownText() const { return shown_; }
  int rebuilds() const { return rebuilds_; }

 private:
  void select(const FormulaState& state);
  void build();

  std::shared_ptr<FormulaBloc> bloc_;
  TextsSource texts_;
  platform::async::StreamSubscription subscription_;
  bool selected_ = false;
  std::string formula_;
  std::vector<std::string> errors_;
  std::string kind_;
  std::string shown_;
  int rebuilds_ = 0;
};

class FormulaWidget : public Gtk::Box {
 public:
  using Created = std::function<void(Tsid, std::string)>;
  FormulaWidget(FormulaBloc::Services services, std::optional<Tsid> artifactCoordinateId, FormulaDisplayMode mode,
                FormulaContexts contexts = {}, Created created = {}, ResultModeWidget::ResultBuilder resultBuilder = {});
  ~FormulaWidget() override;

  const std::shared_ptr<FormulaBloc>& bloc() const { return bloc_; }
  // What the state switch shows now: nothing (initial), the spinner (loading), or the display of a loaded formula.
  Gtk::Widget* content() { return content_; }
  FormulaLineView* line() { return line_; }
  ResultModeWidget* result() { return result_; }
  FormulaEditMenuAnchor* anchor() { return anchor_; }
  // How many times the state switch was rebuilt, and the save errors reported.
  int rebuilds() const { return rebuilds_; }
  const std::vector<std::string>& reportedErrors() const { return reported_; }

 private:
  void onState(const FormulaState& state);
  void build(FormulaStateKind kind);
  void submit(std::string text);

  FormulaBloc::Services services_;
  FormulaDisplayMode mode_;
  Created created_;
  ResultModeWidget::ResultBuilder resultBuilder_;
  std::shared_ptr<FormulaBloc> bloc_;
  platform::async::StreamSubscription subscription_;
  std::optional<FormulaStateKind> kind_;
  std::optional<ErrorMessage> lastError_;
  Gtk::Widget* content_ = nullptr;
  FormulaLineView* line_ = nullptr;
  ResultModeWidget* result_ = nullptr;
  FormulaEditMenuAnchor* anchor_ = nullptr;
  int rebuilds_ = 0;
  std::vector<std::string> reported_;
};

}  // namespace veltra::flows
