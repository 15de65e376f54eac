// Taking a GPS session file in: bad files refused with a clear error before anything is grouped, sessions grouped
// by player and title, each player's whole session laid out by the number that ends the name.

#include "veltra/document_manager/import_data/gps_import.h"

#include <algorithm>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "veltra/test_support/failure_of.h"

namespace veltra::document_manager {
namespace {

using test_support::failureOf;

Json gpsSession(const std::string& player, const std::string& title, const std::string& split, double distance) {
  return Json{{"Date", 45000},          {"Session Title", title}, {"Player Name", player},
              {"Split Name", split},    {"Duration", 5400.9},     {"Distance (km)", distance},
              {"Power Plays", 12},      {"Split Start Time", 45000.4375}};
}

TEST(GpsImport, BadFilesAreRefusedWithAClearError) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"not JSON", "[{\"Player Name\": ", "not valid JSON"},
      {"not UTF-8", "[{\"Player Name\": \"Rui \xff 7\"}]", "not valid JSON"},
      {"a number as a name", R"([{"Player Name": 7}])", "Player Name"},
      {"an element that is no object", R"([[1]])", "PlayerSession"},
      {"2,000 levels deep", std::string(2000, '[') + std::string(2000, ']'), "too deeply"},
      {"40 MB", "[" + std::string(40u * 1024u * 1024u, ' ') + "]", "larger than 32 MiB"},
  };
  for (const auto& c : cases) {
    std::string failure = failureOf([&] { readGpsSessions(c.text); });
    EXPECT_NE(failure.find(c.message), std::string::npos) << c.what << ": " << failure;
    EXPECT_EQ(failure.find("json.exception"), std::string::npos) << "the JSON library's own words: " << failure;
  }
  EXPECT_EQ(readGpsSessions(R"({"Player Name": "Rui 7"})"), std::nullopt);  // an object: only the warning

  const char* names[][2] = {{"Rui", "does not end in a number"},
                            {"Unknown", "does not end in a number"},
                            {"Rui 99999999999999999999", "too large"}};
  for (const auto& [name, message] : names) {
    EXPECT_NE(failureOf([&] { gpsPlayerNumber(name); }).find(message), std::string::npos) << name;
  }
  EXPECT_EQ(gpsPlayerNumber("Rui 007"), 7);

  // A file larger than the bound is refused before it is read.
  auto path = std::filesystem::temp_directory_path() / "veltra_gps_too_large.json";
  { std::ofstream(path) << "[]"; }
  std::filesystem::resize_file(path, 40u * 1024u * 1024u);
  EXPECT_NE(failureOf([&] { readGpsSessionsFile(path); }).find("larger than 32 MiB"), std::string::npos);
  std::filesystem::remove(path);
  EXPECT_NE(failureOf([&] { readGpsSessionsFile(path); }).find("cannot be read"), std::string::npos);
}

// Only a form holding the three tables by their exact names takes sessions; a failed import is told in the user's
// language, a missing table in the module's own words without any type name before them.
TEST(GpsImport, OnlyAFormWithTheThreeTablesTakesSessionsAndFailuresSpeakTheUsersLanguage) {
  const std::pair<std::vector<std::string>, bool> forms[] = {
      {{"Equipa", "Jogadores", "Carga de Treino", "Dados GPS"}, true},
      {{"Dados GPS", "Carga de Treino", "Jogadores"}, true},
      {{"Equipa", "Jogadores", "Carga de Treino"}, false},
      {{"Equipa", "jogadores", "Carga de Treino", "Dados GPS"}, false},
      {{"Players", "Contracts"}, false},
      {{}, false},
  };
  for (const auto& [tables, takes] : forms) EXPECT_EQ(formTakesGpsSessions(tables), takes) << tables.size();

  struct Case {
    std::function<void()> failing;
    bool portuguese;
    std::string told;
  };
  const Case cases[] = {
      {[] { throw GpsTableMissingError(kPlayersTable); }, false,
       "Error importing JSON file: The form must have the table Jogadores"},
      {[] { throw GpsTableMissingError(kPlayersTable); }, true,
       "Erro ao importar o ficheiro JSON: O formulário tem de ter a tabela Jogadores"},
      {[] { throw GpsTableMissingError(kGpsDataTable); }, false,
       "Error importing JSON file: The form must have the tables Dados GPS"},
      {[] { throw GpsTableMissingError(kTrainingLoadTable); }, true,
       "Erro ao importar o ficheiro JSON: O formulário tem de ter as tabelas Carga de Treino"},
      {[] { throw GpsImportError("The file is not valid JSON"); }, true,
       "Erro ao importar o ficheiro JSON: The file is not valid JSON"},
  };
  for (const auto& c : cases) {
    try {
      c.failing();
      ADD_FAILURE() << "nothing failed";
    } catch (const std::exception& e) {
      EXPECT_EQ(gpsImportFailureText(e, c.portuguese), c.told);
      EXPECT_EQ(std::string(e.what()).find("Exception"), std::string::npos) << e.what();
    }
  }
}

