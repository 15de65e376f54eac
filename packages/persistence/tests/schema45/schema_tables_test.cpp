// Every table of the documents, dossier, calendar, permissions, match-analysis, exercises, tags, assets, screens,
// navigation-bar and settings modules: its stored forms read into the row type and written back unchanged (JSON
// columns with the same digest), and its row and partial-row types written to a real database and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "schema45/samples.h"
#include "veltra/persistence/tables/schema.h"
#include "veltra/persistence/tables/assets_manager__assets.h"
#include "veltra/persistence/tables/authentication_controller__artifact_permissions.h"
#include "veltra/persistence/tables/authentication_controller__functional_group_to_functional_roles.h"
#include "veltra/persistence/tables/authentication_controller__functional_groups.h"
#include "veltra/persistence/tables/authentication_controller__functional_roles.h"
#include "veltra/persistence/tables/authentication_controller__module_application_permissions.h"
#include "veltra/persistence/tables/authentication_controller__user_to_functional_role_to_functional_groups.h"
#include "veltra/persistence/tables/authentication_controller__user_to_functional_roles.h"
#include "veltra/persistence/tables/authentication_controller__users.h"
#include "veltra/persistence/tables/calendar__calendar_event_to_actions.h"
#include "veltra/persistence/tables/calendar__calendar_events.h"
#include "veltra/persistence/tables/calendar__system_calendar_to_actions.h"
#include "veltra/persistence/tables/calendar__system_calendars.h"
#include "veltra/persistence/tables/document_manager__form_document_data_view_references.h"
#include "veltra/persistence/tables/document_manager__form_documents.h"
#include "veltra/persistence/tables/document_manager__form_template_data_view_references.h"
#include "veltra/persistence/tables/document_manager__form_templates.h"
#include "veltra/persistence/tables/document_manager__free_containers.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_sources.h"
#include "veltra/persistence/tables/document_manager__free_doc_data_views.h"
#include "veltra/persistence/tables/document_manager__free_doc_elements.h"
#include "veltra/persistence/tables/document_manager__free_documents.h"
#include "veltra/persistence/tables/dossier__divider.h"
#include "veltra/persistence/tables/dossier__divider_to_actions.h"
#include "veltra/persistence/tables/dossier__divider_to_artifacts.h"
#include "veltra/persistence/tables/dossier__folder.h"
#include "veltra/persistence/tables/dossier__folder_to_artifacts.h"
#include "veltra/persistence/tables/exercises_editor__animations.h"
#include "veltra/persistence/tables/exercises_editor__container_objects.h"
#include "veltra/persistence/tables/exercises_editor__exercise_containers.h"
#include "veltra/persistence/tables/exercises_editor__exercises_to_projects.h"
#include "veltra/persistence/tables/exercises_editor__fields.h"
#include "veltra/persistence/tables/exercises_editor__frame_objects.h"
#include "veltra/persistence/tables/exercises_editor__frames.h"
#include "veltra/persistence/tables/exercises_editor__play_fields.h"
#include "veltra/persistence/tables/exercises_editor__projects.h"
#include "veltra/persistence/tables/match_analysis__annotations.h"
#include "veltra/persistence/tables/match_analysis__annotations_groups.h"
#include "veltra/persistence/tables/match_analysis__field_players.h"
#include "veltra/persistence/tables/match_analysis__ma_players.h"
#include "veltra/persistence/tables/match_analysis__ma_project_ma_tags_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_project_video_cut_tag_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_project_video_cut_tags.h"
#include "veltra/persistence/tables/match_analysis__ma_projects.h"
#include "veltra/persistence/tables/match_analysis__ma_teams.h"
#include "veltra/persistence/tables/match_analysis__ma_template_tags_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_template_video_cut_tag_hierarchies.h"
#include "veltra/persistence/tables/match_analysis__ma_template_video_cut_tags.h"
#include "veltra/persistence/tables/match_analysis__markings.h"
#include "veltra/persistence/tables/match_analysis__presentation_save_video_cuts.h"
#include "veltra/persistence/tables/match_analysis__presentation_saves.h"
#include "veltra/persistence/tables/match_analysis__presentation_video_cuts.h"
#include "veltra/persistence/tables/match_analysis__presentations.h"
#include "veltra/persistence/tables/match_analysis__project_fields.h"
#include "veltra/persistence/tables/match_analysis__team_configurations.h"
#include "veltra/persistence/tables/match_analysis__teams_dataview_data.h"
#include "veltra/persistence/tables/match_analysis__template_fields.h"
#include "veltra/persistence/tables/match_analysis__template_markings.h"
#include "veltra/persistence/tables/match_analysis__video_cuts.h"
#include "veltra/persistence/tables/match_analysis__video_files.h"
#include "veltra/persistence/tables/navigation_bar__navigation_bars.h"
#include "veltra/persistence/tables/navigation_bar__navigation_entries.h"
#include "veltra/persistence/tables/screens__elements.h"
#include "veltra/persistence/tables/screens__screen_containers.h"
#include "veltra/persistence/tables/screens__screens.h"
#include "veltra/persistence/tables/settings_manager__module_settings.h"
#include "veltra/persistence/tables/tags__tags.h"
#include "veltra/persistence/tables/tags__tags_hierarchies.h"
#include "veltra/persistence/tables/tags__tags_hierarchies_mapping.h"
#include "veltra/persistence/models/exercises/default_field.h"
#include "veltra/persistence/models/match_analysis/annotations_list.h"
#include "veltra/platform/sql/connection.h"
#include "veltra/platform/sql/executor.h"

namespace veltra::persistence {
namespace {

namespace sql = platform::sql;
using namespace samples;

struct StoredSample {
  std::vector<std::string> names;
  std::vector<sql::SqlValue> values;
};

// A stored row for a table: the given values, and for every other column a value of its SQL type (booleans 0/1);
// `sparse` leaves NULL in the nullable columns that have no default.
StoredSample sample(const sql::TableInfo& table, const Overrides& overrides, int seed, bool sparse) {
  StoredSample out;
  int index = 0;
  for (const auto& column : table.columns()) {
    const sql::ColumnLayout& layout = *column.layout;
    out.names.push_back(layout.name);
    ++index;
    if (auto it = overrides.find(layout.name); it != overrides.end()) {
      out.values.push_back(it->second);
      continue;
    }
    if (sparse && layout.nullable && layout.defaultKind == sql::DefaultKind::none) {
      out.values.emplace_back(std::monostate{});
      continue;
    }
    const std::string type = layout.sqlType;
    const std::string constraint = layout.constraint ? layout.constraint : "";
    if (type == "INTEGER" && constraint.find("IN (0, 1)") != std::string::npos) {
      out.values.emplace_back(std::int64_t{seed % 2});
    } else if (type == "INTEGER") {
      out.values.emplace_back(std::int64_t{seed * 1000 + index});
    } else if (type == "REAL") {
      out.values.emplace_back(seed + index / 8.0);
    } else if (type == "TEXT") {
      out.values.emplace_back(std::string(layout.name) + "-" + std::to_string(seed));
    } else {
      ADD_FAILURE() << table.actualTableName() << "." << layout.name << " needs a sample value";
      out.values.emplace_back(std::monostate{});
    }
  }
  return out;
}

// What the round trip asks of a row of a table. One function per table answers every step, so that the checks are
// compiled once and each of the many tables adds a single small function.
enum class RowStep { map, release, columns, insertRow, insertCompanion, same, hash, text };

struct RowStepIo {
  const sql::Row* input = nullptr;
  sql::QueryExecutor* executor = nullptr;
  const void* other = nullptr;
  sql::ColumnValues columns;
  std::string text;
  std::size_t hash = 0;
  bool same = false;
};

using RowStepFn = void (*)(RowStep, const sql::TableInfo&, void*&, RowStepIo&);

template <typename Table>
void rowStep(RowStep step, const sql::TableInfo& info, void*& held, RowStepIo& io) {
  using Row = typename Table::RowType;
  const auto& table = static_cast<const Table&>(info);
  auto* row = static_cast<Row*>(held);
  switch (step) {
    case RowStep::map:
      held = new Row(table.map(*io.input));
      break;
    case RowStep::release:
      delete row;
      held = nullptr;
      break;
    case RowStep::columns:
      io.columns = row->toColumns(false);
      break;
    case RowStep::insertRow:
      table.insertRow(*io.executor, *row);
      break;
    case RowStep::insertCompanion:
      // Through the partial row where the table has one.
      if constexpr (requires { row->toCompanion(); }) {
        table.insert(*io.executor, row->toCompanion(false));
      } else {
        table.insertRow(*io.executor, *row);
      }
      break;
    case RowStep::same:
      io.same = *row == *static_cast<const Row*>(io.other);
      break;
    case RowStep::hash:
      io.hash = row->hashValue();
      break;
    case RowStep::text:
      io.text = row->toString();
      break;
  }
}

// A row read by a table's step function, released with it.
class HeldRow {
 public:
  HeldRow(RowStepFn step, const sql::TableInfo& table, const sql::Row& input) : step_(step), table_(table) {
    RowStepIo io;
    io.input = &input;
    step_(RowStep::map, table_, row_, io);
  }
  ~HeldRow() {
    RowStepIo io;
    step_(RowStep::release, table_, row_, io);
  }
  HeldRow(const HeldRow&) = delete;
  HeldRow& operator=(const HeldRow&) = delete;

