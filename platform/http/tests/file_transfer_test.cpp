// Bodies streamed from a file and answers written to one, with the progress of both directions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/http/http.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::platform::http {
namespace {

namespace fs = std::filesystem;
using testing::gzipped;

std::string randomBytes(std::size_t n) {
  std::mt19937 random(7);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FileTransferTest : async::testing::LoopFixture {
  FileTransferTest() {
    dir = fs::temp_directory_path() / ("http-files-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    auto& s = server.server();
    s.Put("/upload", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      std::string body;
      reader([&](const char* d, std::size_t n) {
        body.append(d, n);
        return true;
      });
      std::lock_guard lock(mutex);
      uploaded = body;
      uploadLength = req.get_header_value("Content-Length");
      uploadType = req.get_header_value("Content-Type");
      res.status = 200;
    });
    s.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos && packed) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(gzipped(content), "application/octet-stream");
      } else {
        res.set_content(content, "application/octet-stream");
      }
    });
    auto bare = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      bareLength = req.has_header("Content-Length") ? req.get_header_value("Content-Length") : "absent";
      res.set_content("{}", "application/json");
    };
    s.Post("/bare", bare);
    s.Put("/bare", bare);
    s.Patch("/bare", bare);
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("gone", "text/plain");
    });
    server.start();
    ClientOptions options;
    options.baseUrl = server.base();
    client = HttpClient::create(options);
  }
  ~FileTransferTest() override {
    server.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir;
  std::mutex mutex;
  std::string uploaded, uploadLength, uploadType, bareLength;
  std::string content = randomBytes(3 * 1024 * 1024 + 17);
  bool packed = false;
  testing::TestServer server{loop};
  std::shared_ptr<HttpClient> client;
};

TEST_F(FileTransferTest, AFileBodyIsSentWithItsLengthAndTypeAndReportsMonotoneProgress) {
  auto source = dir / "source.bin";
  std::ofstream(source, std::ios::binary) << content;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  Response r = await(client->put("/upload", FileBody{source.string()}, [&](RequestOptions& o) {
    o.responseType = ResponseType::plain;
    o.headers.set("Content-Type", "video/mp4");
    o.onSendProgress = [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
  }));
  EXPECT_EQ(r.statusCode, 200);
  std::lock_guard lock(mutex);
  EXPECT_EQ(uploaded, content);
  EXPECT_EQ(uploadLength, std::to_string(content.size()));
  EXPECT_EQ(uploadType, "video/mp4");
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.back(), std::make_pair(static_cast<std::int64_t>(content.size()),
                                            static_cast<std::int64_t>(content.size())));
  // Throttled to steps of 64 KiB at least, never backwards.
  EXPECT_LE(progress.size(), content.size() / (64 * 1024) + 2);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(FileTransferTest, AMissingFileFailsBeforeAnythingIsSent) {
  auto f = client->put("/upload", FileBody{(dir / "nope.bin").string()});
  loop.runUntil([&] { return f.isCompleted(); }, std::chrono::seconds(10));
  ASSERT_TRUE(f.hasError());
  try {
    f.result();
  } catch (const HttpException& e) {
    EXPECT_NE(e.message().find("File not found"), std::string::npos);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(FileTransferTest, AnAnswerGoesToTheFileUnpackedWithReceiveProgress) {
  for (bool gz : {false, true}) {
    packed = gz;
    auto target = dir / (gz ? "packed.bin" : "plain.bin");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    Response r = await(client->get("/file", [&](RequestOptions& o) {
      o.responseType = ResponseType::bytes;
      o.downloadTo = target.string();
      o.onReceiveProgress = [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); };
    }));
    EXPECT_EQ(r.statusCode, 200);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(readAll(target), content) << gz;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, progress.back().second) << gz;
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
  }
  // A refused answer still fails as usual; what the file holds is the caller's to remove.
  auto failed = client->get("/missing", [&](RequestOptions& o) { o.downloadTo = (dir / "missing.bin").string(); });
  loop.runUntil([&] { return failed.isCompleted(); }, std::chrono::seconds(10));
  EXPECT_TRUE(failed.hasError());
  failed.ignore();
}

TEST_F(FileTransferTest, AMethodThatCarriesABodySaysItHasNoneWhenGivenNone) {
  // Without a length the server would wait for a body until its own time-out.
  for (const char* method : {"POST", "PUT", "PATCH"}) {
    bareLength.clear();
    Response r = await(client->request(method, "/bare", {}, [](RequestOptions& o) {
      o.receiveTimeout = std::chrono::seconds(2);
    }));
    EXPECT_EQ(r.statusCode, 200) << method;
    std::lock_guard lock(mutex);
    EXPECT_EQ(bareLength, "0") << method;
  }
}

}  // namespace
}  // namespace veltra::platform::http
