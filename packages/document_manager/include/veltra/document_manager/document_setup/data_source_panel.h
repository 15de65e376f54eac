#pragma once
// The body of the "Add data source" side sheet: the data source's name, a chip per registered data source and the
// tables of the chosen one to tick as the main table (its related tables follow), and the side sheet itself
// (editDataSource), which owns the name, the confirm button and the result.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/document_manager/document_setup/data_source_panel_model.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/document_manager/models/document.h"

namespace veltra::platform::router {
class Router;
}
namespace veltra::platform::ui {
class FrameClock;
}
namespace veltra::persistence::data_sources {
class DataSourceService;
}

namespace veltra::document_manager {

class DocumentSetupBloc;
class TemplateTextField;

struct DataSourcePanelInputs {
  std::vector<dsp::DataSourcePtr> dataSources;
  std::string selectedDataSourceName;
  std::optional<Tsid> mainSelected;
  std::set<Tsid> relatedSelected;
  std::string name;
  std::function<void(const std::string&)> onNameChanged;
  std::function<std::optional<std::string>(const std::string&)> nameValidator;
  std::function<void(std::optional<Tsid>, std::set<Tsid>)> onSelectionChanged;
  std::function<void(std::string)> onDataSourceChanged;
  // The user came back from creating tables.
  std::function<void()> onTablesCreated;
  // Opens the database designer from the empty database's view.
  std::shared_ptr<platform::router::Router> router;
  bool portuguese = false;
  // What times the categories' opening and closing; none: the panel's own frame clock.
  std::shared_ptr<platform::ui::FrameClock> clock;
};

class DataSourcePanel : public Gtk::Box {
 public:
  explicit DataSourcePanel(DataSourcePanelInputs inputs);
  ~DataSourcePanel() override;
  // The side sheet hands in other data sources or another choice.
  void update(std::vector<dsp::DataSourcePtr> dataSources, std::string selectedDataSourceName,
              std::optional<Tsid> mainSelected, std::set<Tsid> relatedSelected);
  const std::shared_ptr<DataSourcePanelModel>& model() const;
  TemplateTextField& nameField();
  int drawn() const;
  // How far a category's block stands open, from 0 (closed) to 1 (open), while it opens or closes over 150 ms.
  double categoryOpening(const std::string& category) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// What the side sheet confirms.
struct EditedDataSource {
  std::string name;
  std::vector<Tsid> tableList;  // the main table first
  std::string moduleDSName;
  Tsid rootTableId;
  std::optional<Tsid> dsId;
};

struct EditDataSourceRequest {
  std::shared_ptr<dsp::DataSourceService> dataSources;
  std::optional<DocumentType> documentType;
  std::optional<Tsid> dsId;
  // Names of the document's other data sources, which the name may not repeat.
  std::vector<std::string> existingNames;
  std::optional<Tsid> mainSelected;
  std::vector<Tsid> relatedSelected;
  std::optional<std::string> name;
  std::optional<std::string> selectedDataSourceName;
  // Asked before confirming with the table list and whether the sheet is still open; the sheet stays unless true.
  std::function<platform::async::Future<bool>(std::vector<Tsid>, std::function<bool()>)> beforeConfirm;
  // With dsId: the sheet follows the edited data source in the setup, and closes when it is deleted elsewhere.
  std::shared_ptr<DocumentSetupBloc> follow;
  // With dsId, for a document the setup does not hold (the editor's template), in place of `follow`: subscribes the
  // listener to the document's data sources, given at each state that carries the document.
  using DataSourcesListener = std::function<void(const OrderedMap<DMDataSource>&)>;
  std::function<platform::async::StreamSubscription(DataSourcesListener)> followDataSources;
  std::shared_ptr<platform::router::Router> router;
  std::optional<core::Locale> locale;
};

// The request's names the document's other data sources hold, and what of `edited` (if any) the sheet starts from.
void describeEditedDataSource(EditDataSourceRequest& request, const std::vector<DMDataSource>& existing,
                              const std::optional<DMDataSource>& edited);

// Opens the side sheet through the window's overlay host above `context`.
void editDataSource(Gtk::Widget& context, EditDataSourceRequest request,
                    std::function<void(EditedDataSource)> onConfirm);

}  // namespace veltra::document_manager