  sql::ColumnValues toColumns() { return run(RowStep::columns).columns; }
  void insertRow(sql::QueryExecutor& executor) { with(executor, RowStep::insertRow); }
  void insertCompanion(sql::QueryExecutor& executor) { with(executor, RowStep::insertCompanion); }
  bool operator==(const HeldRow& other) const {
    RowStepIo io;
    io.other = other.row_;
    void* row = row_;
    step_(RowStep::same, table_, row, io);
    return io.same;
  }
  std::size_t hashValue() { return run(RowStep::hash).hash; }
  std::string toString() { return run(RowStep::text).text; }

 private:
  RowStepIo run(RowStep step) {
    RowStepIo io;
    step_(step, table_, row_, io);
    return io;
  }
  void with(sql::QueryExecutor& executor, RowStep step) {
    RowStepIo io;
    io.executor = &executor;
    step_(step, table_, row_, io);
  }

  RowStepFn step_;
  const sql::TableInfo& table_;
  void* row_ = nullptr;
};

class SchemaTablesTest : public ::testing::Test {
 protected:
  SchemaTablesTest() {
    for (const auto& d : generatedSchemaEntities()) executor->runCustom(d.make()->createStatement());
  }

  std::vector<sql::Row> stored(const std::string& table) {
    return executor->runSelect("SELECT * FROM \"" + table + "\" ORDER BY rowid;");
  }

  // The stored form reads into a row that writes the same values back; the row and its partial row are written
  // and read back equal.
  void roundTripRows(RowStepFn step, const sql::TableInfo& table, const Overrides& overrides) {
    const std::string name = table.actualTableName();
    SCOPED_TRACE(name);
    for (bool sparse : {false, true}) {
      SCOPED_TRACE(sparse ? "sparse" : "full");
      const StoredSample s = sample(table, overrides, sparse ? 2 : 1, sparse);
      const sql::Row input(std::make_shared<const std::vector<std::string>>(s.names), s.values);
      HeldRow row(step, table, input);
      const sql::ColumnValues written = row.toColumns();
      ASSERT_EQ(written.size(), s.values.size());
      for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i].first, s.names[i]);
        EXPECT_TRUE(written[i].second == s.values[i])
            << s.names[i] << ": " << sql::describe(written[i].second) << " vs " << sql::describe(s.values[i]);
      }

      executor->runCustom("DELETE FROM \"" + name + "\";");
      row.insertRow(*executor);
      auto found = stored(name);
      ASSERT_EQ(found.size(), 1u);
      HeldRow back(step, table, found[0]);
      EXPECT_TRUE(back == row) << back.toString() << " vs " << row.toString();
      EXPECT_EQ(back.hashValue(), row.hashValue());

      executor->runCustom("DELETE FROM \"" + name + "\";");
      row.insertCompanion(*executor);
      found = stored(name);
      ASSERT_EQ(found.size(), 1u);
      HeldRow again(step, table, found[0]);
      EXPECT_TRUE(again == row) << again.toString() << " vs " << row.toString();
      EXPECT_EQ(found[0].values(), s.values);
    }
  }

  template <typename TablePtr>
  void roundTrip(const TablePtr& table, const Overrides& overrides) {
    roundTripRows(&rowStep<std::remove_const_t<typename TablePtr::element_type>>, *table, overrides);
  }

  std::shared_ptr<sql::Connection> connection = sql::Connection::openInMemory();
  std::shared_ptr<sql::QueryExecutor> executor = sql::connectionExecutor(connection);
  GeneratedTables tables;
};

