#pragma once
// What stands between the backend's answers to plain-language questions and the local database: the check of the
// SQL it sends back against the tables and columns the question described, and the authenticated client the
// questions travel through.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/dynamic_database_manager/data_source/dynamic_tables_data_source.h"
#include "veltra/platform/http/http.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::dynamic_database_manager {

// The authenticated client of the moment (the manager replaces a stale one, so it is asked at every request).
using HttpClientSource = std::function<std::shared_ptr<platform::http::HttpClient>()>;
// The manager registered as "AuthenticatedHttpClient".
HttpClientSource authenticatedClientFrom(platform::locator::Locator& locator);

using BackendPost = decltype(DynamicDataSourceServices::postToBackend);
// The data source's postToBackend over that client: the JSON text as given, the status and body as received
// (a status the client raises as an error fails the future).
BackendPost backendPostThrough(HttpClientSource source);

// A statement from the backend that may not run.
class TextQueryRefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Prepares the statement (never runs it) against an empty copy of the described tables under the engine's
// authorizer: one statement, read-only, reading only the given tables' active columns other than coordinate
// columns, no function with side effects. Fails with TextQueryRefusedError naming what was refused.
void checkTextQuery(const std::string& sql, const std::vector<ds::DataSourceTablePtr>& tables);

}  // namespace veltra::dynamic_database_manager
