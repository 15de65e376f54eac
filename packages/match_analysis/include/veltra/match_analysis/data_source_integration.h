#pragma once
// The documents' data views as the team import reads them: which data views are offered (by the artifact that
// exports them), their columns, and the mapped columns' values read through transient views of the documents'
// derived data source.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "veltra/match_analysis/team_import.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"

namespace veltra::persistence {
struct DynamicGroupedRow;
}

namespace veltra::match_analysis {

namespace ds = persistence::data_sources;

struct DataViewData {
  Tsid id;
  std::string name;
  friend bool operator==(const DataViewData&, const DataViewData&) = default;
};

struct Instantiation {
  std::string name;
  std::vector<DataViewData> dataViews;
  friend bool operator==(const Instantiation&, const Instantiation&) = default;
};

struct DataViewColumnData {
  ds::FlatDataViewColumn column;
  Tsid dataViewId;
  Tsid id() const { return column.column->id; }
  MappedColumn mapped() const { return MappedColumn{id(), dataViewId, column.column->name}; }
};

class DocumentManagerDataSourceIntegration {
 public:
  // The registered data sources, asked at each use.
  explicit DocumentManagerDataSourceIntegration(std::function<std::vector<std::shared_ptr<ds::DataSource>>()> sources)
      : sources_(std::move(sources)) {}
  // The first registered derived data source; MatchAnalysisStateError when there is none.
  std::shared_ptr<ds::DerivedDataViewDataSource> dataSource() const;
  // One entry per named group of exported views, in the source's order.
  Future<std::vector<Instantiation>> getInstantiations();
  Future<std::vector<DataViewColumnData>> getColumnsByDataViewId(Tsid dataViewId);

 private:
  std::function<std::vector<std::shared_ptr<ds::DataSource>>()> sources_;
};

// The mapped columns' values, read from one transient view per data view the mapping uses (closed at once: they
// are only queried); a team name keeps the rows whose team-name column equals it. The mapped columns of one table
// of a data view are read together, once, with the team name of each row when the team-name column is in that data
// view, and every read of them, for all rows or team by team, is answered from that read.
class TeamsDataViewReader final : public TeamColumnsReader {
 public:
  static Future<std::shared_ptr<TeamColumnsReader>> open(std::shared_ptr<ds::DataSource> source,
                                                         std::vector<DataViewColumnData> mappedColumns,
                                                         std::optional<Tsid> teamNameColumnId);
  Future<SharedColumnValues> read(MappedColumn column, std::optional<std::string> teamName) override;
  // Answered from the one grouped read where the team names were read with the rows.
  Future<TeamsColumnValues> readTeams(MappedColumn column, std::vector<std::string> teamNames) override;
  // Answered from the grouped read without keying every row's value first.
  Future<std::vector<std::string>> readDistinctTexts(MappedColumn column, std::string columnName) override;
  // Answered from the same grouped read when every column was read in it, with the team names.
  Future<std::optional<TeamsRowCells>> readTeamRows(std::vector<MappedColumn> columns,
                                                   std::vector<std::string> teamNames) override;

  // A cell as the team rules read it: texts, numbers and identifiers as they are; an option entry as its label and
  // a list of entries as their labels joined by ", " (option columns only); nothing stays nothing.
  static nlohmann::json valueOf(const persistence::DynamicValue& value, const ds::DataSourceColumn& column);

 private:
  std::map<Tsid, ds::DataViewPtr> views_;
  std::map<Tsid, DataViewColumnData> columns_;
  // The rows of one table of a data view along its mapped columns, with each row's team name when the team-name
  // column is in that data view.
  struct TableRows {
    std::vector<Tsid> columns;
    bool withTeam = false;
    std::vector<persistence::DynamicGroupedRow> rows;
    // The rows are in their identifiers' text order, each identifier once: the order read() keys them in, as read.
    bool keyedAsRead = false;
    // With the team: the teams as the view's equality filter compares their names, and each row's team (an index
    // into them; -1 for a row whose team is no text).
    std::vector<std::string> teams;
    std::vector<std::int32_t> teamOfRow;
    // With the team, when every row's team is a text: those texts as stored, each once, in the order of their first
    // rows.
    std::optional<std::vector<std::string>> teamTexts;
    std::size_t at(Tsid column) const {
      return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), column) - columns.begin());
    }
  };
  // Team name as the view's equality filter compares texts -> row -> value.
  using TeamGroups = std::unordered_map<std::string, SharedColumnValues>;
  // Every mapped column of the wanted one's data view and table, in one read; none when the view does not offer
  // such reads.
  Future<std::shared_ptr<const TableRows>> readTable(ds::DataViewPtr view, DataViewColumnData wanted);
  // The rows read with the column, read at the first call; null when the view does not offer such reads.
  Future<const TableRows*> tableOf(DataViewColumnData data);
  const SharedColumnValues& allOf(const DataViewColumnData& data, const TableRows& rows);
  const TeamGroups& groupsOf(const DataViewColumnData& data, const TableRows& rows);
  // Each team's rows (indexes into the rows) as read() keys them: in their identifiers' text order, the last of
  // equal identifiers kept.
  static std::vector<std::vector<std::size_t>> keyedRowsOfTeams(const TableRows& rows);
  static SharedColumnValues teamOf(const TeamGroups& groups, const std::string& teamName);

  std::optional<Tsid> teamNameColumnId_;
  // Column -> the rows read with it.
  std::map<Tsid, std::shared_ptr<const TableRows>> tables_;
  // What the rows give, made at the first read that asks: column -> row -> value, and column -> team name as the
  // view's equality filter compares texts -> row -> value.
  std::map<Tsid, SharedColumnValues> all_;
  std::map<Tsid, TeamGroups> byTeam_;
};

// The mapping's columns as their data views describe them; a column not found fails.
Future<std::vector<DataViewColumnData>> mappedColumnsOf(std::shared_ptr<DocumentManagerDataSourceIntegration> integration,
                                                        TeamMappingColumns mapping);
// The reader of the mapping over the documents' derived data source, for MatchAnalysisServicePrivate's
// createInstantiationTeam and readTeamsData.
Future<std::shared_ptr<TeamColumnsReader>> teamsReaderFor(std::shared_ptr<DocumentManagerDataSourceIntegration> integration,
                                                          TeamMappingColumns mapping);

}  // namespace veltra::match_analysis
