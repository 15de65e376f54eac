#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library_steps.h"
#include "veltra/platform/http/library_file.h"

namespace {

namespace fs = std::filesystem;

const std::string kFolder = VELTRA_STEPS_FIXTURE_FOLDER;

std::string fixture(const char* part) { return kFolder + "/libveltra_runner_steps_" + part + ".so"; }

bool loaded(const std::string& name) {
  void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() {
    char pattern[] = "/tmp/veltra-steps-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The fixture: top needs middle and leaf, middle needs leaf; each finds the others beside it through its run path.
TEST(RunnerLibraryStepsTest, TheNeedsComeDeepestFirstFromTheRunPathAndLoadedTheTreeIsWholeInDependencyOrder) {
  for (const char* part : {"leaf", "middle", "top"}) ASSERT_FALSE(loaded(fixture(part))) << part;
  std::vector<std::string> expected{fixture("leaf"), fixture("middle")};
  EXPECT_EQ(librarySteps(fixture("top")), expected);
  EXPECT_TRUE(librarySteps(fixture("leaf")).empty()) << "the leaf needs only what the process holds";

  void* top = loadLibraryInSteps(fixture("top"), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(top, nullptr) << dlerror();
  auto topFunction = reinterpret_cast<int (*)()>(dlsym(top, "steps_fixture_top"));
  ASSERT_NE(topFunction, nullptr);
  EXPECT_EQ(topFunction(), 3);
  void* leaf = dlopen(fixture("leaf").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(leaf, nullptr) << "the leaf is one copy, the one the tree uses";
  auto order = reinterpret_cast<const char* (*)()>(dlsym(leaf, "steps_fixture_order"));
  ASSERT_NE(order, nullptr);
  EXPECT_STREQ(order(), "leaf middle top");
  EXPECT_TRUE(librarySteps(fixture("top")).empty()) << "nothing is left to load once the tree is";
}

// Without its needs beside it, the library fails as one dlopen of it would, naming what is missing.
TEST(RunnerLibraryStepsTest, ALibraryWhoseNeedsAreMissingFailsNamingThem) {
  TemporaryFolder folder;
  fs::path alone = folder.path / "libveltra_runner_steps_top.so";
  fs::copy_file(fixture("top"), alone);
  auto steps = librarySteps(alone.string());
  std::sort(steps.begin(), steps.end());
  EXPECT_EQ(steps, (std::vector<std::string>{"libveltra_runner_steps_leaf.so", "libveltra_runner_steps_middle.so"}))
      << "names found nowhere are left to the loader's own search";
  EXPECT_EQ(loadLibraryInSteps(alone.string(), RTLD_NOW | RTLD_LOCAL), nullptr);
  const char* error = dlerror();
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("libveltra_runner_steps_"), std::string::npos) << error;
}

TEST(RunnerLibraryStepsTest, AFileThatIsNoLibraryNeedsNothingAndDoesNotLoad) {
  TemporaryFolder folder;
  for (std::string content : {std::string(), std::string("\x7f" "ELF not really"), std::string(4096, 'x')}) {
    fs::path file = folder.path / "libnot_a_library.so";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    EXPECT_TRUE(librarySteps(file.string()).empty()) << content.size();
    EXPECT_EQ(loadLibraryInSteps(file.string(), RTLD_NOW | RTLD_LOCAL), nullptr);
  }
  EXPECT_TRUE(librarySteps((folder.path / "absent.so").string()).empty());
}

// The application library's own tree: every step comes after what it needs, once each, none of it loaded yet.
TEST(RunnerLibraryStepsTest, TheApplicationLibrarysStepsComeEachAfterItsOwnNeeds) {
  auto steps = librarySteps(VELTRA_TEST_APP_LIBRARY);
  ASSERT_FALSE(steps.empty());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(std::count(steps.begin(), steps.end(), steps[i]), 1) << steps[i];
    EXPECT_FALSE(loaded(steps[i])) << steps[i];
    if (steps[i].find('/') == std::string::npos) continue;
    for (const auto& need : librarySteps(steps[i])) {
      auto at = std::find(steps.begin(), steps.end(), need);
      if (at == steps.end()) continue;  // found under another name: the same library, loaded once
      EXPECT_LT(at - steps.begin(), static_cast<std::ptrdiff_t>(i)) << need << " before " << steps[i];
    }
  }
}

// A bare name is found where the loader finds it: the C library as the process holds it; a path is itself, when it
// names a file; a name nothing holds is nobody's file.
TEST(RunnerLibraryStepsTest, ASystemLibrarysFileIsTheOneTheLoaderTakesForItsName) {
  Dl_info libc{};
  // Not free(): under a sanitizer the executable defines that one itself.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &libc), 0);
  struct Case {
    std::string name;
    std::string file;  // empty: none
  } cases[] = {
      {"libc.so.6", libc.dli_fname},
      {fixture("leaf"), fixture("leaf")},
      {kFolder + "/libveltra_runner_steps_absent.so", ""},
      {"libveltra_runner_steps_nowhere.so.1", ""},
  };
  for (const auto& c : cases) {
    std::string found = systemLibraryFile(c.name);
    if (c.file.empty()) {
      EXPECT_EQ(found, "") << c.name;
    } else {
      ASSERT_FALSE(found.empty()) << c.name;
      EXPECT_TRUE(fs::equivalent(found, c.file)) << c.name << ": " << found;
    }
  }
}

// The HTTP library loaded ahead from its file is the one the engine's later load by name gets, not a second copy.
TEST(RunnerLibraryStepsTest, TheHttpLibraryLoadedAheadFromItsFileIsTheOneItsNameLoads) {
  const char* name = veltra::platform::http::kHttpLibraryFile;
  std::string file = systemLibraryFile(name);
  ASSERT_FALSE(file.empty()) << name << " is not installed";
  loadLibrarySteps(file, RTLD_NOW | RTLD_LOCAL);
  void* byFile = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(byFile, nullptr) << dlerror();
  void* byName = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  EXPECT_EQ(byName, byFile);
  EXPECT_TRUE(librarySteps(file).empty()) << "its whole tree is loaded";
  if (byName) dlclose(byName);
  dlclose(byFile);
}

}  // namespace