// The file is read as the parser meets its values, without its tree: every text must give what parsing the whole
// text and reading each element gives, the same sessions or the same failure, whichever fault comes first.
TEST(GpsImport, StreamedReadingGivesWhatTheParsedTreeGives) {
  auto byTree = [](const std::string& text) -> std::string {
    Json json;
    try {
      json = Json::parse(text);
    } catch (const Json::parse_error& e) {
      return "The file is not valid JSON: it breaks off or holds an unexpected character near byte " +
             std::to_string(e.byte);
    } catch (const Json::exception&) {
      return "The file is not valid JSON";
    }
    if (!json.is_array()) return "none";
    std::string out;
    for (std::size_t i = 0; i < json.size(); ++i) {
      try {
        out += PlayerSession::fromJson(json[i]).toJson().dump() + "\n";
      } catch (const std::exception& e) {
        return "Session " + std::to_string(i + 1) + " of the file cannot be read: " + e.what();
      }
    }
    return out;
  };
  auto streamed = [](const std::string& text) -> std::string {
    try {
      auto sessions = readGpsSessions(text);
      if (!sessions) return "none";
      std::string out;
      for (const auto& s : *sessions) out += s.toJson().dump() + "\n";
      return out;
    } catch (const GpsImportError& e) {
      return e.what();
    }
  };
  const std::string whole = gpsSession("Rui 7", "Morning", "all", 5.5).dump();
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty list", "[]"},
      {"sessions of several days, the first day again", "[" + whole + R"j(, {"Date": 45001, "Player Name": "Ana 9"},
        {"Date": 45000.7, "Player Name": "Zé \u00e9 a long name past any short buffer 11", "Tags": "a\"b"}])j"},
      {"a repeated key: the last counts", R"j([{"Player Name": 7, "Power Plays": 3, "Player Name": "Rui 7",
        "Power Plays": null, "Duration": "x", "Duration": 90.5}])j"},
      {"a repeated key whose last is of the wrong kind", R"j([{"Player Name": "Rui 7", "Player Name": [1, {"a": 2}]}])j"},
      {"unknown keys with nested values", R"j([{"Extra": {"Player Name": 7, "x": [[], {}]}, "Player Name": "Rui 7",
        "More": [{"Date": "no"}], "Split Name": "all"}])j"},
      {"a known key holding an object", R"j([{"Duration": {"seconds": 90}}])j"},
      {"a known key holding a list", R"j([{"Tags": ["a"]}])j"},
      {"a second session of the wrong kind", "[" + whole + R"j(, {"Accelerations": "12"}, {"Sprints": "x"}])j"},
      {"a number beyond 64 bits", R"j([{"Sprints": 18446744073709551615}])j"},
      {"a date too far", R"j([{"Date": 1e12}])j"},
      {"a time of day too far", R"j([{"Split End Time": -1e300}])j"},
      {"a session's fault before a fault of the text", R"j([{"Player Name": 7}, {"Date": 45000,]])j"},
      {"a number past a double", R"j([{"Player Name": "Rui 7"}, {"Distance (km)": 1e999}])j"},
      {"elements that are no objects", R"j([1, {"Player Name": "Rui 7"}])j"},
      {"a text as an element", R"j(["Rui 7"])j"},
      {"a list as an element", R"j([[{"Player Name": "Rui 7"}]])j"},
      {"null as an element", R"j([null])j"},
      {"an object at the top", R"j({"sessions": [{"Player Name": 7}], "n": 1})j"},
      {"a number at the top", "7"},
      {"a text at the top", R"j("[]")j"},
      {"text after the list", R"j([{"Player Name": "Rui 7"}] [])j"},
      {"a list broken off", R"j([{"Player Name": "Rui 7"})j"},
      {"a bad escape", R"j([{"Player Name": "Rui \x 7"}])j"},
  };
  for (const auto& [what, text] : cases) EXPECT_EQ(streamed(text), byTree(text)) << what;
  // The cases reach every way of ending.
  const std::string several = byTree(cases[1].second);
  EXPECT_EQ(std::count(several.begin(), several.end(), '\n'), 3) << several;
  EXPECT_EQ(byTree(cases[7].second).rfind("Session 2 ", 0), 0u);
  EXPECT_EQ(byTree(cases[11].second).rfind("The file is not valid JSON: ", 0), 0u);
  EXPECT_EQ(byTree(cases[12].second), "The file is not valid JSON");
  EXPECT_EQ(byTree(cases[17].second), "none");
}

