#include "text_answers.h"

#include <httplib.h>

#include "veltra/platform/json/nesting.h"

namespace veltra::dev_backend {

using nlohmann::ordered_json;

namespace {

constexpr const char* kQueries = "/r/v1/queries";
constexpr const char* kFilters = "/r/v1/filters";
constexpr int kMalformedRequest = 20400;

void refuseText(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  ordered_json entry;
  entry["code"] = kMalformedRequest;
  entry["data"] = {{"message", message}};
  res.set_header("X-Error-Response", ordered_json::array({entry}).dump());
  res.set_content(ordered_json{{"code", kMalformedRequest}, {"message", message}}.dump(), "application/json");
}

bool isTextRequest(const ordered_json& body) {
  if (!body.is_object() || !body.contains("queryText") || !body["queryText"].is_string()) return false;
  if (!body.contains("tables") || !body["tables"].is_array()) return false;
  for (const auto& table : body["tables"]) {
    if (!table.is_object() || !table.contains("id") || !table["id"].is_number_integer() ||
        !table.contains("columns") || !table["columns"].is_array()) {
      return false;
    }
  }
  return body.contains("relations") && (body["relations"].is_null() || body["relations"].is_array());
}

const char* keyOf(const std::string& path) { return path == kQueries ? "queries" : "filters"; }

}  // namespace

TextAnswers::TextAnswers() {
  answers_[kQueries] = {200, ordered_json{{"sqlQuery", "SELECT 1 WHERE 0"}, {"resultColumns", ordered_json::array()}}};
  answers_[kFilters] = {200, ordered_json{{"type", "and"}, {"isSystem", false}, {"expressions", ordered_json::array()}}};
}

void TextAnswers::answer(const std::string& path, const httplib::Request& req, httplib::Response& res) {
  if (platform::json::textTooDeep(req.body)) return refuseText(res, 400, "the body nests too deep");
  auto body = ordered_json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !isTextRequest(body)) {
    return refuseText(res, 400, "a text request needs \"queryText\", \"tables\" and \"relations\"");
  }
  std::lock_guard lock(mutex_);
  lastRequests_[path] = body;
  const Answer& a = answers_[path];
  res.status = a.status;
  if (!a.body.is_null()) res.set_content(a.body.dump(), "application/json");
}

void TextAnswers::control(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  if (req.method == "GET") {
    ordered_json out = ordered_json::object();
    for (const char* path : {kQueries, kFilters}) {
      auto it = lastRequests_.find(path);
      out[keyOf(path)] = it == lastRequests_.end() ? ordered_json(nullptr) : it->second;
    }
    res.status = 200;
    res.set_content(out.dump(), "application/json");
    return;
  }
  if (platform::json::textTooDeep(req.body)) return refuseText(res, 400, "the body nests too deep");
  auto body = ordered_json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return refuseText(res, 400, "the body is not a JSON object");
  for (const char* path : {kQueries, kFilters}) {
    if (!body.contains(keyOf(path))) continue;
    const auto& given = body[keyOf(path)];
    if (!given.is_object() || !given.contains("status") || !given["status"].is_number_integer()) {
      return refuseText(res, 400, std::string("\"") + keyOf(path) + "\" needs \"status\" and \"body\"");
    }
    answers_[path] = {given["status"].get<int>(), given.contains("body") ? given["body"] : ordered_json(nullptr)};
  }
  res.status = 204;
}

}  // namespace veltra::dev_backend
