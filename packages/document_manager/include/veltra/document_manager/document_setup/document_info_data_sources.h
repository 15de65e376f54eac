#pragma once
// The "Data source" section of the template setup: the template's data sources with their number of tables, the
// add button, and for a free template the edit and delete buttons. Adding and changing go through the data-source
// side sheet; a removal from a stored template first lists the formulas it would break and asks.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <vector>

#include "veltra/document_manager/document_setup/data_source_panel.h"
#include "veltra/document_manager/document_setup/data_source_removal_check.h"
#include "veltra/document_manager/models/dm_data_source.h"

namespace veltra::document_manager {

class DocumentSetupBloc;
class DocumentSetupServiceImpl;

// The removal check's services from the window's setup service (its free-document service, references and
// permissions) and formula service.
DataSourceRemovalServices dataSourceRemovalServicesOf(const DocumentSetupServiceImpl& setup,
                                                      std::shared_ptr<flows::FormulaService> formulas);

// Asks, and when confirmed (and, for a stored template, once the removal check passed) deletes the data source
// through the setup. At most one removal runs per setup at a time.
platform::async::Future<void> confirmAndDeleteSetupDMDataSource(std::shared_ptr<DocumentSetupBloc> bloc,
                                                                Gtk::Widget& context, DMDataSource dataSource,
                                                                DataSourceRemovalServices services);
// The side sheet's check before saving a changed data source: true lets it save.
platform::async::Future<bool> confirmSetupDMDataSourceEdit(std::shared_ptr<DocumentSetupBloc> bloc,
                                                           Gtk::Widget& context, Tsid dsId,
                                                           std::function<bool()> sheetOpen,
                                                           std::vector<Tsid> tablesAfterEdit,
                                                           DataSourceRemovalServices services);

struct DocumentInfoDataSourcesInputs {
  std::shared_ptr<DocumentSetupBloc> bloc;
  std::optional<double> minHeight;
  // What the side sheet needs (data sources, router, locale); the rest is filled per opening.
  EditDataSourceRequest sheet;
  DataSourceRemovalServices removal;
};

// Follows the setup's current template; a form shows its single data source without edit or delete.
class DocumentInfoDataSources : public Gtk::Box {
 public:
  explicit DocumentInfoDataSources(DocumentInfoDataSourcesInputs inputs);
  ~DocumentInfoDataSources() override;
  int drawn() const;
  // The height the host wants for the section while it lists nothing; none keeps the least.
  void setMinHeight(std::optional<double> height);
  std::optional<double> minHeight() const;
  // Adding, editing and deleting data sources are offered only while the user may change the template.
  void setChangeable(bool changeable);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace veltra::document_manager
