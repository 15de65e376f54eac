#include "veltra/document_manager/import_data/gps_import.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "veltra/platform/json/nesting.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace {

const platform::logging::Logger& gpsLogger() {
  static const platform::logging::Logger logger("Import Json Data");
  return logger;
}

template <class V>
V& entryOf(std::vector<std::pair<std::string, V>>& list, const std::string& key) {
  for (auto& [k, v] : list) {
    if (k == key) return v;
  }
  list.emplace_back(key, V{});
  return list.back().second;
}

}  // namespace

namespace {

// The missing table as the import names it, the players' table in the singular as its two companions are not.
std::string gpsMissingTableText(const std::string& table, bool portuguese) {
  if (portuguese) return (table == kPlayersTable ? "O formulário tem de ter a tabela " : "O formulário tem de ter as tabelas ") + table;
  return (table == kPlayersTable ? "The form must have the table " : "The form must have the tables ") + table;
}

}  // namespace

GpsTableMissingError::GpsTableMissingError(std::string table)
    : GpsImportError(gpsMissingTableText(table, false)), table_(std::move(table)) {}

bool formTakesGpsSessions(const std::vector<std::string>& tableNames) {
  for (const char* needed : {kPlayersTable, kTrainingLoadTable, kGpsDataTable}) {
    if (std::find(tableNames.begin(), tableNames.end(), needed) == tableNames.end()) return false;
  }
  return true;
}

std::string gpsImportFailureText(const std::exception& failure, bool portuguese) {
  const std::string lead = portuguese ? "Erro ao importar o ficheiro JSON: " : kGpsImportErrorPrefix;
  if (const auto* missing = dynamic_cast<const GpsTableMissingError*>(&failure)) {
    return lead + gpsMissingTableText(missing->table(), portuguese);
  }
  return lead + failure.what();
}

std::optional<std::vector<PlayerSession>> readGpsSessions(std::string_view text) {
  if (text.size() > kGpsFileMaxBytes) throw GpsImportError("The file is larger than 32 MiB");
  if (platform::json::textTooDeep(text)) throw GpsImportError("The file nests its values too deeply");
  Json json;
  try {
    json = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    throw GpsImportError("The file is not valid JSON: it breaks off or holds an unexpected character near byte " +
                         std::to_string(e.byte));
  } catch (const Json::exception&) {
    throw GpsImportError("The file is not valid JSON");
  }
  if (!json.is_array()) {
    gpsLogger().warning(kGpsNotAListWarning);
    return std::nullopt;
  }
  std::vector<PlayerSession> out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    try {
      out.push_back(PlayerSession::fromJson(json[i]));
    } catch (const std::exception& e) {
      throw GpsImportError("Session " + std::to_string(i + 1) + " of the file cannot be read: " + e.what());
    }
  }
  return out;
}

std::optional<std::vector<PlayerSession>> readGpsSessionsFile(const std::filesystem::path& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) throw GpsImportError("The file cannot be read: " + error.message());
  if (size > kGpsFileMaxBytes) throw GpsImportError("The file is larger than 32 MiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw GpsImportError("The file cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return readGpsSessions(text.str());
}

