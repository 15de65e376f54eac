#pragma once
// What the data-source panel holds and decides, without a screen: the tables of the chosen registered data source
// grouped by category, which of them are the main table and its related tables, which are soft-deleted, and what
// ticking a table does. The side sheet owns the name and the final result; the panel reports every change of its
// selection upward.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

namespace dsp = persistence::data_sources;
using platform::tsid::Tsid;

struct DataSourcePanelTexts {
  std::string name;
  std::string related;
  std::string blocked;
  std::string noColumnsBefore, noColumnsAfter;
  std::string emptyTitle;
  std::string emptyBefore, emptyAfter;
  std::string database;
  std::string documentTemplate;

  // The table's name between double quotes.
  std::string noColumns(const std::string& table) const;
  std::string emptyText(const std::string& label) const;
};
const DataSourcePanelTexts& dataSourcePanelTexts(bool portuguese);
// The chip's label: the database's, the document module's short name, or the name itself.
std::string dataSourceLabel(const std::string& dataSourceName, bool portuguese);

// Category (none for the group without a name) to table id and name, both in order.
using PanelListing = std::vector<std::pair<std::optional<std::string>, std::vector<std::pair<Tsid, std::string>>>>;

struct PanelTables {
  std::optional<Tsid> main;
  std::set<Tsid> related;
  friend bool operator==(const PanelTables&, const PanelTables&) = default;
};

// Named categories in ascending byte order (capitals first), the group without a name last.
dsp::CategorizedTables orderedCategories(dsp::CategorizedTables categories);

// A reload: the active tables and those chosen, the soft-deleted related ones, and the selection without what the
// data source no longer has.
struct PanelReload {
  PanelListing listing;
  std::set<Tsid> softDeletedIds;
  PanelTables selection;
  bool selectionChanged = false;
};
PanelReload panelReload(const dsp::CategorizedTables& categories, const PanelTables& current);

struct TableItemFlags {
  bool selected = false;
  bool related = false;
  bool softDeleted = false;
  bool softDeletedRelatedSelected = false;
  bool reselectBlocked = false;
  bool enabled = false;
};
TableItemFlags tableItemFlags(Tsid table, const PanelTables& selection, const std::set<Tsid>& softDeletedIds);
// Another data source may be chosen only while no main table is.
bool chipPressable(const std::string& chip, const std::string& selectedChip, bool hasMainTable);

struct TableChoice {
  PanelTables selection;
  std::optional<std::string> error;
};
// Ticking or unticking one table (its flags decide, not the checkbox): the main table with every active table
// reachable from it, or none of them; a soft-deleted related table only leaves.
platform::async::Future<TableChoice> chooseTable(dsp::DataSourcePtr source, Tsid table, std::string tableName,
                                                 PanelTables current, std::set<Tsid> softDeletedIds,
                                                 DataSourcePanelTexts texts);

class DataSourcePanelModel : public std::enable_shared_from_this<DataSourcePanelModel> {
 public:
  struct Inputs {
    std::vector<dsp::DataSourcePtr> dataSources;  // at least one
    std::string selectedDataSourceName;
    std::optional<Tsid> mainSelected;
    std::set<Tsid> relatedSelected;
    std::function<void(std::optional<Tsid>, std::set<Tsid>)> onSelectionChanged;
    std::function<void(std::string)> onDataSourceChanged;
    bool portuguese = false;
  };
  static std::shared_ptr<DataSourcePanelModel> create(Inputs inputs);

  // Reads the listing again. An answer that a later reload overtook is dropped.
  platform::async::Future<void> reload();
  platform::async::Future<void> pressChip(std::string name);
  platform::async::Future<void> toggleTable(Tsid table);
  void toggleCategory(const std::string& name);
  // New inputs from the side sheet: another data source or another list reloads; a new selection is adopted.
  void update(std::vector<dsp::DataSourcePtr> dataSources, std::string selectedDataSourceName,
              std::optional<Tsid> mainSelected, std::set<Tsid> relatedSelected);

  const dsp::DataSourcePtr& dataSource() const { return dataSource_; }
  const std::string& chipName() const { return chip_; }
  const PanelListing& listing() const { return listing_; }
  const std::set<Tsid>& softDeletedIds() const { return softDeletedIds_; }
  const PanelTables& selection() const { return selection_; }
  bool expanded(const std::string& category) const;
  const std::vector<dsp::DataSourcePtr>& dataSources() const { return inputs_.dataSources; }
  bool portuguese() const { return inputs_.portuguese; }
  int reloadsApplied() const { return reloadsApplied_; }
  bool loaded() const { return reloadsApplied_ > 0; }

  // The view redraws; errors are shown as snack bars.
  std::function<void()> onChanged;
  std::function<void(std::string)> onError;

 private:
  explicit DataSourcePanelModel(Inputs inputs);
  dsp::DataSourcePtr pick(const std::string& name) const;
  void changed();

  Inputs inputs_;
  std::string chip_;
  dsp::DataSourcePtr dataSource_;
  PanelListing listing_;
  std::set<Tsid> softDeletedIds_;
  PanelTables selection_;
  std::map<std::string, bool> expanded_;
  std::uint64_t reloadToken_ = 0;
  int reloadsApplied_ = 0;
};

}  // namespace veltra::document_manager