// The stored values that the sample rows of each table need beyond their plain columns: enum texts and JSON
// columns (written from model values, so that the check below compares the stored form of every model).
TEST_F(SchemaTablesTest, RowsAndPartialRowsRoundTrip) {
  using namespace samples;
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"documents", [&] {
         roundTrip(tables.freeDocuments(), {{"format", txt("TABLET146")}, {"units", txt("MM")},
                                            {"size", blob(SizeConverter{}.toJson(Size{210, 297.5}))},
                                            {"pages", model(pages())}, {"artifact_type", txt("INSTANCE")}});
         roundTrip(tables.freeDocContainers(), {{"type", txt("COLUMN")}, {"ordered_ids", model(ids())},
                                                {"rect", blob(RectConverter{}.toJson(Rect{1, 2, 4, 6.5}))}});
         roundTrip(tables.freeDocElements(), {{"rect", blob(RectConverter{}.toJson(Rect{0, 0, 10, 10}))},
                                              {"type", txt("TABLE")}, {"config", model(object())},
                                              {"metadata", model(elementMetadata())}});
         const Overrides form = {{"format", txt("A5")}, {"ui_configs", model(object())}, {"tables_ids", model(ids())}};
         roundTrip(tables.formTemplates(), form);
         roundTrip(tables.formDocuments(), form);
         roundTrip(tables.formTemplateDataViewReferences(), {});
         roundTrip(tables.formDocumentDataViewReferences(), {});
         roundTrip(tables.freeDocDataSources(), {{"tables_ids", model(ids())}});
         roundTrip(tables.freeDocDataViews(), {{"selected_columns_ids", model(tsidsMap())},
                                               {"metadata", model(JsonObject(Json::parse(R"({"all_data":true,"read_only":false})")))}});
       }},
      {"dossier", [&] {
         roundTrip(tables.divider(), {});
         roundTrip(tables.dividerToActions(), {});
         roundTrip(tables.dividerToArtifacts(), {});
         roundTrip(tables.folder(), {});
         roundTrip(tables.folderToArtifacts(), {});
       }},
      {"calendar", [&] {
         roundTrip(tables.calendarEvents(), {{"color_rgb", std::int64_t{4278190335}},
                                             {"repetition", model(repetition())}, {"location", model(location())}});
         roundTrip(tables.calendarEventToActions(), {});
         roundTrip(tables.systemCalendars(), {});
         roundTrip(tables.systemCalendarToActions(), {{"metadata", model(SystemCalendarActionMetadata{Color::fromArgb(0xFF0000FF)})}});
       }},
      {"permissions", [&] {
         roundTrip(tables.users(), {});
         roundTrip(tables.functionalRoles(), {});
         roundTrip(tables.functionalGroups(), {});
         roundTrip(tables.userToFunctionalRoles(), {});
         roundTrip(tables.userToFunctionalRoleToFunctionalGroups(), {});
         roundTrip(tables.functionalGroupToFunctionalRoles(), {});
         roundTrip(tables.artifactPermissions(), {{"target_type", txt("ROLE_IN_GROUP")},
                                                  {"permissions", blob(Json::parse(R"(["SHARE","VIEW"])"))}});
         roundTrip(tables.moduleApplicationPermissions(), {{"target_type", txt("USER_IN_ROLE")}, {"permissions", txt("[1,0]")}});
       }},
      {"match analysis", [&] {
         roundTrip(tables.mAProjects(), {{"teams_placement", txt("AWAY_HOME")}});
         roundTrip(tables.videoFiles(), {});
         roundTrip(tables.videoCuts(), {{"team_metadata", model(VideoCutTeamMetadata{"H", "A", "4-4-2", "3-5-2"})},
                                        {"metadata", model(cutMetadata())}});
         roundTrip(tables.mATemplateTagsHierarchies(), {});
         roundTrip(tables.mAProjectTagsHierarchies(), {});
         roundTrip(tables.mATemplateVideoCutTagHierarchies(), {});
         roundTrip(tables.mAProjectVideoCutTagHierarchies(), {});
         roundTrip(tables.mATemplateVideoCutTags(), {{"tag_metadata", model(MAVideoCutTagMetadata{3})}});
         roundTrip(tables.mAProjectVideoCutTags(), {{"tag_metadata", model(MAVideoCutTagMetadata{-4})}});
         roundTrip(tables.teamConfigurations(), {{"side", txt("AWAY")}, {"number_of_players_in_field", std::int64_t{11}},
                                                 {"markings_configuration_origin", txt("PREDEFINED")}});
         roundTrip(tables.mATeams(), {{"source_type", txt("SQUAD_MODULE")},
                                      {"data_view_metadata", model(MATeamDataViewMetadata{"r1", "r2"})}});
         roundTrip(tables.mAPlayers(), {{"data_view_metadata", model(MAPlayerDataViewMetadata{"a", "b", std::nullopt, "d"})}});
         roundTrip(tables.teamsDataViewData(), {{"teams_data_view_column_mapping_metadata", model(columnMapping())}});
         roundTrip(tables.annotations(), {{"metadata", model(object())}, {"type", txt("BOUNDING_BOX_WITH_ID")}});
         roundTrip(tables.annotationGroups(), {});
         roundTrip(tables.presentations(), {});
         roundTrip(tables.presentationVideoCuts(), {});
         roundTrip(tables.presentationSaves(), {{"type", txt("AGGREGATED")},
                                                {"metadata", model(PresentationSaveMetadata{std::chrono::milliseconds(1500)})}});
         roundTrip(tables.presentationSaveVideoCuts(), {{"metadata", model(savedCut())}});
         roundTrip(tables.templateFields(), {});
         roundTrip(tables.projectFields(), {});
         roundTrip(tables.fieldPlayers(), {{"position", blob(OffsetTypeJsonConverter{}.toJson(Offset{0.25, 0.5}))},
                                           {"color", std::int64_t{4294967295}}});
         const Overrides marking = {{"behaviour", txt("FIXED")}, {"type", txt("VERTICAL")},
                                    {"filled_intervals", model(FilledIntervals{{{0, 0.4}, {0.6, 1}}})},
                                    {"sides_names", model(MarkingSidesNames{"left", ""})}};
         roundTrip(tables.markings(), marking);
         roundTrip(tables.templateMarkings(), marking);
       }},
      {"exercises", [&] {
         roundTrip(tables.exerciseContainers(), {{"representation", model(representation())}, {"type", txt("EXERCISE")}});
         roundTrip(tables.containerObjects(), {{"pos", blob(OffsetTypeJsonConverter{}.toJson(Offset{1, 0}))},
                                               {"type", txt("V_AXIS_OBJECT")}, {"metadata", model(objectMetadata())}});
         roundTrip(tables.projects(), {});
         roundTrip(tables.playFields(), {});
         roundTrip(tables.fields(), {{"dimensions", blob(RectConverter{}.toJson(Rect{0, 0, 120, 90}))}});
         roundTrip(tables.exercisesToProjects(), {});
         roundTrip(tables.animations(), {});
         roundTrip(tables.frames(), {});
         roundTrip(tables.frameObjects(), {{"pos", blob(OffsetTypeJsonConverter{}.toJson(Offset{0.5, 0.5}))},
                                           {"offsets", blob(OffsetListJsonConverter{}.toJson({Offset{0.1, 0.2}, Offset{0.3, 0.4}}))},
                                           {"metadata", model(FrameObjectMetadata{true, 1.5})}});
       }},
      {"tags", [&] {
         roundTrip(tables.tags(), {});
         roundTrip(tables.tagsHierarchies(), {{"tree", blob(Json::parse(R"({"_root":{"data":1,"children":[{"data":2,"children":[]}]}})"))},
                                              {"tag_tree_ids_mapping", blob(Json::parse(R"({"1":"10","2":"-11"})"))}});
         roundTrip(tables.tagsHierarchiesMapping(), {});
       }},
      {"assets, screens, navigation, settings", [&] {
         roundTrip(tables.assets(), {{"type", txt("IMAGE")}, {"device_ids", model(DevicesIds{{"b", "a"}})}});
         roundTrip(tables.screens(), {});
         roundTrip(tables.screenContainers(), {{"meta", model(ScreenMetadata{std::nullopt, 2, 8, 4})},
                                               {"type", txt("COLUMN")}, {"rect", model(ScreenContainerRect{0.25, 0})}});
         roundTrip(tables.elements(), {{"artifact_config", model(ArtifactConfiguration{})},
                                       {"rect", model(ScreenContainerRect{0, 0})}});
         roundTrip(tables.navigationBars(), {{"confs", txt(NavigationBarConfigurationsTypeConverter{}.text(barConfigurations()))}});
         roundTrip(tables.navigationEntries(), {{"confs", txt(R"({"submenuBehavior":"collapsed"})")},
                                                {"action", txt(R"({"type":"screen","artifactId":"42","metadata":null})")},
                                                {"type", txt("SUBMENU")}});
         roundTrip(tables.moduleSettings(), {{"value", model(object())}});
       }},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    run();
  }
}

// Keys, references and checks of the schema, with foreign keys enforced as every opened database has them: a write
// that breaks one is refused with the engine's error and changes nothing; delete actions take what they name.
class SchemaConstraintsTest : public SchemaTablesTest {
 protected:
  SchemaConstraintsTest() {
    connection->execute("PRAGMA foreign_keys = ON;");
    for (const auto& d : generatedSchemaEntities()) {
      if (!d.customIndexes) continue;
      for (const auto& index : d.customIndexes()) executor->runCustom(index);
    }
  }

  // Inserts a row with the given values; every other column gets its default, or else a plain value of its type
  // (JSON columns an empty object, nullable columns NULL).
  void put(const std::string& table, const samples::Overrides& values) {
    auto info = tables.byName(table);
    ASSERT_NE(info, nullptr) << table;
    samples::Overrides all = values;
    for (const auto& column : info->columns()) {
      if (std::string(column.layout->sqlType) == "BLOB" && !all.count(column.name())) {
        all[column.name()] = column.nullable() ? sql::SqlValue{} : samples::blob(Json::object());
      }
    }
    const StoredSample s = sample(*info, all, ++seed_, true);
    sql::ColumnValues columns;
    for (std::size_t i = 0; i < s.names.size(); ++i) {
      const bool given = values.count(s.names[i]) > 0;
      const bool defaulted = info->columns()[i].layout->defaultKind != sql::DefaultKind::none;
      if (given || (!sql::isNull(s.values[i]) && !defaulted)) columns.emplace_back(s.names[i], s.values[i]);
    }
    sql::insertValues(*executor, *info, columns, sql::InsertMode::insert);
  }

  // The write fails with the engine's constraint error and leaves the table as it was.
  void refused(const std::string& table, const std::function<void()>& write) {
    const auto before = count(table);
    try {
      write();
      ADD_FAILURE() << "the write was accepted";
    } catch (const sql::SqlError& e) {
      EXPECT_NE(std::string(e.what()).find("constraint"), std::string::npos) << e.what();
    }
    EXPECT_EQ(count(table), before);
  }

  std::int64_t count(const std::string& table, const std::string& where = "1") {
    return executor->runSelect("SELECT count(*) AS n FROM \"" + table + "\" WHERE " + where + ";")[0].readInt("n");
  }
  void run(const std::string& statement) { executor->runCustom(statement); }

  // One artifact coordinate and two references between it and itself.
  void references() {
    put("references_manager__artifact_coordinates", {{"id", std::int64_t{1}}});
    put("references_manager__artifact_coordinates", {{"id", std::int64_t{2}}});
    put("references_manager__artifact_references", {{"id", std::int64_t{1}}, {"source_artifact_coordinate_id", std::int64_t{1}},
                                                    {"destination_artifact_coordinate_id", std::int64_t{2}}});
    put("references_manager__artifact_references", {{"id", std::int64_t{2}}, {"source_artifact_coordinate_id", std::int64_t{2}},
                                                    {"destination_artifact_coordinate_id", std::int64_t{1}}});
  }

