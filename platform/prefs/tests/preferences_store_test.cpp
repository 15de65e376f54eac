#include "veltra/platform/prefs/preferences_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/json/generated_inputs.h"

namespace veltra::platform::prefs {
namespace {

namespace fs = std::filesystem;

struct PreferencesStoreTest : async::testing::LoopFixture {
  PreferencesStoreTest() {
    std::string pattern = (fs::temp_directory_path() / "veltra-prefs-XXXXXX").string();
    dir = fs::path(::mkdtemp(pattern.data()));
    file = dir / "nested" / "prefs.json";
  }
  ~PreferencesStoreTest() override { fs::remove_all(dir); }

  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  fs::path file;
};

TEST_F(PreferencesStoreTest, ValuesSurviveReopeningAndTheFileHoldsOnlyThem) {
  auto store = PreferencesStore::forFile(file);
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const std::int64_t small = std::numeric_limits<std::int64_t>::min();
  await(store->setBool("Core-forced-offline-mode-7-9", true));
  await(store->setString("Core-device-id", "c0ffee"));
  await(store->setInt("big", big));
  await(store->setInt("small", small));
  await(store->setString("Core-device-id", "d00d"));  // replaces

  // No temporary file is left behind the atomic replacement.
  EXPECT_EQ(filesIn(file.parent_path()), std::vector<std::string>{"prefs.json"});
  auto onDisk = nlohmann::json::parse(slurp(file));
  EXPECT_EQ(onDisk, (nlohmann::json{{"Core-forced-offline-mode-7-9", true},
                                    {"Core-device-id", "d00d"},
                                    {"big", big},
                                    {"small", small}}));
  EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  // Drop every holder so that the next lookup reads the file again.
  store.reset();
  auto again = PreferencesStore::forFile(file);
  EXPECT_EQ(await(again->getBool("Core-forced-offline-mode-7-9")), std::optional<bool>(true));
  EXPECT_EQ(await(again->getString("Core-device-id")), std::optional<std::string>("d00d"));
  EXPECT_EQ(await(again->getInt("big")), std::optional<std::int64_t>(big));
  EXPECT_EQ(await(again->getInt("small")), std::optional<std::int64_t>(small));
  EXPECT_EQ(await(again->getString("absent")), std::nullopt);
}

TEST_F(PreferencesStoreTest, EveryWindowNamingTheFileSharesOneStore) {
  auto first = PreferencesStore::forFile(file);
  auto second = PreferencesStore::forFile(dir / "nested" / "." / "prefs.json");
  EXPECT_EQ(first, second);
  await(first->setString("app_configurations-locale", "pt-PT"));
  EXPECT_EQ(await(second->getString("app_configurations-locale")), std::optional<std::string>("pt-PT"));
}

TEST_F(PreferencesStoreTest, RemoveContainsClearAndKinds) {
  auto store = PreferencesStore::forFile(file);
  await(store->setString("text", "yes"));
  await(store->setInt("number", 4));
  EXPECT_TRUE(await(store->containsKey("text")));
  // A value is read only as the kind it was stored as.
  EXPECT_THROW(await(store->getBool("text")), PreferencesTypeError);
  EXPECT_THROW(await(store->getString("number")), PreferencesTypeError);

  EXPECT_TRUE(await(store->remove("text")));
  EXPECT_FALSE(await(store->remove("text")));
  EXPECT_FALSE(await(store->containsKey("text")));
  EXPECT_EQ(await(store->keys()), std::vector<std::string>{"number"});

  await(store->clear());
  EXPECT_TRUE(await(store->keys()).empty());
  EXPECT_EQ(nlohmann::json::parse(slurp(file)), nlohmann::json::object());
}

TEST_F(PreferencesStoreTest, AFailedWriteIsReportedAndNotKept) {
  put(file, R"({"kept": "old"})");
  auto store = PreferencesStore::forFile(file);
  ASSERT_EQ(await(store->getString("kept")), std::optional<std::string>("old"));
  // A folder where the file should be: the rename over it fails, whoever runs the test.
  fs::remove(file);
  fs::create_directory(file);

  EXPECT_THROW(await(store->setString("kept", "new")), PreferencesWriteError);
  EXPECT_THROW(await(store->setBool("added", true)), PreferencesWriteError);
  EXPECT_THROW(await(store->remove("kept")), PreferencesWriteError);
  EXPECT_THROW(await(store->clear()), PreferencesWriteError);

  EXPECT_EQ(await(store->getString("kept")), std::optional<std::string>("old"));
  EXPECT_FALSE(await(store->containsKey("added")));
  // The temporary files of the failed attempts are gone.
  EXPECT_EQ(filesIn(file.parent_path()), std::vector<std::string>{"prefs.json"});
}

TEST_F(PreferencesStoreTest, AnUnreadableFileIsSetAsideAndTheStoreStartsEmpty) {
  const std::vector<std::string> unreadable = {"", "{\"device-id\": ", "[1, 2]", "\"text\"", "\xff\xfe"};
  for (const auto& text : unreadable) {
    SCOPED_TRACE(text);
    put(file, text);
    auto store = PreferencesStore::forFile(file);
    EXPECT_TRUE(await(store->keys()).empty());
    ASSERT_TRUE(store->setAside().has_value());
    EXPECT_EQ(slurp(*store->setAside()), text);
    await(store->setBool("works", true));
    EXPECT_EQ(await(store->getBool("works")), std::optional<bool>(true));
    store.reset();
    fs::remove_all(file.parent_path());
  }
}

TEST_F(PreferencesStoreTest, ValuesOfOtherKindsInTheFileAreKeptButNotReadAsAnother) {
  put(file, R"({"ratio": 0.5, "flag": true})");
  auto store = PreferencesStore::forFile(file);
  EXPECT_FALSE(store->setAside().has_value());
  EXPECT_THROW(await(store->getInt("ratio")), PreferencesTypeError);
  await(store->setBool("flag", false));
  EXPECT_EQ(nlohmann::json::parse(slurp(file)), (nlohmann::json{{"ratio", 0.5}, {"flag", false}}));
}

TEST_F(PreferencesStoreTest, FilesThatCannotBeReadOrWalkedAreSetAsideNotOverwritten) {
  // A link that leads to itself cannot be opened; a valid file nested 20,000 levels deep cannot be written back.
  fs::create_directories(file.parent_path());
  fs::create_symlink(file.filename(), file);
  {
    auto store = PreferencesStore::forFile(file);
    ASSERT_TRUE(store->setAside().has_value());
    EXPECT_TRUE(fs::is_symlink(*store->setAside()));
    await(store->setBool("works", true));
    EXPECT_EQ(await(store->getBool("works")), std::optional<bool>(true));
  }
  fs::remove_all(file.parent_path());
  const std::string deep = "{\"k\": " + std::string(20000, '[') + std::string(20000, ']') + "}";
  put(file, deep);
  auto store = PreferencesStore::forFile(file);
  ASSERT_TRUE(store->setAside().has_value());
  EXPECT_EQ(slurp(*store->setAside()), deep);
  await(store->setString("after", "write"));
  EXPECT_EQ(nlohmann::json::parse(slurp(file)), (nlohmann::json{{"after", "write"}}));
}

TEST_F(PreferencesStoreTest, AnUnreadableFileThatCannotBeSetAsideIsNeverOverwritten) {
  put(file, "{\"device-id\": ");
  // Where the file would be set aside there is a folder that is not empty.
  fs::path aside = file;
  aside += ".corrupt";
  put(aside / "occupied", "x");
  auto store = PreferencesStore::forFile(file);
  EXPECT_FALSE(store->setAside().has_value());
  EXPECT_THROW(await(store->setString("device-id", "new")), PreferencesWriteError);
  EXPECT_THROW(await(store->clear()), PreferencesWriteError);
  EXPECT_FALSE(await(store->containsKey("device-id")));
  EXPECT_EQ(slurp(file), "{\"device-id\": ");
}

TEST_F(PreferencesStoreTest, IntegersBeyondSixtyFourBitsAreRefused) {
  put(file, R"({"max": 9223372036854775807, "min": -9223372036854775808, "over": 9223372036854775808,
               "all-ones": 18446744073709551615})");
  auto store = PreferencesStore::forFile(file);
  EXPECT_EQ(await(store->getInt("max")), std::optional<std::int64_t>(INT64_MAX));
  EXPECT_EQ(await(store->getInt("min")), std::optional<std::int64_t>(INT64_MIN));
  EXPECT_THROW(await(store->getInt("over")), PreferencesTypeError);
  EXPECT_THROW(await(store->getInt("all-ones")), PreferencesTypeError);
}

TEST_F(PreferencesStoreTest, GeneratedFilesNeverCrashTheStoreAndStayWritable) {
  // On a memory file system when there is one: every input is opened and some are written back.
  fs::path scratch = fs::exists("/dev/shm") ? fs::path("/dev/shm") : dir;
  std::string pattern = (scratch / "veltra-prefs-gen-XXXXXX").string();
  fs::path folder(::mkdtemp(pattern.data()));
  fs::path generated = folder / "prefs.json";
  json::testing::GeneratedJson inputs(14, {"Core-device-id", "flag", "count", "text", "nested"});
  int setAside = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string text = inputs.text();
    if (i % 3 == 0) text = "{\"count\": " + inputs.edgeNumber() + ", \"nested\": " + text + "}";
    put(generated, text);
    auto store = PreferencesStore::forFile(generated);
    if (store->setAside()) ++setAside;
    const std::vector<std::string> keys = await(store->keys());
    for (const auto& key : keys) {
      try {
        await(store->getInt(key));
      } catch (const PreferencesTypeError&) {
      }
      try {
        await(store->getString(key));
      } catch (const PreferencesTypeError&) {
      }
    }
    if (i % 20 == 0) await(store->setInt("written", i));
    store.reset();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  fs::remove_all(folder);
  // Both kinds occurred: files that were read and files that were set aside.
  EXPECT_GT(setAside, 500);
  EXPECT_LT(setAside, 9500);
}

}  // namespace
}  // namespace veltra::platform::prefs