TEST(GpsImport, ThirtyPlayersTwoSessionsEachGiveOneViewPerNumber) {
  Json file = Json::array();
  for (int p = 1; p <= 30; ++p) {
    std::string name = "Player'); DROP TABLE x;-- " + std::to_string(p);
    file.push_back(gpsSession(name, "Morning", "first half", 1.0));
    file.push_back(gpsSession(name, "Morning", "all", 5.0 + p));
    file.push_back(gpsSession(name, "Afternoon", "all", 100.0));
  }
  auto path = std::filesystem::temp_directory_path() / "veltra_gps_thirty.json";
  { std::ofstream(path) << file.dump(); }
  auto sessions = readGpsSessionsFile(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(sessions);
  ASSERT_EQ(sessions->size(), 90u);

  auto collection = PlayerSessionsCollection::fromSessions(*sessions);
  ASSERT_EQ(collection.playerNames().size(), 30u);
  EXPECT_EQ(collection.sessions[0].second.size(), 2u);  // two titles
  auto views = collection.getPlayersAllSplitToTableToColumns();
  ASSERT_EQ(views.size(), 30u);
  EXPECT_EQ(views[4].first, 5);
  const auto& [loadTable, load] = views[4].second[0];
  EXPECT_EQ(loadTable, "Carga de Treino");
  ASSERT_EQ(load.size(), 1u);
  EXPECT_EQ(load[0].first, "Data");
  EXPECT_EQ(std::get<core::Date>(load[0].second), core::Date::fromDateTime(*sessions->at(0).date()));
  const auto& [gpsTable, gps] = views[4].second[1];
  EXPECT_EQ(gpsTable, "Dados GPS");
  // The first "all" of the first title: the morning's figures.
  auto distance = std::find_if(gps.begin(), gps.end(), [](const auto& c) { return c.first == "Distância (km)"; });
  ASSERT_NE(distance, gps.end());
  EXPECT_EQ(std::get<double>(distance->second), 10.0);
  auto duration = std::find_if(gps.begin(), gps.end(), [](const auto& c) { return c.first == "Duração"; });
  EXPECT_EQ(std::get<std::int64_t>(duration->second), 5400);
  EXPECT_EQ(gpsColumnMap()[1].second.size(), 96u);
}

// Every column of the map takes the value of the field its key names, whatever the field's kind: a session with
// every field set to a value of its own, laid out, must match each key looked up among the fields one by one.
TEST(GpsImport, EachColumnTakesTheFieldItsKeyNames) {
  Json object = Json::object();
  const auto& fields = playerSessionFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto n = static_cast<std::int64_t>(i);
    Json value;
    switch (fields[i].kind) {
      case PlayerSessionValueKind::text: value = "text " + std::to_string(i); break;
      case PlayerSessionValueKind::integer: value = 1000 + n; break;
      case PlayerSessionValueKind::real: value = static_cast<double>(n) + 0.25; break;
      case PlayerSessionValueKind::dayNumber: value = 44000 + n; break;
      case PlayerSessionValueKind::dayReal: value = 44000.0 + static_cast<double>(n) + 0.5; break;
      case PlayerSessionValueKind::seconds: value = 60 * n + 7; break;
    }
    object[std::string(fields[i].key)] = value;
  }
  const auto session = PlayerSession::fromJson(object);
  const auto laidOut = transformToTablesToColumns(session);
  const auto& map = gpsColumnMap();
  ASSERT_EQ(laidOut.size(), map.size());
  std::size_t found = 0, columns = 0;
  for (std::size_t t = 0; t < map.size(); ++t) {
    SCOPED_TRACE(map[t].first);
    EXPECT_EQ(laidOut[t].first, map[t].first);
    std::vector<std::pair<std::string, GpsImportValue>> expected;
    for (const auto& [key, column] : map[t].second) {
      ++columns;
      if (auto v = typeTransformToColumns(session, key)) expected.emplace_back(column, *v);
    }
    found += expected.size();
    EXPECT_EQ(laidOut[t].second, expected);
  }
  // Nearly every key is one of the file's, so a column that took another field's value cannot go unseen.
  EXPECT_GT(found, columns * 9 / 10);
}