const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& gpsColumnMap() {
  static const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> map = {
      {kTrainingLoadTable, {{"Date", "Data"}}},
      {kGpsDataTable, {
    {"Split Start Time", "Data de Inicio"},
    {"Split End Time", "Data de Fim"},
    {"Duration", "Duração"},
    {"Distance (km)", "Distância (km)"},
    {"Sprint Distance (m)", "Distância Sprint (m)"},
    {"Power Plays", "Arranques Explosivos"},
    {"Accelerations", "Acelerações"},
    {"Decelerations", "Desacelerações"},
    {"Energy (kcal)", "Energia (Kcal)"},
    {"Impacts", "Impactos"},
    {"Sprints", "Sprints"},
    {"Top Speed (km/h)", "Vel. Máxima (km/h)"},
    {"Sprints Per Min", "Sprints por Minuto"},
    {"Accelerations Per Min", "Acelerações/Minuto"},
    {"Decelerations Per Min", "Desacelerações/Minuto"},
    {"Player Load", "Carga do Jogador"},
    {"Max Acceleration (m/s/s)", "Aceleração Máxima (m/s/s)"},
    {"Max Deceleration (m/s/s)", "Desaceleração Máxima (m/s/s)"},
    {"Distance Per Min (m/min)", "Distância/Minuto (m/min)"},
    {"Distance in Speed Zone 1  (km)", "Distância em Zona Vel. 1 (km)"},
    {"Distance in Speed Zone 2  (km)", "Distância em Zona Vel. 2 (km)"},
    {"Distance in Speed Zone 3  (km)", "Distância em Zona Vel. 3 (km)"},
    {"Distance in Speed Zone 4  (km)", "Distância em Zona Vel. 4 (km)"},
    {"Distance in Speed Zone 5  (km)", "Distância em Zona Vel. 5 (km)"},
    {"Time in Speed Zone 1 (secs)", "Tempo em Zona Vel. 1 (s)"},
    {"Time in Speed Zone 2 (secs)", "Tempo em Zona Vel. 2 (s)"},
    {"Time in Speed Zone 3 (secs)", "Tempo em Zona Vel. 3 (s)"},
    {"Time in Speed Zone 4 (secs)", "Tempo em Zona Vel. 4 (s)"},
    {"Time in Speed Zone 5 (secs)", "Tempo em Zona Vel. 5 (s)"},
    {"Impact Zones: 3 - 5 G (Impacts)", "Zona de Impacto: 3-5 G"},
    {"Impact Zones: 5 - 10 G (Impacts)", "Zona de Impacto: 5-10 G"},
    {"Impact Zones: 10 - 15 G (Impacts)", "Zona de Impacto: 10-15 G"},
    {"Impact Zones: 15 - 20 G (Impacts)", "Zona de Impacto: 15-20 G"},
    {"Impact Zones: > 20 G (Impacts)", "Zona de Impacto: >20 G"},
    {"Power Play Duration Zones: 0 - 2.5 s (Power Plays)", "Dur. Arranques Expl.: 0-2.5s"},
    {"Power Play Duration Zones: 2.5 - 5 s (Power Plays)", "Dur. Arranques Expl.: 2.5-5s"},
    {"Power Play Duration Zones: 5 - 7.5 s (Power Plays)", "Dur. Arranques Expl.: 5-7.5s"},
    {"Power Play Duration Zones: 7.5 - 10 s (Power Plays)", "Dur. Arranques Expl.: 7.5-10s"},
    {"Power Play Duration Zones: > 10 s (Power Plays)", "Dur. Arranques Expl.: >10s"},
    {"Distance in Deceleration Zones: 0 - 1 m/s/s  (km)", "Dis. Zona Desacel. 0-1 m/s/s"},
    {"Distance in Deceleration Zones: 1 - 2 m/s/s  (km)", "Dis. Zona Desacel. 1-2 m/s/s"},
    {"Distance in Deceleration Zones: 2 - 3 m/s/s  (km)", "Dis. Zona Desacel. 2-3 m/s/s"},
    {"Distance in Deceleration Zones: 3 - 4 m/s/s  (km)", "Dis. Zona Desacel. 3-4 m/s/s"},
    {"Distance in Deceleration Zones: > 4 m/s/s  (km)", "Dis. Zona Desacel. >4 m/s/s"},
    {"Time in Deceleration Zones: 0 - 1 m/s/s (secs)", "Tempo Zona Desacel. 0-1 m/s/s"},
    {"Time in Deceleration Zones: 1 - 2 m/s/s (secs)", "Tempo Zona Desacel. 1-2 m/s/s"},
    {"Time in Deceleration Zones: 2 - 3 m/s/s (secs)", "Tempo Zona Desacel. 2-3 m/s/s"},
    {"Time in Deceleration Zones: 3 - 4 m/s/s (secs)", "Tempo Zona Desacel. 3-4 m/s/s"},
    {"Time in Deceleration Zones: > 4 m/s/s (secs)", "Tempo Zona Desacel. >4 m/s/s"},
    {"Distance in Acceleration Zones: 0 - 1 m/s/s  (km)", "Dis. Zona Acele. 0-1 m/s/s"},
    {"Distance in Acceleration Zones: 1 - 2 m/s/s  (km)", "Dis. Zona Acele. 1-2 m/s/s"},
    {"Distance in Acceleration Zones: 2 - 3 m/s/s  (km)", "Dis. Zona Acele. 2-3 m/s/s"},
    {"Distance in Acceleration Zones: 3 - 4 m/s/s  (km)", "Dis. Zona Acele. 3-4 m/s/s"},
    {"Distance in Acceleration Zones: > 4 m/s/s  (km)", "Dis. Zona Acele. >4 m/s/s"},
    {"Time in Acceleration Zones: 0 - 1 m/s/s (secs)", "Tempo Zona Acele.. 0-1 m/s/s"},
    {"Time in Acceleration Zones: 1 - 2 m/s/s (secs)", "Tempo Zona Acele.. 1-2 m/s/s"},
    {"Time in Acceleration Zones: 2 - 3 m/s/s (secs)", "Tempo Zona Acele.. 2-3 m/s/s"},
    {"Time in Acceleration Zones: 3 - 4 m/s/s (secs)", "Tempo Zona Acele.. 3-4 m/s/s"},
    {"Time in Acceleration Zones: > 4 m/s/s (secs)", "Tempo Zona Acele.. >4 m/s/s"},
    {"Distance in Power Zone: 0 - 5 w/kg  (km)", "Dis. Zona Potência 0-5 w/kg"},
    {"Distance in Power Zone: 5 - 10 w/kg  (km)", "Dis. Zona Potência 5-10 w/kg"},
    {"Distance in Power Zone: 10 - 15 w/kg  (km)", "Dis. Zona Potência 10-15 w/kg"},
    {"Distance in Power Zone: 15 - 20 w/kg  (km)", "Dis. Zona Potência 15-20 w/kg"},
    {"Distance in Power Zone: 20 - 25 w/kg  (km)", "Dis. Zona Potência 20-25 w/kg"},
    {"Distance in Power Zone: 25 - 30 w/kg  (km)", "Dis. Zona Potência 25-30 w/kg"},
    {"Distance in Power Zone: 30 - 35 w/kg  (km)", "Dis. Zona Potência 30-35 w/kg"},
    {"Distance in Power Zone: 35 - 40 w/kg  (km)", "Dis. Zona Potência 35-40 w/kg"},
    {"Distance in Power Zone: 40 - 45 w/kg  (km)", "Dis. Zona Potência 40-45 w/kg"},
    {"Distance in Power Zone: 45 - 50 w/kg  (km)", "Dis. Zona Potência 45-50 w/kg"},
    {"Distance in Power Zone: > 50 w/kg  (km)", "Dis. Zona Potência >50 w/kg"},
    {"Time in Power Zone: 0 - 5 w/kg (secs)", "Temp. Zona Potência 0-5 w/kg"},
    {"Time in Power Zone: 5 - 10 w/kg (secs)", "Temp. Zona Potência 5-10 w/kg"},
    {"Time in Power Zone: 10 - 15 w/kg (secs)", "Temp. Zona Potência 10-15 w/kg"},
    {"Time in Power Zone: 15 - 20 w/kg (secs)", "Temp. Zona Potência 15-20 w/kg"},
    {"Time in Power Zone: 20 - 25 w/kg (secs)", "Temp. Zona Potência 20-25 w/kg"},
    {"Time in Power Zone: 25 - 30 w/kg (secs)", "Temp. Zona Potência 25-30 w/kg"},
    {"Time in Power Zone: 30 - 35 w/kg (secs)", "Temp. Zona Potência 30-35 w/kg"},
    {"Time in Power Zone: 35 - 40 w/kg (secs)", "Temp. Zona Potência 35-40 w/kg"},
    {"Time in Power Zone: 40 - 45 w/kg (secs)", "Temp. Zona Potência 40-45 w/kg"},
    {"Time in Power Zone: 45 - 50 w/kg (secs)", "Temp. Zona Potência 45-50 w/kg"},
    {"Time in Power Zone: > 50 w/kg (secs)", "Temp. Zona Potência >50 w/kg"},
    {"Time in HR Load Zone 0% - 60% Max HR(secs)", "Temp. FQ Card. Max. 0-60% (s)"},
    {"Time in HR Load Zone 60% - 75% Max HR (secs)", "Temp. FQ Card. Max. 60-75% (s)"},
    {"Time in HR Load Zone 75% - 85% Max HR (secs)", "Temp. FQ Card. Max. 75-85% (s)"},
    {"Time in HR Load Zone 85% - 96% Max HR (secs)", "Temp. FQ Card. Max. 85-96% (s)"},
    {"Time in HR Load Zone 96% - 100% Max HR (secs)", "Temp. FQ Card. Max. 96-100%(s)"},
    {"Accelerations Zone Count: 0 - 1 m/s/s", "Aceleração Zona 0-1 m/s/s"},
    {"Accelerations Zone Count: 1 - 2 m/s/s", "Aceleração Zona 1-2 m/s/s"},
    {"Accelerations Zone Count: 2 - 3 m/s/s", "Aceleração Zona 2-3 m/s/s"},
    {"Accelerations Zone Count: 3 - 4 m/s/s", "Aceleração Zona 3-4 m/s/s"},
    {"Accelerations Zone Count: > 4 m/s/s", "Aceleração Zona >4 m/s/s"},
    {"Deceleration Zone Count: 0 - 1 m/s/s", "Desaceleração Zona 0-1 m/s/s"},
    {"Deceleration Zone Count: 1 - 2 m/s/s", "Desaceleração Zona 1-2 m/s/s"},
    {"Deceleration Zone Count: 2 - 3 m/s/s", "Desaceleração Zona 2-3 m/s/s"},
    {"Deceleration Zone Count: 3 - 4 m/s/s", "Desaceleração Zona 3-4 m/s/s"},
    {"Deceleration Zone Count: > 4 m/s/s", "Desaceleração Zona >4 m/s/s"}}}};
  return map;
}

