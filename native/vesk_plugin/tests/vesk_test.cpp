#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vesk.h"

namespace orvix::vesk {
namespace {

TEST(VeskConfig, ParsesLinesAsThePropertiesFormatDoes) {
  struct Case {
    std::string text;
    StringMap expected;
  };
  const Case cases[] = {
      {"", {}},
      {"  vesk.endpoint  =  https://logs.example/x  \n", {{"vesk.endpoint", "https://logs.example/x"}}},
      {"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
      {"# c=1\n  ! d=2\n\nno separator here\n=value\n", {}},
      {"empty=\n", {{"empty", ""}}},
      {"k:v\n", {{"k", "v"}}},
      // "=" wins over ":" wherever they stand.
      {"url:part=rest:x=y\n", {{"url:part", "rest:x=y"}}},
      {"dup=1\ndup=2\n", {{"dup", "2"}}},
      {"last=no line end", {{"last", "no line end"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(VeskConfig::parseProperties(c.text), c.expected) << c.text;
}

TEST(VeskConfig, TrimsEveryKindOfWhitespaceAndLooksKeysUp) {
  EXPECT_EQ(VeskConfig::trim(" \t\f\v\r\nx y\n "), "x y");
  EXPECT_EQ(VeskConfig::trim(" \t "), "");
  StringMap map{{"k", ""}};
  EXPECT_EQ(VeskConfig::getValue(map, "k", "d"), "");
  EXPECT_EQ(VeskConfig::getValue(map, "absent", "d"), "d");
}

TEST(VeskConfig, LoadsAFileOrNamesTheOneItCannotOpen) {
  auto path = std::filesystem::temp_directory_path() / ("vesk_props_" + std::to_string(::getpid()));
  std::ofstream(path) << "vesk.applicationId = id\n";
  EXPECT_EQ(VeskConfig::loadFromFile(path.string()), (StringMap{{"vesk.applicationId", "id"}}));
  std::filesystem::remove(path);
  try {
    VeskConfig::loadFromFile(path.string());
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to open configuration file: " + path.string());
  }
}

struct Recorder : VeskLogger {
  std::vector<std::string> calls;
  bool init(const StringMap&) override { return true; }
  void log(LogLevel l, const std::string& t, const std::string& m) override {
    calls.push_back(std::to_string(static_cast<int>(l)) + " " + t + " " + m);
  }
  void log(LogLevel l, const std::string& t, const std::string& m, const std::string& s) override {
    calls.push_back(std::to_string(static_cast<int>(l)) + " " + t + " " + m + " " + s);
  }
  void setCustomData(const std::string& k, const std::string& v) override { calls.push_back("data " + k + "=" + v); }
  void setCustomData(const StringMap& d) override { calls.push_back("data all " + std::to_string(d.size())); }
  void removeCustomData(const std::string& k) override { calls.push_back("remove " + k); }
  void setUserId(const std::string& u) override { calls.push_back("user " + u); }
  void reset() override { calls.push_back("reset"); }
  std::string getName() const override { return "Recorder"; }
};

TEST(Vesk, ForwardsEveryCallToEveryLoggerInOrder) {
  Vesk::clearLoggers();
  Vesk::d("t", "nobody listens");
  auto a = std::make_shared<Recorder>();
  auto b = std::make_shared<Recorder>();
  Vesk::registerLogger(a);
  Vesk::registerLogger(nullptr);
  Vesk::registerLogger(b);
  EXPECT_EQ(Vesk::getLoggers().size(), 2u);
  Vesk::d("t", "m");
  Vesk::w("t", "m", "trace");
  Vesk::e("t", "m");
  Vesk::setCustomData("k", "v");
  Vesk::setCustomData(StringMap{{"a", "1"}, {"b", "2"}});
  Vesk::removeCustomData("k");
  Vesk::setUserId("42");
  Vesk::reset();
  std::vector<std::string> expected{"0 t m", "2 t m trace", "3 t m", "data k=v", "data all 2",
                                    "remove k", "user 42", "reset"};
  EXPECT_EQ(a->calls, expected);
  EXPECT_EQ(b->calls, expected);
  Vesk::clearLoggers();
  Vesk::i("t", "after clear");
  EXPECT_EQ(a->calls.size(), expected.size());
  EXPECT_EQ(a.use_count(), 1);
}

TEST(Vesk, ALoggerMayCallTheRegistryWhileBeingCalled) {
  Vesk::clearLoggers();
  struct Reentrant : Recorder {
    void setUserId(const std::string& u) override {
      Recorder::setUserId(u);
      Vesk::clearLoggers();  // would deadlock if loggers were called under the registry's lock
    }
  };
  auto r = std::make_shared<Reentrant>();
  Vesk::registerLogger(r);
  Vesk::setUserId("x");
  EXPECT_EQ(r->calls, (std::vector<std::string>{"user x"}));
  EXPECT_TRUE(Vesk::getLoggers().empty());
}

}  // namespace
}  // namespace orvix::vesk
