// The case-folding SQL function every connection carries: which texts it takes as the same, what it does with
// null, numbers and broken UTF-8, and that the engine's own lower() is left as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "veltra/platform/sql/case_folding.h"
#include "veltra/platform/sql/connection.h"

namespace sql = veltra::platform::sql;
namespace fs = std::filesystem;

namespace {

std::int64_t number(sql::Connection& c, const std::string& query, const sql::Args& args = {}) {
  return std::get<std::int64_t>(c.select(query, args).at(0).values().at(0));
}

TEST(SqlCaseFolding, TextsDifferingOnlyInCaseFoldAlikeInEveryScript) {
  auto c = sql::Connection::openInMemory();
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases{
      {"ÁGUA", "água", true},      {"ÉVORA", "Évora", true},   {"ÇA", "ça", true},
      {"ÁLVARO", "álvaro", true},  {"ŁÓDŹ", "łódź", true},     {"ΣΟΦΊΑ", "σοφία", true},
      {"ΟΔΟΣ", "οδος", true},      {"МОСКВА", "москва", true}, {"STRASSE", "Straße", true},
      {"Ana", "ANA", true},        {"", "", true},
      {"Évora", "Evora", false},   {"ção", "cao", false},      {"Ana", "Ann", false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(sql::foldCase(k.a) == sql::foldCase(k.b), k.same) << k.a << " / " << k.b;
    EXPECT_EQ(number(*c, "SELECT veltra_casefold(?) = veltra_casefold(?)", {std::string(k.a), std::string(k.b)}),
              k.same ? 1 : 0)
        << k.a << " / " << k.b;
    // The SQL function is the C++ one, byte for byte.
    auto folded = c->select("SELECT veltra_casefold(?)", {std::string(k.a)}).at(0).values().at(0);
    EXPECT_EQ(std::get<std::string>(folded), sql::foldCase(k.a)) << k.a;
  }
  // The engine's lower() still folds ASCII only: indexes and triggers that use it keep their meaning.
  EXPECT_EQ(number(*c, "SELECT lower('ÁGUA') = lower('água')"), 0);
  EXPECT_EQ(number(*c, "SELECT lower('ANA') = lower('ana')"), 1);
}

TEST(SqlCaseFolding, NullStaysNullAndOtherValuesFoldAsTheirText) {
  auto c = sql::Connection::openInMemory();
  EXPECT_EQ(number(*c, "SELECT veltra_casefold(NULL) IS NULL"), 1);
  EXPECT_EQ(number(*c, "SELECT veltra_casefold(?) IS NULL", {std::monostate{}}), 1);
  EXPECT_EQ(number(*c, "SELECT veltra_casefold(42) = '42'"), 1);
  // Broken UTF-8 keeps its bytes; the letters around it still fold.
  const std::string broken = "\xff\xfe" "ABC \xc3";
  EXPECT_EQ(sql::foldCase(broken), "\xff\xfe" "abc \xc3");
  EXPECT_EQ(number(*c, "SELECT veltra_casefold(?) = ?", {broken, sql::foldCase(broken)}), 1);
  // Folding can lengthen a text (ß gives ss) far past its own size.
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "ß";
  EXPECT_EQ(sql::foldCase(many), std::string(4000, 's'));
}

TEST(SqlCaseFolding, EveryConnectionToAFileCarriesItAndAnIndexMayUseIt) {
  const fs::path dir = fs::temp_directory_path() / ("veltra-fold-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "db.sqlite").string();
  {
    auto writer = sql::Connection::open(file, {.key = "k"});
    writer->execute("CREATE TABLE t (v TEXT)");
    // Only a deterministic function may stand in an index.
    writer->execute("CREATE INDEX t_folded ON t (veltra_casefold(v))");
    writer->execute("INSERT INTO t VALUES ('Évora'), ('ÉVORA'), ('Porto'), (NULL)");
    // A second connection, as a worker opens it, finds the same rows through the index.
    auto reader = sql::Connection::open(file, {.key = "k"});
    EXPECT_EQ(number(*reader, "SELECT count(*) FROM t WHERE veltra_casefold(v) = veltra_casefold(?)",
                     {std::string("évora")}),
              2);
    EXPECT_EQ(number(*reader, "SELECT count(*) FROM t WHERE veltra_casefold(v) LIKE veltra_casefold(?)",
                     {std::string("%VOR%")}),
              2);
  }
  fs::remove_all(dir);
}

}  // namespace