namespace {

std::optional<GpsImportValue> gpsImportValueOf(const PlayerSessionValue& value) {
  if (const auto* t = std::get_if<core::DateTime>(&value)) return core::Date::fromDateTime(*t);
  if (const auto* d = std::get_if<std::chrono::microseconds>(&value)) return d->count() / 1'000'000;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* r = std::get_if<double>(&value)) return *r;
  return std::nullopt;
}

// The map's keys as the sessions' fields, found once: a look-up among all the fields for every column of every
// player cost more than the rest of taking a session in.
const std::vector<std::vector<std::optional<PlayerSessionField>>>& gpsColumnFields() {
  static const std::vector<std::vector<std::optional<PlayerSessionField>>> fields = [] {
    const auto& known = playerSessionFields();
    std::vector<std::vector<std::optional<PlayerSessionField>>> out;
    for (const auto& [table, columns] : gpsColumnMap()) {
      auto& of = out.emplace_back();
      for (const auto& [key, column] : columns) {
        std::optional<PlayerSessionField> field;
        for (std::size_t i = 0; i < known.size(); ++i)
          if (known[i].key == key) {
            field = static_cast<PlayerSessionField>(i);
            break;
          }
        of.push_back(field);
      }
    }
    return out;
  }();
  return fields;
}

}  // namespace