  int seed_ = 10;
};

using I = std::int64_t;

TEST_F(SchemaConstraintsTest, DocumentsTables) {
  references();
  put("document_manager__free_documents", {{"id", I{1}}, {"origin_document_reference_id", I{1}}});
  put("document_manager__free_containers", {{"id", I{1}}, {"document_id", I{1}}});
  put("document_manager__free_containers", {{"id", I{2}}, {"document_id", I{1}}, {"parent_container", I{1}}});
  put("document_manager__free_doc_data_sources", {{"id", I{1}}, {"document_id", I{1}}});
  put("document_manager__free_doc_data_views", {{"id", I{1}}, {"document_id", I{1}}, {"artifact_reference_id", I{2}},
                                                {"dm_data_source_id", I{1}}});
  put("document_manager__free_doc_elements", {{"id", I{1}}, {"container_id", I{2}}, {"dm_data_view_id", I{1}},
                                              {"artifact_reference_id", I{2}}});
  put("document_manager__free_doc_elements", {{"id", I{2}}, {"container_id", I{2}}, {"parent_element", I{1}}});

  refused("document_manager__free_doc_elements", [&] { put("document_manager__free_doc_elements", {{"id", I{3}}, {"container_id", I{99}}}); });
  refused("references_manager__artifact_references", [&] { run("DELETE FROM references_manager__artifact_references WHERE id = 2;"); });

  run("DELETE FROM document_manager__free_doc_elements WHERE id = 1;");
  EXPECT_EQ(count("document_manager__free_doc_elements", "id = 2 AND parent_element IS NULL"), 1);
  run("DELETE FROM document_manager__free_doc_data_views WHERE id = 1;");
  run("DELETE FROM references_manager__artifact_references WHERE id = 1;");
  EXPECT_EQ(count("document_manager__free_documents", "origin_document_reference_id IS NULL"), 1);
  run("DELETE FROM document_manager__free_containers WHERE id = 1;");
  EXPECT_EQ(count("document_manager__free_containers", "id = 2 AND parent_container IS NULL"), 1);
  run("UPDATE document_manager__free_documents SET status = 'DELETED';");
  EXPECT_EQ(count("document_manager__free_containers"), 1) << "a soft delete takes nothing with it";
  run("DELETE FROM document_manager__free_documents;");
  for (const char* t : {"document_manager__free_containers", "document_manager__free_doc_elements",
                        "document_manager__free_doc_data_sources", "document_manager__free_doc_data_views"}) {
    EXPECT_EQ(count(t), 0) << t;
  }
}

TEST_F(SchemaConstraintsTest, FormTables) {
  references();
  put("document_manager__form_templates", {{"id", I{1}}});
  put("document_manager__form_documents", {{"id", I{1}}, {"template_id", I{1}}, {"status", txt("DELETED")}});
  refused("document_manager__form_documents", [&] { put("document_manager__form_documents", {{"id", I{2}}, {"template_id", I{1}}}); });
  put("document_manager__form_documents", {{"id", I{3}}, {"template_id", I{77}}});
  EXPECT_EQ(count("document_manager__form_templates", "status = 'ACTIVE'"), 1);

  put("document_manager__form_template_data_view_references", {{"id", I{1}}, {"artifact_reference_id", I{1}}, {"document_id", I{1}}});
  refused("document_manager__form_template_data_view_references", [&] {
    put("document_manager__form_template_data_view_references", {{"id", I{2}}, {"artifact_reference_id", I{2}}, {"document_id", I{1}}});
  });
  refused("document_manager__form_document_data_view_references", [&] {
    put("document_manager__form_document_data_view_references", {{"id", I{3}}, {"artifact_reference_id", I{1}}, {"document_id", I{42}}});
  });
  put("document_manager__form_document_data_view_references", {{"id", I{4}}, {"artifact_reference_id", I{1}}, {"document_id", I{3}}});
  run("UPDATE document_manager__form_templates SET status = 'DELETED';");
  EXPECT_EQ(count("document_manager__form_template_data_view_references"), 1);
  run("DELETE FROM references_manager__artifact_references WHERE id = 1;");
  EXPECT_EQ(count("document_manager__form_template_data_view_references"), 0);
  EXPECT_EQ(count("document_manager__form_document_data_view_references"), 0);
}

TEST_F(SchemaConstraintsTest, DossierTables) {
  references();
  put("dossier__divider", {{"id", I{1}}});
  put("dossier__divider", {{"id", I{2}}, {"status", txt("DELETED")}});
  EXPECT_EQ(count("dossier__divider", "id = 1 AND status = 'ACTIVE'"), 1);
  put("dossier__divider_to_actions", {{"id", I{1}}, {"divider_id", I{1}}, {"artifact_reference_id", I{1}}});
  put("dossier__divider_to_artifacts", {{"id", I{1}}, {"divider_id", I{2}}, {"artifact_reference_id", I{1}}});
  refused("dossier__divider_to_artifacts", [&] {
    put("dossier__divider_to_artifacts", {{"id", I{2}}, {"divider_id", I{1}}, {"artifact_reference_id", I{1}}});
  });
  put("dossier__folder", {{"id", I{1}}, {"divider_id", I{1}}});
  put("dossier__folder", {{"id", I{2}}, {"divider_id", I{1}}, {"parent_id", I{1}}});
  put("dossier__folder", {{"id", I{3}}, {"divider_id", I{1}}, {"parent_id", I{2}}});
  EXPECT_EQ(count("dossier__folder", "position_in_level = 0"), 3);
  put("dossier__folder_to_artifacts", {{"id", I{1}}, {"folder_id", I{2}}, {"divider_to_artifact_id", I{1}}});
  put("dossier__folder_to_artifacts", {{"id", I{2}}, {"folder_id", I{3}}, {"divider_to_artifact_id", I{1}}});
  refused("dossier__folder_to_artifacts", [&] {
    put("dossier__folder_to_artifacts", {{"id", I{3}}, {"folder_id", I{2}}, {"divider_to_artifact_id", I{1}}});
  });
  refused("dossier__divider_to_artifacts", [&] { run("DELETE FROM dossier__divider_to_artifacts WHERE id = 1;"); });
  refused("references_manager__artifact_references", [&] { run("DELETE FROM references_manager__artifact_references WHERE id = 1;"); });

  run("DELETE FROM dossier__folder WHERE id = 2;");
  EXPECT_EQ(count("dossier__folder", "id = 3 AND parent_id IS NULL"), 1);
  EXPECT_EQ(count("dossier__folder_to_artifacts"), 1);
  EXPECT_EQ(count("dossier__divider_to_artifacts"), 1) << "the artifact stays filed in its divider";
  run("DELETE FROM dossier__folder_to_artifacts;");
  run("DELETE FROM dossier__divider WHERE id = 1;");
  EXPECT_EQ(count("dossier__divider_to_actions"), 0);
  EXPECT_EQ(count("dossier__folder"), 0);
}

TEST_F(SchemaConstraintsTest, CalendarTables) {
  references();
  put("calendar__calendar_events", {{"id", I{1}}});
  EXPECT_EQ(count("calendar__calendar_events", "status = 'ACTIVE' AND repetition IS NULL AND location IS NULL"), 1);
  put("calendar__calendar_event_to_actions", {{"id", I{1}}, {"calendar_event_id", I{1}}, {"artifact_reference_id", I{1}}});
  put("calendar__calendar_event_to_actions", {{"id", I{2}}, {"calendar_event_id", I{1}}, {"artifact_reference_id", I{2}}});
  refused("calendar__calendar_event_to_actions", [&] {
    put("calendar__calendar_event_to_actions", {{"id", I{3}}, {"calendar_event_id", I{9}}, {"artifact_reference_id", I{1}}});
  });
  put("calendar__system_calendars", {{"id", I{1}}});
  put("calendar__system_calendar_to_actions", {{"id", I{1}}, {"system_calendar_id", I{1}}, {"artifact_reference_id", I{2}}});
  run("DELETE FROM references_manager__artifact_references WHERE id = 1;");
  EXPECT_EQ(count("calendar__calendar_event_to_actions"), 1);
  run("DELETE FROM calendar__calendar_events;");
  EXPECT_EQ(count("calendar__calendar_event_to_actions"), 0);
  run("DELETE FROM calendar__system_calendars;");
  EXPECT_EQ(count("calendar__system_calendar_to_actions"), 0);
}

