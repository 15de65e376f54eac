#pragma once
// The chart configuration dialog: three steps (data view, chart type, settings) over ChartConfigurationBloc. The
// cell changes only on Apply, through one UpdateCellChartInfo to the editor; any other way out sends nothing.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/widgets/charts/configure_chart_widget/chart_configuration_bloc.h"
#include "veltra/document_manager/free_document/widgets/document_dataview_selector/document_dataview_selector.h"

namespace veltra::core {
class CoreLocalizations;
}

namespace veltra::document_manager {

// The path of a column as the dialog shows it: its elements separated by "\".
std::string chartColumnPathText(const FlatColumnPath& path);

// Picks one column (or none) of the given ones.
class ChartColumnDropdown : public Gtk::Box {
 public:
  using OnChange = std::function<void(const std::optional<ChartColumnSelectionData>&)>;
  ChartColumnDropdown(std::string hint, OnChange onChange);
  void setColumns(const std::vector<ChartColumnSelectionData>& columns,
                  const std::optional<ChartColumnSelectionData>& selected);
  Gtk::ComboBoxText& combo() { return combo_; }
  Gtk::Button& clearButton() { return clear_; }

 private:
  OnChange onChange_;
  std::string hint_;
  std::vector<ChartColumnSelectionData> columns_;
  Gtk::ComboBoxText combo_;
  Gtk::Button clear_;
  bool syncing_ = false;
};

// The multiple choice of value columns, each with a colour and a name.
class ChartColumnCardSelector : public Gtk::Box {
 public:
  using OnChange = std::function<void(const std::vector<ChartColumnWithColor>&)>;
  ChartColumnCardSelector(bool colorsEditable, std::shared_ptr<const core::CoreLocalizations> colorTexts,
                          bool portuguese, OnChange onChange);
  void setColumns(const std::vector<ChartColumnSelectionData>& candidates,
                  const std::vector<ChartColumnWithColor>& selected);
  std::size_t cardCount() const { return checks_.size(); }
  Gtk::CheckButton& checkAt(std::size_t i) { return *checks_.at(i); }
  // The whole card, which a tap toggles.
  Gtk::Widget& cardAt(std::size_t i) { return *cards_.at(i); }
  // The name field of a selected card, none for an unselected one.
  Gtk::Entry* nameAt(std::size_t i) { return names_.at(i); }
  Gtk::Button* colorAt(std::size_t i) { return colors_.at(i); }

 private:
  void rebuild();

  bool colorsEditable_;
  std::shared_ptr<const core::CoreLocalizations> colorTexts_;
  bool portuguese_;
  OnChange onChange_;
  std::vector<ChartColumnSelectionData> candidates_;
  std::vector<ChartColumnWithColor> selected_;
  std::vector<Gtk::CheckButton*> checks_;
  std::vector<Gtk::Widget*> cards_;
  std::vector<Gtk::Entry*> names_;
  std::vector<Gtk::Button*> colors_;
  bool built_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Edits a list of colours; never empties it.
class PieColorPaletteConfigWidget : public Gtk::FlowBox {
 public:
  using OnChange = std::function<void(const std::vector<Color>&)>;
  PieColorPaletteConfigWidget(std::shared_ptr<const core::CoreLocalizations> colorTexts, OnChange onChange);
  void setColors(const std::vector<Color>& colors);
  // The entries' colour and remove buttons (none with a single colour), and the add button.
  std::vector<Gtk::Button*> entries() const { return entries_; }
  std::vector<Gtk::Button*> removeButtons() const { return removes_; }
  Gtk::Button* addButton() const { return add_; }

 private:
  void rebuild();
  void pick(Gtk::Widget& at, Color from, std::function<void(Color)> then);

