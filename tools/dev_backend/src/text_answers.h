#pragma once
// The plain-language endpoints POST /r/v1/queries and /r/v1/filters: fixed answers that tests replace from this
// machine (PUT /control/text-answers), and the last request of each path for them to read (GET).

#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace veltra::dev_backend {

class TextAnswers {
 public:
  TextAnswers();
  // For a caller already authenticated; a body that is not a request of the documented shape answers 400.
  void answer(const std::string& path, const httplib::Request& req, httplib::Response& res);
  // For a caller already known to be local. PUT {"queries"|"filters": {"status", "body"}}; GET
  // {"queries"|"filters": last request body or null}.
  void control(const httplib::Request& req, httplib::Response& res);

 private:
  struct Answer {
    int status = 200;
    nlohmann::ordered_json body;
  };
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, nlohmann::ordered_json> lastRequests_;
};

}  // namespace veltra::dev_backend