TEST_F(SchemaConstraintsTest, UsersRolesGroupsAndPermissions) {
  references();
  const std::string users = "authentication_controller__users";
  put(users, {{"id", I{1}}, {"email", sql::SqlValue{}}, {"external_id", sql::SqlValue{}}});
  put(users, {{"id", I{2}}, {"email", sql::SqlValue{}}, {"external_id", sql::SqlValue{}}});
  put(users, {{"id", I{3}}, {"email", txt("a@b")}});
  refused(users, [&] { put(users, {{"id", I{4}}, {"email", txt("a@b")}}); });
  put("authentication_controller__functional_roles", {{"id", I{1}}, {"name", txt("Coach")}});
  put("authentication_controller__functional_roles", {{"id", I{2}}, {"name", txt("coach")}});
  refused("authentication_controller__functional_roles",
          [&] { put("authentication_controller__functional_roles", {{"id", I{3}}, {"name", txt("Coach")}}); });
  put("authentication_controller__functional_groups", {{"id", I{1}}, {"name", txt("Coach")}});
  put("authentication_controller__user_to_functional_roles", {{"id", I{1}}, {"user_id", I{1}}, {"functional_role_id", I{1}}});
  put("authentication_controller__user_to_functional_roles", {{"id", I{2}}, {"user_id", I{1}}, {"functional_role_id", I{1}}});
  put("authentication_controller__user_to_functional_roles", {{"id", I{3}}, {"user_id", I{2}}, {"functional_role_id", I{2}}});
  put("authentication_controller__user_to_functional_role_to_functional_groups",
      {{"id", I{1}}, {"user_to_functional_role_id", I{3}}, {"functional_group_id", I{1}}});
  put("authentication_controller__functional_group_to_functional_roles",
      {{"id", I{1}}, {"functional_group_id", I{1}}, {"functional_role_id", I{2}}});

  put("references_manager__artifact_coordinates", {{"id", I{3}}});
  const std::string permissions = "authentication_controller__artifact_permissions";
  put(permissions, {{"id", I{1}}, {"artifact_coordinate_id", I{1}}, {"target_type", txt("ALL")}, {"updated_by_user_id", I{3}}});
  put(permissions, {{"id", I{2}}, {"artifact_coordinate_id", I{1}}, {"target_type", txt("ALL")}});
  put(permissions, {{"id", I{3}}, {"artifact_coordinate_id", I{3}}, {"target_type", txt("USER")}, {"target_id", I{1}}});
  refused(permissions, [&] {
    put(permissions, {{"id", I{4}}, {"artifact_coordinate_id", I{3}}, {"target_type", txt("USER")}, {"target_id", I{1}}});
  });

  // One row per module application, target type and target: two users may each hold a right on one module.
  const std::string modules = "authentication_controller__module_application_permissions";
  put(modules, {{"id", I{1}}, {"module_application_name", txt("calendar")}, {"target_type", txt("USER")}, {"target_id", I{1}}});
  put(modules, {{"id", I{2}}, {"module_application_name", txt("calendar")}, {"target_type", txt("USER")}, {"target_id", I{2}}});
  refused(modules, [&] {
    put(modules, {{"id", I{3}}, {"module_application_name", txt("calendar")}, {"target_type", txt("USER")}, {"target_id", I{2}}});
  });

  run("DELETE FROM authentication_controller__users WHERE id = 3;");
  EXPECT_EQ(count(permissions, "id = 1 AND updated_by_user_id IS NULL"), 1);
  run("DELETE FROM authentication_controller__users WHERE id = 2;");
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles"), 2);
  EXPECT_EQ(count("authentication_controller__user_to_functional_role_to_functional_groups"), 0);
  EXPECT_EQ(count("authentication_controller__functional_group_to_functional_roles"), 1);
  run("DELETE FROM authentication_controller__functional_roles WHERE id = 2;");
  EXPECT_EQ(count("authentication_controller__functional_group_to_functional_roles"), 0);
  run("DELETE FROM authentication_controller__functional_roles WHERE id = 1;");
  EXPECT_EQ(count("authentication_controller__user_to_functional_roles"), 0);
  EXPECT_EQ(count(permissions, "target_id = 1"), 1) << "a permission's target is not a reference";
  run("DELETE FROM references_manager__artifact_coordinates WHERE id = 3;");
  EXPECT_EQ(count(permissions), 2);
}

