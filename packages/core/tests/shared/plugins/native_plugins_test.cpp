#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "veltra/core/shared/plugins/native_plugins.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::core {
namespace {

using namespace platform;
using messaging::Map;
using messaging::MethodCall;
using messaging::MethodResult;
using messaging::Value;

// The native side of the channels, recording what reaches it.
struct PluginsTest : async::testing::LoopFixture {
  messaging::MessengerPair pair = messaging::connectMessengers(messaging::loopDispatcher(loop.ref()));
  std::vector<std::pair<std::string, Value>> received;
  std::vector<std::string> printed;

  ~PluginsTest() override { pair.first->disconnect(); }

  void nativeChannel(const std::string& name, std::function<void(const MethodCall&, MethodResult&)> answer) {
    messaging::MethodChannel(pair.first, name).setMethodCallHandler([this, answer](const MethodCall& c, MethodResult r) {
      received.emplace_back(c.method, c.arguments);
      answer(c, r);
    });
  }
  Vesk vesk() {
    return Vesk(pair.second, [this](const std::string& s) { printed.push_back(s); });
  }
};

TEST_F(PluginsTest, LoggingCallsSendTheirMethodAndArguments) {
  nativeChannel("vesk", [](const MethodCall&, MethodResult& r) { r.success(); });
  Vesk v = vesk();
  v.d("Tag", "debug");
  v.i("Tag", "info");
  v.w("Tag", "warn");
  v.e("Tag", "error");
  v.setUserId("42");
  v.setCustomData({{"tenantId", "7"}});
  v.setCustomData({});
  v.resetUserId();
  v.setApplicationInfo("app", "1.0");
  loop.runUntilIdle();
  auto log = [](const char* level, const char* message) {
    return std::pair<std::string, Value>{"useLogger", Map{{"level", level}, {"tag", "Tag"}, {"message", message}}};
  };
  auto config = [](const char* param, Value content) {
    return std::pair<std::string, Value>{"config", Map{{"configParam", param}, {"content", std::move(content)}}};
  };
  std::vector<std::pair<std::string, Value>> expected{
      log("DEBUG", "debug"),
      log("INFO", "info"),
      log("WARNING", "warn"),
      log("ERROR", "error"),
      config("setUserId", "42"),
      config("setCustomData", Map{{"tenantId", "7"}}),
      config("setCustomData", Map{}),
      config("resetUserId", nullptr),
      config("setApplicationInfo", Map{{"applicationId", "app"}, {"applicationVersion", "1.0"}}),
  };
  EXPECT_EQ(received, expected);
}

TEST_F(PluginsTest, LoggingWithoutAPluginLosesTheRecordsQuietly) {
  Vesk v = vesk();
  v.e("Tag", "nobody hears");
  v.resetUserId();
  loop.runUntilIdle();
  EXPECT_TRUE(printed.empty());
}

TEST_F(PluginsTest, InitializeSendsTheIdentityOnlyWhenComplete) {
  nativeChannel("vesk", [](const MethodCall&, MethodResult& r) { r.success(); });
  struct Case {
    Vesk::PackageInfoReader reader;
    bool sent;
    std::vector<std::string> printed;
  };
  const std::string incomplete = "Vesk: application info is incomplete (id: ";
  const Case cases[] = {
      {[] { return PackageInfo{"app.id", "1.2.2"}; }, true, {}},
      {[] { return PackageInfo{"app.id", ""}; }, false, {incomplete + "\"app.id\", version: \"\")."}},
      {[] { return PackageInfo{"", ""}; }, false, {incomplete + "\"\", version: \"\")."}},
      {[]() -> PackageInfo { throw std::runtime_error("no package"); }, false,
       {"Vesk: could not read package info: no package", incomplete + "\"\", version: \"\")."}},
  };
  for (const auto& c : cases) {
    received.clear();
    printed.clear();
    vesk().initialize(c.reader);
    loop.runUntilIdle();
    EXPECT_EQ(received.size(), c.sent ? 1u : 0u);
    ASSERT_EQ(printed.size(), c.printed.size());
    for (std::size_t k = 0; k < printed.size(); ++k) EXPECT_EQ(printed[k].rfind(c.printed[k], 0), 0u) << printed[k];
    if (!printed.empty() && c.printed.back().rfind(incomplete, 0) == 0) {
      EXPECT_NE(printed.back().find("merovan.properties, otherwise the server rejects the logs."), std::string::npos);
    }
  }
  EXPECT_FALSE(Vesk::defaultPackageInfo().packageName.empty());
}

TEST_F(PluginsTest, DiskSpaceIsTheAnswerOrNothing) {
  struct Case {
    std::function<void(MethodResult&)> answer;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {[](MethodResult& r) { r.success(std::int64_t{1} << 40); }, std::int64_t{1} << 40},
      {[](MethodResult& r) { r.error("SYSTEM_ERROR", "Failed to get disk space"); }, std::nullopt},
      {[](MethodResult& r) { r.success("not a number"); }, std::nullopt},
      {[](MethodResult& r) { r.notImplemented(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    received.clear();
    nativeChannel("storage_meter", [&](const MethodCall&, MethodResult& r) { c.answer(r); });
    EXPECT_EQ(await(StorageMeter(pair.second).space()), c.expected);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, "getDiskSpace");
    EXPECT_EQ(received[0].second, Value(Map{{"type", "free"}, {"path", nullptr}}));
  }
  messaging::MethodChannel(pair.first, "storage_meter").setMethodCallHandler({});
  EXPECT_EQ(await(StorageMeter(pair.second).space()), std::nullopt);
}

// A stand-in for the native library that counts what it hands out and gets back.
struct FakeNative {
  static inline std::atomic<int> loads{0};
  static inline std::atomic<int> releases{0};
  static inline std::atomic<char*> lastResult{nullptr};
  static inline std::atomic<bool> wrongRelease{false};
  static inline std::atomic<bool> failHash{false};

  static char* sha256(const char* path) {
    if (failHash) return nullptr;
    char* text = static_cast<char*>(std::malloc(65));
    std::snprintf(text, 65, "%064zx", std::strlen(path));
    lastResult = text;
    return text;
  }
  static void release(char* text) {
    if (text != lastResult.load()) wrongRelease = true;
    ++releases;
    std::free(text);
  }
  static ContentDigest::Loader loader() {
    return [] {
      ++loads;
      return NativeDigestFunctions{sha256, release};
    };
  }
};

struct DigestTest : PluginsTest {
  std::filesystem::path file = std::filesystem::temp_directory_path() / ("digest_" + std::to_string(::getpid()));
  DigestTest() {
    std::ofstream(file) << "abc";
    FakeNative::loads = 0;
    FakeNative::releases = 0;
    FakeNative::wrongRelease = false;
    FakeNative::failHash = false;
  }
  ~DigestTest() override { std::filesystem::remove(file); }
};

TEST_F(DigestTest, ResultIsCopiedAndHandedBackExactlyOnce) {
  ContentDigest digest(FakeNative::loader());
  auto got = await(digest.computeSha256(file.string()));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), 64u);
  EXPECT_EQ(std::stoul(*got, nullptr, 16), file.string().size());
  EXPECT_EQ(FakeNative::releases, 1);
  EXPECT_FALSE(FakeNative::wrongRelease);

  FakeNative::failHash = true;
  EXPECT_EQ(await(digest.computeSha256(file.string())), std::nullopt);
  EXPECT_EQ(FakeNative::releases, 1);
}

TEST_F(DigestTest, MissingFileGivesNothingWithoutLoadingTheLibrary) {
  ContentDigest digest(FakeNative::loader());
  EXPECT_EQ(await(digest.computeSha256((file.string() + ".absent"))), std::nullopt);
  EXPECT_EQ(FakeNative::loads, 0);
}

TEST_F(DigestTest, AMissingLibraryFailsWithTheLoadingError) {
  ContentDigest digest(ContentDigest::libraryLoader("libno_such_digest_library.so"));
  EXPECT_THROW(await(digest.computeSha256(file.string())), ContentDigestLoadError);
}

TEST_F(DigestTest, TheBuiltLibraryHashesTheFile) {
  // Beside the test programs' folder, the build keeps the delivered libraries in stage/lib.
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  auto library = exe.parent_path().parent_path() / "stage" / "lib" / ContentDigest::kLibraryName;
  if (!std::filesystem::exists(library)) GTEST_SKIP() << "the file-digest library is not built";
  ContentDigest digest(ContentDigest::libraryLoader(library.string()));
  EXPECT_EQ(await(digest.computeSha256(file.string())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace veltra::core
