#include "veltra/document_manager/import_data/gps_import.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <type_traits>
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

// The missing table as the import names it, the players' table in the singular as its two companions are not. No
// type name goes before it (as an error's printed form would have): the user reads it after the failure's own prefix.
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

namespace {

// The file's sessions made as the parser meets their values, without the file's tree: the sessions and failures
// that parsing the whole file and reading each element would give. A session's failure waits for the end of the
// text, as a fault of the text anywhere is told before any session's.
class SessionsReader {
 public:
  using string_t = Json::string_t;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using binary_t = Json::binary_t;

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return scalar(Json(v)); }
  bool binary(binary_t&) { return true; }
  bool string(string_t& v) {
    if (skipping_ > 0) return true;
    if (depth_ == 1) {
      notASession(Json(v));
    } else if (depth_ == 2 && fields_) {
      builder_.setText(*fields_, std::move(v));
      fields_ = nullptr;
    }
    return true;
  }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& k) {
    if (skipping_ == 0 && depth_ == 2) fields_ = &PlayerSessionBuilder::fieldsOf(k);
    return true;
  }
  bool end_object() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    // The end of a session: only an element of the list reaches here unskipped.
    depth_ = 1;
    if (!failure_) {
      try {
        sessions_.push_back(builder_.finish());
      } catch (const std::exception& e) {
        failSession(e);
      }
    }
    ++index_;
    return true;
  }
  bool end_array() {
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    depth_ = 0;
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    if constexpr (std::is_base_of_v<Json::parse_error, Exception>) {
      parseFailure_ = "The file is not valid JSON: it breaks off or holds an unexpected character near byte " +
                      std::to_string(e.byte);
    } else {
      parseFailure_ = "The file is not valid JSON";
    }
    return false;
  }

  std::optional<std::vector<PlayerSession>> result() {
    if (parseFailure_) throw GpsImportError(*parseFailure_);
    if (!isList_) {
      gpsLogger().warning(kGpsNotAListWarning);
      return std::nullopt;
    }
    if (failure_) throw GpsImportError(*failure_);
    return std::move(sessions_);
  }

 private:
  // A value that is not a text at the place it stands: the top level, an element of the list or a session's field.
  bool scalar(Json v) {
    if (skipping_ > 0) return true;
    if (depth_ == 1) {
      notASession(v);
    } else if (depth_ == 2 && fields_) {
      builder_.setValue(*fields_, std::move(v));
      fields_ = nullptr;
    }
    return true;
  }

  // A list or object opened: the top-level list, a session, or a value skipped whole (a field's value is read only
  // for its kind).
  bool open(Json kind) {
    if (skipping_ > 0) {
      ++skipping_;
      return true;
    }
    if (depth_ == 0) {
      if (kind.is_array()) {
        isList_ = true;
        depth_ = 1;
      } else {
        skipping_ = 1;
      }
      return true;
    }
    if (depth_ == 1) {
      if (kind.is_object()) {
        builder_.start();
        fields_ = nullptr;
        depth_ = 2;
        return true;
      }
      notASession(kind);
      skipping_ = 1;
      return true;
    }
    if (fields_) {
      builder_.setValue(*fields_, std::move(kind));
      fields_ = nullptr;
    }
    skipping_ = 1;
    return true;
  }

  void notASession(const Json& element) {
    if (!failure_) {
      try {
        PlayerSession::fromJson(element);
      } catch (const std::exception& e) {
        failSession(e);
      }
    }
    ++index_;
  }

  void failSession(const std::exception& e) {
    failure_ = "Session " + std::to_string(index_ + 1) + " of the file cannot be read: " + e.what();
  }

  PlayerSessionBuilder builder_;
  std::vector<PlayerSession> sessions_;
  const std::vector<std::size_t>* fields_ = nullptr;
  std::size_t depth_ = 0;
  std::size_t skipping_ = 0;
  std::size_t index_ = 0;
  bool isList_ = false;
  std::optional<std::string> failure_;
  std::optional<std::string> parseFailure_;
};

}  // namespace

std::optional<std::vector<PlayerSession>> readGpsSessions(std::string_view text) {
  if (text.size() > kGpsFileMaxBytes) throw GpsImportError("The file is larger than 32 MiB");
  if (platform::json::textTooDeep(text)) throw GpsImportError("The file nests its values too deeply");
  SessionsReader reader;
  Json::sax_parse(text.begin(), text.end(), &reader);
  return reader.result();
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

namespace {

// Sessions are copied or moved in as `Add` adds them.
template <class List, class Add>
PlayerSessionsCollection groupSessions(List& list, Add add) {
  PlayerSessionsCollection c;
  // Players by name: a scan of those already seen for every session made a file of many players quadratic.
  std::unordered_map<std::string, std::size_t> players;
  for (auto& s : list) {
    const auto* name = std::get_if<std::string>(&s.value(PlayerSessionField::playerName));
    const auto* title = std::get_if<std::string>(&s.value(PlayerSessionField::sessionTitle));
    std::string player = name && !name->empty() ? *name : std::string("Unknown");
    auto [at, isNew] = players.try_emplace(player, c.sessions.size());
    if (isNew) c.sessions.emplace_back(std::move(player), std::vector<std::pair<std::string, std::vector<PlayerSession>>>{});
    auto& titles = c.sessions[at->second].second;
    add(entryOf(titles, title && !title->empty() ? *title : std::string("Untitled")), s);
  }
  return c;
}

}  // namespace

PlayerSessionsCollection PlayerSessionsCollection::fromSessions(const std::vector<PlayerSession>& list) {
  return groupSessions(list, [](std::vector<PlayerSession>& into, const PlayerSession& s) { into.push_back(s); });
}

PlayerSessionsCollection PlayerSessionsCollection::fromSessions(std::vector<PlayerSession>&& list) {
  auto c = groupSessions(list, [](std::vector<PlayerSession>& into, PlayerSession& s) { into.push_back(std::move(s)); });
  list.clear();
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
        const auto* split = std::get_if<std::string>(&s.value(PlayerSessionField::splitName));
        if (!whole && split && *split == "all") whole = &s;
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