TEST_F(SchemaConstraintsTest, MatchAnalysisTables) {
  references();
  put("match_analysis__ma_projects", {{"id", I{1}}});
  put("match_analysis__ma_projects", {{"id", I{2}}});
  EXPECT_EQ(count("match_analysis__ma_projects", "status = 'ACTIVE'"), 2);
  put("match_analysis__video_files", {{"id", I{1}}, {"asset_artifact_reference_id", I{1}}, {"ma_project_id", I{1}}});
  put("match_analysis__ma_project_ma_tags_hierarchies", {{"id", I{1}}, {"ma_project_id", I{1}}});
  refused("match_analysis__ma_project_ma_tags_hierarchies",
          [&] { put("match_analysis__ma_project_ma_tags_hierarchies", {{"id", I{2}}, {"ma_project_id", I{1}}}); });
  put("match_analysis__ma_project_video_cut_tag_hierarchies",
      {{"id", I{1}}, {"tag_hierarchy_artifact_reference_id", I{2}}, {"ma_tags_hierarchy_id", I{1}}});
  put("match_analysis__ma_project_video_cut_tags", {{"id", I{1}}, {"tag_artifact_reference_id", I{2}}, {"video_cut_tag_hierarchy_id", I{1}}});
  put("match_analysis__ma_project_video_cut_tags",
      {{"id", I{2}}, {"tag_artifact_reference_id", I{2}}, {"video_cut_tag_hierarchy_id", I{1}}, {"inverse_tag", I{1}}});
  EXPECT_EQ(count("match_analysis__ma_project_video_cut_tags", "allow_cuts = 0"), 2);
  put("match_analysis__video_cuts", {{"id", I{1}}, {"video_file_id", I{1}}, {"ma_project_id", I{1}}, {"video_cut_tag_id", I{1}},
                                     {"team_tag_reference_id", I{1}}});
  EXPECT_EQ(count("match_analysis__video_cuts", "favorite = 0"), 1);
  refused("match_analysis__video_cuts", [&] { run("UPDATE match_analysis__video_cuts SET favorite = 2;"); });
  refused("match_analysis__ma_project_video_cut_tags", [&] { run("DELETE FROM match_analysis__ma_project_video_cut_tags WHERE id = 1;"); });
  refused("match_analysis__ma_project_video_cut_tag_hierarchies",
          [&] { run("DELETE FROM match_analysis__ma_project_video_cut_tag_hierarchies;"); });
  put("match_analysis__annotations_groups", {{"id", I{1}}, {"video_cut_id", I{1}}});
  put("match_analysis__annotations", {{"id", I{1}}, {"video_cut_id", I{1}}, {"annotation_group_id", I{1}}, {"type", txt("PAUSE")}});
  run("DELETE FROM match_analysis__annotations_groups;");
  EXPECT_EQ(count("match_analysis__annotations", "annotation_group_id IS NULL"), 1);
  put("match_analysis__presentations", {{"id", I{1}}, {"ma_project_id", I{1}}});
  refused("match_analysis__presentations", [&] { put("match_analysis__presentations", {{"id", I{2}}, {"ma_project_id", I{1}}}); });
  put("match_analysis__presentation_video_cuts", {{"id", I{1}}, {"presentation_id", I{1}}, {"video_cut_id", I{1}}});
  refused("match_analysis__presentation_video_cuts",
          [&] { put("match_analysis__presentation_video_cuts", {{"id", I{2}}, {"presentation_id", I{1}}, {"video_cut_id", I{1}}}); });

  // A team configuration names its project without a delete action: the project row cannot go while it exists.
  put("match_analysis__team_configurations", {{"id", I{1}}, {"ma_project_id", I{2}}, {"side", txt("HOME")},
                                               {"number_of_players_in_field", I{0}}});
  put("match_analysis__team_configurations", {{"id", I{2}}, {"ma_project_id", I{2}}, {"side", txt("AWAY")},
                                               {"number_of_players_in_field", I{11}}});
  refused("match_analysis__team_configurations", [&] {
    put("match_analysis__team_configurations", {{"id", I{3}}, {"ma_project_id", I{2}}, {"side", txt("HOME")},
                                                 {"number_of_players_in_field", I{0}}});
  });
  refused("match_analysis__team_configurations",
          [&] { run("UPDATE match_analysis__team_configurations SET number_of_players_in_field = number_of_players_in_field + 1 WHERE id = 2;"); });
  refused("match_analysis__team_configurations",
          [&] { run("UPDATE match_analysis__team_configurations SET number_of_players_in_field = number_of_players_in_field - 1 WHERE id = 1;"); });
  refused("match_analysis__ma_projects", [&] { run("DELETE FROM match_analysis__ma_projects WHERE id = 2;"); });
  put("match_analysis__ma_teams", {{"id", I{1}}, {"ma_team_configuration_id", I{1}}, {"logo_artifact_reference_id", I{2}}});
  refused("match_analysis__ma_teams", [&] { put("match_analysis__ma_teams", {{"id", I{2}}, {"ma_team_configuration_id", I{1}}}); });
  put("match_analysis__ma_players", {{"id", I{1}}, {"team_id", I{1}}});
  put("match_analysis__field_players", {{"id", I{1}}, {"player_id", I{1}}, {"ma_team_configuration_id", I{1}}});
  put("match_analysis__field_players", {{"id", I{2}}, {"player_id", I{1}}, {"ma_team_configuration_id", I{2}}});
  refused("match_analysis__field_players",
          [&] { put("match_analysis__field_players", {{"id", I{3}}, {"player_id", I{1}}, {"ma_team_configuration_id", I{1}}}); });
  put("match_analysis__markings", {{"id", I{1}}, {"ma_team_configuration_id", I{1}}});
  run("DELETE FROM match_analysis__team_configurations WHERE id = 1;");
  EXPECT_EQ(count("match_analysis__ma_teams"), 0);
  EXPECT_EQ(count("match_analysis__ma_players"), 0);
  EXPECT_EQ(count("match_analysis__field_players"), 0) << "the player's other pitch goes with the player";
  EXPECT_EQ(count("match_analysis__markings"), 0);

  // Removing the first project takes its files, cuts, tags, presentation and tags hierarchy in one statement.
  run("DELETE FROM match_analysis__ma_projects WHERE id = 1;");
  for (const char* t : {"match_analysis__video_files", "match_analysis__video_cuts", "match_analysis__annotations",
                        "match_analysis__ma_project_ma_tags_hierarchies", "match_analysis__ma_project_video_cut_tag_hierarchies",
                        "match_analysis__ma_project_video_cut_tags", "match_analysis__presentations",
                        "match_analysis__presentation_video_cuts"}) {
    EXPECT_EQ(count(t), 0) << t;
  }
  EXPECT_EQ(count("references_manager__artifact_references"), 2);

  // At most one active aggregated save per project; individual and deleted saves are free.
  const std::string saves = "match_analysis__presentation_saves";
  put(saves, {{"id", I{1}}, {"ma_project_id", I{2}}, {"type", txt("AGGREGATED")}});
  refused(saves, [&] { put(saves, {{"id", I{2}}, {"ma_project_id", I{2}}, {"type", txt("AGGREGATED")}}); });
  put(saves, {{"id", I{3}}, {"ma_project_id", I{2}}, {"type", txt("INDIVIDUAL")}});
  put(saves, {{"id", I{4}}, {"ma_project_id", I{2}}, {"type", txt("INDIVIDUAL")}});
  run("UPDATE match_analysis__presentation_saves SET status = 'DELETED' WHERE id = 1;");
  put(saves, {{"id", I{5}}, {"ma_project_id", I{2}}, {"type", txt("AGGREGATED")}, {"project_artifact_reference_id", I{2}}});
  put("match_analysis__presentation_save_video_cuts", {{"id", I{1}}, {"presentation_save_id", I{5}}, {"asset_artifact_reference_id", I{1}}});
  run("DELETE FROM references_manager__artifact_references WHERE id = 2;");
  EXPECT_EQ(count(saves, "id = 5"), 0);
  EXPECT_EQ(count("match_analysis__presentation_save_video_cuts"), 0);
}

TEST_F(SchemaConstraintsTest, ExercisesTagsAssetsScreensAndSettings) {
  references();
  put("exercises_editor__fields", {{"id", I{1}}});
  put("exercises_editor__projects", {{"id", I{1}}});
  put("exercises_editor__play_fields", {{"id", I{1}}, {"field_id", I{1}}, {"project_id", I{1}}});
  refused("exercises_editor__play_fields", [&] { put("exercises_editor__play_fields", {{"id", I{2}}, {"field_id", I{1}}, {"project_id", I{1}}}); });
  refused("exercises_editor__fields", [&] { run("DELETE FROM exercises_editor__fields;"); });
  put("exercises_editor__exercise_containers", {{"id", I{1}}, {"type", txt("EXERCISE")}});
  put("exercises_editor__container_objects", {{"id", I{1}}, {"container_id", I{1}}, {"type", txt("PLAYER")}});
  put("exercises_editor__container_objects", {{"id", I{2}}, {"container_id", I{1}}, {"type", txt("BALL")}});
  put("exercises_editor__animations", {{"id", I{1}}, {"exercise_id", I{1}}});
  put("exercises_editor__frames", {{"id", I{1}}, {"animation_id", I{1}}, {"number", I{0}}});
  put("exercises_editor__frames", {{"id", I{2}}, {"animation_id", I{1}}, {"number", I{0}}});
  put("exercises_editor__frame_objects", {{"frame_id", I{1}}, {"object_id", I{1}}, {"relation_object_id", I{2}}});
  put("exercises_editor__frame_objects", {{"frame_id", I{1}}, {"object_id", I{2}}, {"relation_object_id", I{1}}});
  refused("exercises_editor__frame_objects", [&] { put("exercises_editor__frame_objects", {{"frame_id", I{1}}, {"object_id", I{1}}}); });
  put("exercises_editor__exercises_to_projects", {{"id", I{1}}, {"exercise_id", I{1}}, {"project_artifact_reference_id", I{1}}});
  refused("exercises_editor__exercises_to_projects",
          [&] { put("exercises_editor__exercises_to_projects", {{"id", I{2}}, {"exercise_id", I{1}}, {"project_artifact_reference_id", I{2}}}); });
  run("DELETE FROM exercises_editor__container_objects WHERE id = 2;");
  EXPECT_EQ(count("exercises_editor__frame_objects"), 0) << "the ball takes the paired player's frame object too";
  run("DELETE FROM exercises_editor__exercise_containers;");
  for (const char* t : {"exercises_editor__container_objects", "exercises_editor__animations", "exercises_editor__frames",
                        "exercises_editor__exercises_to_projects"}) {
    EXPECT_EQ(count(t), 0) << t;
  }
  run("DELETE FROM exercises_editor__projects;");
  EXPECT_EQ(count("exercises_editor__play_fields"), 0);

  put("tags__tags", {{"id", I{1}}, {"display_name", txt("Goal")}, {"status", txt("DELETED")}});
  put("tags__tags", {{"id", I{2}}, {"display_name", txt("goal")}});
  refused("tags__tags", [&] { put("tags__tags", {{"id", I{3}}, {"display_name", txt("Goal")}}); });
  put("tags__tags_hierarchies", {{"id", I{1}}});
  const std::string mapping = "tags__tags_hierarchies_mapping";
  put(mapping, {{"tag_id", I{1}}, {"hierarchy_id", I{1}}, {"internal_id", I{1}}, {"parent_internal_id", sql::SqlValue{}}});
  put(mapping, {{"tag_id", I{1}}, {"hierarchy_id", I{1}}, {"internal_id", I{2}}, {"parent_internal_id", sql::SqlValue{}}});
  put(mapping, {{"tag_id", I{2}}, {"hierarchy_id", I{1}}, {"internal_id", I{3}}, {"parent_internal_id", I{1}}});
  put(mapping, {{"tag_id", I{2}}, {"hierarchy_id", I{1}}, {"internal_id", I{4}}, {"parent_internal_id", I{2}}});
  refused(mapping, [&] { put(mapping, {{"tag_id", I{2}}, {"hierarchy_id", I{1}}, {"internal_id", I{5}}, {"parent_internal_id", I{1}}}); });
  refused(mapping, [&] { put(mapping, {{"tag_id", I{2}}, {"hierarchy_id", I{1}}, {"internal_id", I{3}}, {"parent_internal_id", I{9}}}); });
  refused("tags__tags", [&] { run("DELETE FROM tags__tags WHERE id = 1;"); });
  run("DELETE FROM tags__tags_hierarchies;");
  EXPECT_EQ(count(mapping), 0);

  put("assets_manager__assets", {{"id", I{1}}, {"content_hash", txt("ab")}, {"status", txt("DELETED")}});
  refused("assets_manager__assets", [&] { put("assets_manager__assets", {{"id", I{2}}, {"content_hash", txt("ab")}}); });
  refused("assets_manager__assets", [&] { run("UPDATE assets_manager__assets SET uploaded_to_cloud = 2;"); });

  put("screens__screens", {{"id", I{1}}});
  put("screens__screen_containers", {{"id", I{1}}, {"screen_id", I{1}}, {"type", txt("ROW")}});
  put("screens__screen_containers", {{"id", I{2}}, {"screen_id", I{1}}, {"type", txt("ROW")}, {"associated_parent_container_id", I{1}}});
  put("screens__elements", {{"id", I{1}}, {"screen_container_id", I{2}}, {"artifact_reference_id", I{1}}});
  refused("screens__screen_containers", [&] { run("DELETE FROM screens__screen_containers WHERE id = 2;"); });
  refused("screens__screen_containers", [&] { run("DELETE FROM screens__screen_containers WHERE id = 1;"); });
  refused("screens__screens", [&] { run("DELETE FROM screens__screens;"); });
  run("UPDATE screens__screens SET status = 'DELETED';");
  EXPECT_EQ(count("screens__elements"), 1);

  put("navigation_bar__navigation_entries", {{"id", I{1}}, {"type", txt("SUBMENU")}});
  put("navigation_bar__navigation_entries", {{"id", I{2}}, {"type", txt("ENTRY")}, {"associated_parent_entry_id", I{1}}});
  run("DELETE FROM navigation_bar__navigation_entries WHERE id = 1;");
  EXPECT_EQ(count("navigation_bar__navigation_entries", "associated_parent_entry_id = 1"), 1);

  put("settings_manager__module_settings", {{"id", I{1}}, {"module_name", txt("dossier")}, {"key", txt("k")}});
  put("settings_manager__module_settings", {{"id", I{2}}, {"module_name", txt("tags")}, {"key", txt("k")}});
  refused("settings_manager__module_settings",
          [&] { put("settings_manager__module_settings", {{"id", I{3}}, {"module_name", txt("dossier")}, {"key", txt("k")}}); });
}