std::optional<GpsImportValue> typeTransformToColumns(const PlayerSession& session, std::string_view key) {
  auto value = session.getPropertyValueByJsonKey(key);
  if (!value) return std::nullopt;
  return gpsImportValueOf(*value);
}

GpsTablesToColumns transformToTablesToColumns(const PlayerSession& session) {
  GpsTablesToColumns out;
  const auto& fields = gpsColumnFields();
  std::size_t t = 0;
  for (const auto& [table, columns] : gpsColumnMap()) {
    std::vector<std::pair<std::string, GpsImportValue>> values;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto& field = fields[t][c];
      if (!field) continue;
      if (auto v = gpsImportValueOf(session.value(*field))) values.emplace_back(columns[c].second, *v);
    }
    out.emplace_back(table, std::move(values));
    ++t;
  }
  return out;
}

std::int64_t gpsPlayerNumber(const std::string& name) {
  std::size_t start = name.size();
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == name.size()) throw GpsImportError("The player name \"" + name + "\" does not end in a number");
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(name.data() + start, name.data() + name.size(), number);
  if (ec != std::errc()) throw GpsImportError("The number of the player \"" + name + "\" is too large");
  return number;
}

PlayerSessionsCollection PlayerSessionsCollection::fromSessions(const std::vector<PlayerSession>& list) {
  PlayerSessionsCollection c;
  // Players by name: a scan of those already seen for every session made a file of many players quadratic.
  std::unordered_map<std::string, std::size_t> players;
  for (const auto& s : list) {
    auto name = s.playerName();
    auto title = s.sessionTitle();
    std::string player = name && !name->empty() ? std::move(*name) : std::string("Unknown");
    auto [at, isNew] = players.try_emplace(player, c.sessions.size());
    if (isNew) c.sessions.emplace_back(std::move(player), std::vector<std::pair<std::string, std::vector<PlayerSession>>>{});
    auto& titles = c.sessions[at->second].second;
    entryOf(titles, title && !title->empty() ? *title : std::string("Untitled")).push_back(s);
  }
  return c;
}

