#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "content_digest.h"

namespace {

namespace fs = std::filesystem;

struct DigestTest : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("content_digest_" + std::to_string(getpid()));
  DigestTest() { fs::create_directories(dir); }
  ~DigestTest() override { fs::remove_all(dir); }

  fs::path writeRandom(const std::string& name, std::size_t size) {
    fs::path p = dir / name;
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 random(size);
    std::string block(65536, '\0');
    std::size_t left = size;
    while (left) {
      std::size_t n = std::min(left, block.size());
      for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>(random());
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
    return p;
  }

  static std::string reference(const fs::path& p) {
    std::string command = "sha256sum '" + p.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[128] = {0};
    std::string out;
    if (pipe) {
      while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    return out.substr(0, 64);
  }

  static std::optional<std::string> digest(const fs::path& p) {
    char* text = sha256_file_native(p.c_str());
    if (!text) return std::nullopt;
    std::string copy(text);
    free_sha256_string(text);
    return copy;
  }
};

TEST_F(DigestTest, MatchesTheSystemToolAroundChunkBoundaries) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                           std::size_t{65537}, std::size_t{3 * 65536}, std::size_t{100} << 20}) {
    auto p = writeRandom("f" + std::to_string(size), size);
    auto got = digest(p);
    ASSERT_TRUE(got.has_value()) << size;
    EXPECT_EQ(*got, reference(p)) << size;
    EXPECT_EQ(got->size(), 64u);
    fs::remove(p);
  }
}

TEST_F(DigestTest, MissingFileGivesNoDigestAndReportsTheErrorNumber) {
  ::testing::internal::CaptureStdout();
  char* text = sha256_file_native((dir / "absent").c_str());
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, nullptr);
  EXPECT_NE(out.find("Native Error: Failed to open. errno=2 ("), std::string::npos) << out;
}

TEST_F(DigestTest, AReadErrorGivesNoDigestRatherThanThatOfTheBytesRead) {
  // A directory opens for reading but every read fails.
  EXPECT_EQ(digest(dir), std::nullopt);
}

}  // namespace
