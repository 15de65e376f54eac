#include "veltra/platform/sql/case_folding.h"

#include <sqlcipher/sqlite3.h>
#include <unicode/ucasemap.h>

#include <memory>

#include "case_folding_function.h"

namespace veltra::platform::sql {

namespace {

void asciiLower(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Read-only once made, so the threads of every connection share it.
const UCaseMap* caseMap() {
  static const std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) m = nullptr;
    return std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>(m, ucasemap_close);
  }();
  return map.get();
}

void foldFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (!text) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const auto size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
  try {
    std::string folded = foldCase(std::string_view(text, size));
    sqlite3_result_text64(context, folded.data(), folded.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  }
}

}  // namespace

std::string foldCase(std::string_view text) {
  std::string out(text);
  // Most cells are plain ASCII, where folding is lower-casing A to Z.
  if (isAscii(text)) {
    asciiLower(out);
    return out;
  }
  const UCaseMap* map = caseMap();
  if (!map || text.size() > static_cast<std::size_t>(INT32_MAX / 3)) {
    asciiLower(out);
    return out;
  }
  const auto length = static_cast<int32_t>(text.size());
  std::string folded(text.size() + text.size() / 2 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucasemap_utf8FoldCase(map, folded.data(), static_cast<int32_t>(folded.size()),
                                                 text.data(), length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      folded.assign(static_cast<std::size_t>(needed), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    folded.resize(static_cast<std::size_t>(needed));
    return folded;
  }
  asciiLower(out);
  return out;
}

std::string foldedSql(const std::string& expression) {
  return std::string(kCaseFoldFunction) + "(" + expression + ")";
}

int registerCaseFolding(sqlite3* db) {
  return sqlite3_create_function_v2(db, kCaseFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, &foldFunction, nullptr, nullptr, nullptr);
}

}  // namespace veltra::platform::sql