std::vector<std::string> PlayerSessionsCollection::playerNames() const {
  std::vector<std::string> out;
  for (const auto& [name, titles] : sessions) out.push_back(name);
  return out;
}

std::vector<std::pair<std::int64_t, GpsTablesToColumns>> PlayerSessionsCollection::getPlayersAllSplitToTableToColumns(
    std::vector<std::string>* warnings) const {
  std::vector<std::pair<std::int64_t, GpsTablesToColumns>> out;
  // The name each number's figures came from, by the number's place in `out`, which is found through an index: a
  // scan of the numbers laid out so far for every player made a file of many players quadratic.
  std::vector<std::string> namedBy;
  std::unordered_map<std::int64_t, std::size_t> placeOf;
  for (const auto& [name, titles] : sessions) {
    const PlayerSession* whole = nullptr;
    for (const auto& [title, list] : titles) {
      for (const auto& s : list) {
        if (!whole && s.splitName() == std::optional<std::string>("all")) whole = &s;
      }
    }
    std::int64_t number = gpsPlayerNumber(name);
    if (!whole) continue;
    auto view = transformToTablesToColumns(*whole);
    auto [place, isNew] = placeOf.try_emplace(number, out.size());
    if (isNew) {
      out.emplace_back(number, std::move(view));
      namedBy.push_back(name);
      continue;
    }
    std::string& earlier = namedBy[place->second];
    std::string warning = "The players \"" + earlier + "\" and \"" + name + "\" share the number " +
                          std::to_string(number) + ": the figures of \"" + name + "\" are imported";
    gpsLogger().warning(warning);
    if (warnings) warnings->push_back(warning);
    out[place->second].second = std::move(view);
    earlier = name;
  }
  return out;
}

}  // namespace veltra::document_manager
