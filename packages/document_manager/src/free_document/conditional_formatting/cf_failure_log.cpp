#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"

#include <mutex>
#include <set>
#include <typeinfo>
#include <utility>

namespace veltra::document_manager {

namespace {

std::string errorTypeName(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return typeid(e).name();
  } catch (...) {
    return "unknown";
  }
  return "none";
}

}  // namespace

void logCfFailure(std::string_view label, const std::exception_ptr& error, platform::logging::Level level,
                  std::optional<std::string> stackTrace) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, std::string>> reported;
  {
    std::lock_guard lock(mutex);
    if (!reported.emplace(std::string(label), errorTypeName(error)).second) return;
    // The 128th kind is still logged; after it every kind is logged once more.
    if (reported.size() >= 128) reported.clear();
  }
  static const platform::logging::Logger logger("ConditionalFormatting");
  logger.log(level, "Conditional formatting: " + std::string(label) + " failed", platform::logging::errorText(error),
             std::move(stackTrace));
}

}  // namespace veltra::document_manager