// Sessions go to their player and title in the order each was first seen, however the file mixes them; names are
// told apart exactly, and a session without a name is one of "Unknown".
TEST(GpsImport, SessionsAreGroupedByPlayerAndTitleInTheOrderFirstSeen) {
  auto s = [](const std::string& player, const std::string& title, double distance) {
    return PlayerSession::fromJson(gpsSession(player, title, "all", distance));
  };
  const auto a = s("Rui 7", "Morning", 1), b = s("Ana 9", "Morning", 2), c = s("Rui 7", "Afternoon", 3),
             d = s("rui 7", "Morning", 4), e = s("", "Morning", 5), f = s("Rui 7", "Morning", 6),
             g = PlayerSession::fromJson(Json{{"Split Name", "all"}}), h = s("Unknown", "", 8),
             i = s("Rui 7 ", "Morning", 9);
  using Titles = std::vector<std::pair<std::string, std::vector<PlayerSession>>>;
  const std::vector<std::pair<std::string, Titles>> expected{
      {"Rui 7", {{"Morning", {a, f}}, {"Afternoon", {c}}}},
      {"Ana 9", {{"Morning", {b}}}},
      {"rui 7", {{"Morning", {d}}}},
      {"Unknown", {{"Morning", {e}}, {"Untitled", {g, h}}}},
      {"Rui 7 ", {{"Morning", {i}}}},
  };
  EXPECT_EQ(PlayerSessionsCollection::fromSessions({a, b, c, d, e, f, g, h, i}).sessions, expected);
}

TEST(GpsImport, PlayersSharingANumberAreNamedAndTheLaterWins) {
  std::vector<PlayerSession> sessions = {
      PlayerSession::fromJson(gpsSession("Rui 7", "Morning", "all", 1.0)),
      PlayerSession::fromJson(gpsSession("Ana 9", "Morning", "All", 2.0)),  // not "all": skipped
      PlayerSession::fromJson(gpsSession("Zé 07", "Morning", "all", 3.0)),
  };
  std::vector<std::string> warnings;
  auto views = PlayerSessionsCollection::fromSessions(sessions).getPlayersAllSplitToTableToColumns(&warnings);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].first, 7);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("\"Rui 7\""), std::string::npos);
  EXPECT_NE(warnings[0].find("\"Zé 07\""), std::string::npos);

  // A session without a player becomes "Unknown", which has no number: the whole lot fails.
  sessions.push_back(PlayerSession::fromJson(Json{{"Split Name", "all"}}));
  EXPECT_THROW(PlayerSessionsCollection::fromSessions(sessions).getPlayersAllSplitToTableToColumns(), GpsImportError);
}

}  // namespace
}  // namespace veltra::document_manager