// Only the columns without a converter take part in the check before a write; a missing converted value is left to
// the engine's NOT NULL.
TEST_F(SchemaTablesTest, IntegrityCheckNamesTheMissingPlainColumns) {
  struct Case {
    const char* name;
    std::function<void()> check;
    std::string missing;  // the field reported missing, or empty when the check passes
  };
  auto message = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const sql::InvalidDataError& e) {
      return e.what();
    }
    return {};
  };
  const std::vector<Case> cases = {
      {"screen without status", [&] {
         ScreensCompanion c;
         c.name = "s";
         c.isMain = true;
         tables.screens()->validateIntegrity(c, true);
       }, "status"},
      {"tag without colour", [&] {
         TagsCompanion c;
         c.displayName = "a";
         c.normalizedName = "a";
         tables.tags()->validateIntegrity(c, true);
       },
       "colorRGB"},
      {"saved presentation without date",
       [&] {
         PresentationSavesCompanion c;
         c.name = "n";
         c.containsDescription = false;
         tables.presentationSaves()->validateIntegrity(c, true);
       },
       "creationDate"},
      {"field without type", [&] {
         FieldsCompanion c;
         c.name = "f";
         tables.fields()->validateIntegrity(c, true);
       }, "type"},
      {"marking without reference", [&] {
         MarkingsCompanion c;
         c.position = 0.5;
         tables.markings()->validateIntegrity(c, true);
       }, "createdFrom"},
      {"document without name", [&] { tables.freeDocuments()->validateIntegrity(FreeDocumentsCompanion{}, true); }, "name"},
      {"folder without name", [&] { tables.folder()->validateIntegrity(FolderCompanion{}, true); }, "name"},
      {"action without identifier", [&] { tables.calendarEventToActions()->validateIntegrity(CalendarEventToActionsCompanion{}, true); },
       "actionIdentifier"},
      {"video cut tag without pre-time", [&] {
         MATemplateVideoCutTagsCompanion c;
         c.colorRGB = std::int64_t{1};
         tables.mATemplateVideoCutTags()->validateIntegrity(c, true);
       }, ""},
      {"link rows check nothing", [&] { tables.userToFunctionalRoles()->validateIntegrity(UserToFunctionalRole{}, true); }, ""},
      {"update without required columns", [&] {
         ScreensCompanion c;
         c.isMain = false;
         tables.screens()->validateIntegrity(c, false);
       }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string m = message(c.check);
    if (c.missing.empty()) {
      EXPECT_EQ(m, "");
    } else {
      EXPECT_NE(m.find("\u2022 " + c.missing + ": This value was required, but isn't present\n"), std::string::npos) << m;
    }
  }
}

// Templates are written with their status, so every inserted template stores "ACTIVE" explicitly; a tag's
// partial row leaves it to the column's default.
TEST_F(SchemaTablesTest, PartialRowInsertsOfTemplatesSetTheirStatus) {
  struct Case {
    const char* name;
    sql::ColumnValues columns;
    std::optional<std::string> status;  // the status written, none when the column is left out
  };
  const Tsid owner(7);
  const std::vector<Case> cases = {
      {"template tags hierarchy", MATemplateTagsHierarchiesCompanion::insert("Tags", owner).toColumns(), "ACTIVE"},
      {"template field", TemplateFieldsCompanion::insert("Field", 105.0, 68.0, owner).toColumns(), "ACTIVE"},
      {"tag", TagsCompanion::insert("A", "a", 1, core::DateTime(std::chrono::microseconds(0)), owner).toColumns(),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto it = std::find_if(c.columns.begin(), c.columns.end(), [](const auto& column) { return column.first == "status"; });
    if (!c.status) {
      EXPECT_EQ(it, c.columns.end());
      continue;
    }
    ASSERT_NE(it, c.columns.end());
    ASSERT_TRUE(std::holds_alternative<std::string>(it->second));
    EXPECT_EQ(std::get<std::string>(it->second), *c.status);
  }
}

TEST_F(SchemaTablesTest, AnnotationFormAndLists) {
  Annotation a{.id = Tsid(7), .name = "pause", .startDuration = Duration(1'500'000), .endDuration = Duration(2'000'900),
               .metadata = samples::object(), .type = AnnotationType::boundingBoxWithId, .timelineOrder = 3,
               .videoCutId = Tsid(-9), .annotationGroupId = std::nullopt, .playerId = Tsid(4)};
  const Json json = annotationToJson(a);
  EXPECT_EQ(json.dump(), R"({"id":"7","name":"pause","startDuration":1500000,"endDuration":2000900,)"
                         R"("metadata":{"z":[1,2.5,{"b":null,"a":"x"}],"a":true},"type":"boundingBoxWithId",)"
                         R"("timelineOrder":3,"videoCutId":"-9","annotationGroupId":null,"playerId":"4"})");
  EXPECT_EQ(annotationFromJson(json), a);

  // Stored in whole milliseconds: the fraction of a millisecond is lost, the JSON form is the stored value x 1000.
  executor->runCustom("DELETE FROM match_analysis__annotations;");
  tables.annotations()->insertRow(*executor, a);
  const Annotation back = tables.annotations()->map(stored("match_analysis__annotations").at(0));
  EXPECT_EQ(annotationToJson(back)["endDuration"], 2'000'000);
  EXPECT_EQ(stored("match_analysis__annotations").at(0).readString("type"), "BOUNDING_BOX_WITH_ID");

  Annotation reordered = a;
  reordered.metadata = JsonObject(Json::parse(R"({"a": true, "z": [1, 2.5, {"a": "x", "b": null}]})"));
  EXPECT_EQ(reordered, a) << "metadata compares by content";
  EXPECT_EQ(reordered.hashValue(), a.hashValue());
  reordered.metadata = JsonObject(Json::parse(R"({"a": true, "z": [2.5, 1, {"a": "x", "b": null}]})"));
  EXPECT_NE(reordered, a) << "list order counts";

  Annotation pause = a;
  pause.type = AnnotationType::pause;
  Annotation arrow = a;
  arrow.type = AnnotationType::arrow;
  const std::vector<Annotation> list = {arrow, pause, a, pause};
  EXPECT_EQ(pauseAnnotations(list), (std::vector<Annotation>{pause, pause}));
  EXPECT_EQ(gameAnnotations(list), (std::vector<Annotation>{arrow, a}));
  EXPECT_TRUE(pauseAnnotations({arrow}).empty());
  EXPECT_TRUE(gameAnnotations({pause}).empty());
}

TEST_F(SchemaTablesTest, DefaultFieldIsStoredAsGiven) {
  const Field& field = hardCodedField();
  tables.fields()->insertRow(*executor, field);
  const auto rows = stored("exercises_editor__fields");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].readInt("id"), 1);
  EXPECT_EQ(rows[0].readInt("background"), 2);
  EXPECT_EQ(DigestedJsonb::extractValueOrOriginal(DigestedJsonb::fromSqlJson(rows[0].at("dimensions"))).dump(),
            "[0.0,0.0,120.0,90.0]");
  EXPECT_EQ(tables.fields()->map(rows[0]), field);
}

