#pragma once
// The toolbar's insert menu: a text box, a formula and a chart, then one row per kind of artifact other modules
// offer for reference columns (formulas excepted: the built-in row adds them). Each completed choice sends one
// event that places the new elements at the middle of the visible canvas.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/free_document/widgets/toolbar/generic_artifact_selection_dialog.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_menus.h"

namespace veltra::document_manager {

enum class InsertOptions { textBox, formula, chart };
inline constexpr std::array<InsertOptions, 3> kInsertOptions{InsertOptions::textBox, InsertOptions::formula,
                                                             InsertOptions::chart};
std::string insertOptionLabel(InsertOptions option, bool portuguese);
std::uint32_t insertOptionIcon(InsertOptions option);
// The event of a built-in row at that point (none: the kind's default place).
std::shared_ptr<const TemplateFormatEvent> insertOptionEvent(InsertOptions option, std::optional<Point> position);

struct InsertOptionModel {
  std::string label;
  core::IconData icon;
  std::function<void()> action;
};

using ReferenceColumnTypes = std::vector<std::shared_ptr<core::DynamicArtifactForReferenceColumnType>>;

struct InsertButtonServices {
  std::function<std::optional<Point>()> visibleCenter;
  // Every reference column type registered now, in registration order.
  std::function<ReferenceColumnTypes()> referenceColumnTypes;
  // The short name of a module in the application's language.
  std::function<std::string(const std::string& moduleName)> moduleShortName;
  // Asks the user for artifacts of a column type; the generic dialog unless a test replaces it.
  std::function<platform::async::Future<std::optional<std::vector<Tsid>>>(Gtk::Widget&, ArtifactSelectionDialogOptions)>
      chooseArtifacts;
};

// The column types the menu lists after the built-in rows.
ReferenceColumnTypes insertableColumnTypes(const ReferenceColumnTypes& types);
// "Import from " / "Importar de " and the module's short name.
std::string importFromTitle(const std::string& shortName, bool portuguese);

class InsertButton : public ToolbarMenuButton {
 public:
  InsertButton(TemplateFormatBloc& bloc, InsertButtonServices services);
  ~InsertButton() override;
  void update(bool portuguese);

  // The rows as last built.
  const std::vector<InsertOptionModel>& options() const { return options_; }
  Gtk::Button* row(std::size_t index);
  // Runs a row's action as a tap does.
  void choose(std::size_t index);

 private:
  void loadOptions();
  void insertArtifacts(std::shared_ptr<core::DynamicArtifactForReferenceColumnType> type);

  TemplateFormatBloc& bloc_;
  InsertButtonServices services_;
  bool portuguese_ = false;
  Gtk::Label title_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<InsertOptionModel> options_;
  std::vector<Gtk::Button*> buttons_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