  std::shared_ptr<const core::CoreLocalizations> colorTexts_;
  OnChange onChange_;
  std::vector<Color> colors_;
  std::vector<Gtk::Button*> entries_, removes_;
  Gtk::Button* add_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One kind's settings panel; it rereads the model's record on every change.
class ChartSettingsPanel : public Gtk::Box {
 public:
  ~ChartSettingsPanel() override = default;
  virtual void follow(const ChartConfigurationBlocModel& model) = 0;
  // The controls by their label, for tests and keyboard reach.
  Gtk::Widget* control(const std::string& label) const;
  Gtk::Entry& titleField() { return title_; }

 protected:
  ChartSettingsPanel(const std::string& heading, bool portuguese);
  Gtk::Box& addCard();
  Gtk::Label& addHeading(const std::string& text);
  Gtk::Switch& addSwitch(const std::string& label, std::function<void(bool)> onChange, Gtk::Box** card = nullptr);
  Gtk::ComboBoxText& addChoice(const std::string& label, const std::vector<std::string>& names,
                               std::function<void(int)> onChange);
  Gtk::Scale& addSlider(const std::string& label, double min, double max, int divisions,
                        std::function<void(double)> onChange, Gtk::Label** text, Gtk::Box** card = nullptr);
  void setSlider(Gtk::Scale& scale, Gtk::Label& text, const std::string& label, double value);
  void setTitleOnce(const std::optional<std::string>& title);

  bool portuguese_;
  bool syncing_ = false;
  bool titleSet_ = false;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry title_;
  std::vector<std::pair<std::string, Gtk::Widget*>> controls_;
};

struct ConfigureChartOptions {
  ChartConfigurationBloc::DataViewSource dataViews;
  DataViewItemsLoader loadItems;
  std::shared_ptr<const core::CoreLocalizations> colorTexts;
  bool portuguese = false;
};

class ConfigureChartWidget : public Gtk::Box {
 public:
  ConfigureChartWidget(const CellElement& cell, Tsid documentId, TemplateFormatBloc& editor,
                       ConfigureChartOptions options);
  ~ConfigureChartWidget() override;

  // Called once Apply has sent the update.
  void onClose(std::function<void()> close) { close_ = std::move(close); }
  ChartConfigurationBloc& bloc() { return *bloc_; }
  Gtk::Button& backButton() { return back_; }
  // "Next" on the first two steps, "Apply" on the last.
  Gtk::Button& primaryButton() { return primary_; }
  Gtk::Stack& steps() { return stack_; }
  DocumentDataViewSelector& dataViewSelector() { return *selector_; }
  Gtk::ToggleButton& typeCard(ChartType type) { return *typeCards_.at(static_cast<int>(type)); }
  // The settings panel shown for the record's chart type, none without one.
  ChartSettingsPanel* panel() { return panel_.get(); }

 private:
  void follow(const ChartConfigurationState& state);
  void showPanel(const ChartConfigurationBlocModel& model);

  TemplateFormatBloc& editor_;
  ConfigureChartOptions options_;
  std::shared_ptr<ChartConfigurationBloc> bloc_;
  platform::async::StreamSubscription subscription_;
  std::function<void()> close_;
  bool submitted_ = false;
  Gtk::Stack stack_;
  Gtk::Box dataViewStep_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box typeStep_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box settingsStep_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<DocumentDataViewSelector> selector_;
  std::vector<Gtk::ToggleButton*> typeCards_;
  std::unique_ptr<ChartSettingsPanel> panel_;
  std::optional<ChartType> panelType_;
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button back_, primary_;
  bool syncing_ = false;
};

// The modal dialog around ConfigureChartWidget; Escape closes it without a change, Enter presses the filled button.
class ConfigureChartDialog : public Gtk::Dialog {
 public:
  ConfigureChartDialog(Gtk::Window& parent, const CellElement& cell, Tsid documentId, TemplateFormatBloc& editor,
                       ConfigureChartOptions options);
  ConfigureChartWidget& content() { return content_; }

 private:
  ConfigureChartWidget content_;
};

}  // namespace veltra::document_manager