// The JSON columns' converters, under the names their readers use, read the stored form.
TEST(NamedColumnConvertersTest, ReadTheStoredForm) {
  const auto stored = [](const Json& value) { return DigestedJsonb::toSqlJson(value); };
  const auto rect = stored(Json::array({1.0, 2.0, 3.0, 4.0}));
  EXPECT_EQ(FreeDocContainersTable::containerRectBinaryConverter().fromSql(rect), core::Rect::fromLTWH(1, 2, 3, 4));
  EXPECT_EQ(FreeDocElementsTable::elementRectBinaryConverter().fromSql(rect), core::Rect::fromLTWH(1, 2, 3, 4));
  EXPECT_EQ(FreeDocContainersTable::orderedIdsBinaryConverter().fromSql(stored(Json{{"ids", {"5", "3"}}})),
            (TsidsList{{Tsid(5), Tsid(3)}}));
  EXPECT_EQ(FreeDocElementsTable::configBinaryConverter().fromSql(stored(Json{{"b", 1}, {"a", 2}})),
            JsonObject(Json{{"a", 2}, {"b", 1}}));
  for (const auto* ids : {&FormTemplatesTable::formTemplateTablesIdsBinaryConverter(),
                          &FormDocumentsTable::formDocumentTablesIdsBinaryConverter()}) {
    EXPECT_EQ(ids->fromSql(stored(Json{{"ids", {"5", "12"}}})), (TsidsList{{Tsid(5), Tsid(12)}}));
  }
  // A document's data sources and views: the tables' ids, the selection table by table, the two flags.
  EXPECT_EQ(FreeDocDataSourcesTable::dataSourceTablesIdsBinaryConverter().fromSql(stored(Json{{"ids", {"9"}}})),
            (TsidsList{{Tsid(9)}}));
  const TsidsMap selection{{Tsid(1), Tsid(2)}, {{0, {Tsid(3)}}, {1, {Tsid(4), Tsid(5)}}}};
  EXPECT_EQ(FreeDocDataViewsTable::selectedColumnsIdsBinaryConverter().fromSql(
                stored(Json{{"selectedColumns", {{"0", {"3"}}, {"1", {"4", "5"}}}}, {"tablesList", {"1", "2"}}})),
            selection);
  const JsonObject flags(Json{{"all_data", true}, {"read_only", false}});
  EXPECT_EQ(FreeDocDataViewsTable::metadataBinaryConverter().fromSql(stored(flags.value)), flags);
  EXPECT_THROW(FreeDocDataViewsTable::metadataBinaryConverter().fromSql(stored(Json::array())), std::exception);
  EXPECT_EQ(&FreeDocDataSourcesTable::dataSourceTablesIdsBinaryConverter(), &FreeDocDataSourcesTable::convertertablesIds());
  EXPECT_EQ(&FreeDocDataViewsTable::selectedColumnsIdsBinaryConverter(),
            &FreeDocDataViewsTable::converterselectedColumnsIds());
  EXPECT_EQ(&FreeDocDataViewsTable::metadataBinaryConverter(), &FreeDocDataViewsTable::convertermetadata());
  // The table's converter field is the named converter itself.
  EXPECT_EQ(&FormTemplatesTable::formTemplateTablesIdsBinaryConverter(), &FormTemplatesTable::convertertablesIds());
  EXPECT_EQ(&FormDocumentsTable::uiConfigsBinaryConverter(), &FormDocumentsTable::converteruiConfigs());
  for (const auto* ui : {&FormTemplatesTable::uiConfigsBinaryConverter(), &FormDocumentsTable::uiConfigsBinaryConverter()}) {
    EXPECT_EQ(ui->fromSql(stored(Json::object())), JsonObject(Json::object()));
    EXPECT_THROW(ui->fromSql(stored(Json::array())), std::exception);
  }
  EXPECT_EQ(MATeamsTable::dataViewMetadataBinaryConverter().fromSql(stored(Json{{"teamNameRowId", "r1"}})).teamLogoRowId,
            std::nullopt);
  EXPECT_THROW(MATeamsTable::dataViewMetadataBinaryConverter().fromSql(stored(Json{{"teamLogoRowId", "r2"}})),
               std::exception);
  EXPECT_EQ(MAPlayersTable::dataViewMetadataBinaryConverter()
                .fromSql(stored(Json{{"nameRowId", "n"}, {"jerseyNumberRowId", "j"}}))
                .jerseyNumberRowId,
            "j");
  EXPECT_EQ(MarkingsTable::markginSidesNamesBinaryConverter().fromSql(stored(Json::object())), MarkingSidesNames{});
  for (const auto* intervals :
       {&MarkingsTable::filledIntervalsBinaryConverter(), &TemplateMarkingsTable::filledIntervalsBinaryConverter()}) {
    EXPECT_EQ(intervals->fromSql(stored(Json{{"intervals", Json::array({Json{{"start", 0}, {"end", 1}}})}})).intervals.size(),
              1u);
    EXPECT_THROW(intervals->fromSql(stored(Json::object())), std::exception);
  }
  EXPECT_EQ(FieldPlayersTable::positionBinaryConverter().fromSql(stored(Json::array({0.25, 0.5}))), (Offset{0.25, 0.5}));
  EXPECT_EQ(PresentationSavesTable::metadataBinaryConverter().fromSql(stored(Json{{"duration", 1500.7}})).duration,
            std::chrono::milliseconds(1500));
  EXPECT_THROW(PresentationSaveVideoCutsTable::metadataBinaryConverter().fromSql(stored(Json{{"startDuration", 1}})),
               std::exception);
  EXPECT_THROW(TeamsDataViewDataTable::teamsDataViewColumnMappingBinaryConverter().fromSql(stored(Json::object())),
               std::exception);
  EXPECT_EQ(FreeDocElementsTable::elementMetadataBinaryConverter().fromSql(stored(Json{{"pageIndex", 2.9}})).pageIndex,
            std::optional<std::int64_t>(2));
}

}  // namespace
}  // namespace veltra::persistence
