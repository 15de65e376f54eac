#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/http/sse_client.h"
#include "veltra/platform/http/test_server.h"

namespace veltra::platform::http {
namespace {

std::vector<ServerSentEvent> parseInPieces(const std::string& text, const std::vector<std::size_t>& cuts) {
  ServerSentEventParser parser;
  std::vector<ServerSentEvent> out;
  auto emit = [&](ServerSentEvent e) { out.push_back(std::move(e)); };
  std::size_t at = 0;
  for (auto cut : cuts) {
    parser.feed(std::string_view(text).substr(at, cut - at), emit);
    at = cut;
  }
  parser.feed(std::string_view(text).substr(at), emit);
  return out;
}

TEST(ServerSentEventParser, EveryWayOfCuttingTheBytesGivesTheSameEvents) {
  const std::string text =
      "\xEF\xBB\xBF: a comment opens the stream\r\n"
      "event: pingEvent\r\n"
      "data: {\"t\":1}\r\n"
      "\r\n"
      "event:databaseUserEventList\n"
      "id: 7\n"
      "data: [1,\n"
      "data:2]\n"
      "\n"
      ": only a comment\n"
      "\n"
      "data\r"
      "\r"
      "event: syncFinishedEvent\n"
      "retry: 10\n"
      "data: x: y\n"
      "\n"
      "event: cut off at the end\n"
      "data: never";
  const std::vector<ServerSentEvent> expected = {
      {"pingEvent", "{\"t\":1}\n", ""},
      {"databaseUserEventList", "[1,\n2]\n", "7"},
      {"", "\n", "7"},
      {"syncFinishedEvent", "x: y\n", "7"},
  };
  EXPECT_EQ(parseInPieces(text, {}), expected);
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(parseInPieces(text, {cut}), expected);
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t i = 1; i < text.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(parseInPieces(text, everyByte), expected);
}

TEST(ServerSentEventParser, LongDataLinesAndMultiByteCharactersSurviveAnyCut) {
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += "\xC3\xA9" + std::to_string(i % 10);
  const std::string text = "event: e\ndata: " + payload + "\n\n";
  for (std::size_t cut : {std::size_t(10), std::size_t(16), std::size_t(17), text.size() / 2, text.size() - 1}) {
    auto events = parseInPieces(text, {cut, std::min(cut + 4096, text.size())});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, payload + "\n");
  }
}

TEST(ServerSentEventParser, OnlyBlocksWithDataAreEventsAndTextIsDecodedAsUtf8) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<ServerSentEvent> expected;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"a name alone", "event: pingEvent\n\n", {}},
      {"an id alone is kept for the next event", "id: 5\n\nevent: e\ndata: d\n\n", {{"e", "d\n", "5"}}},
      {"retry alone", "retry: 10\n\n", {}},
      {"an empty data line is data", "data\n\n", {{"", "\n", ""}}},
      {"a name is not carried into the next block", "event: a\n\nevent: b\n\ndata: x\n\n", {{"", "x\n", ""}}},
      {"invalid bytes in name, data and id", "event: a\xFF" "b\nid: \xC3\ndata: \xE2\x82x\n\n",
       {{"a" + fffd + "b", fffd + "x\n", fffd}}},
      {"valid multi-byte text is untouched", "data: \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n\n",
       {{"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseInPieces(c.text, {}), c.expected);
  }
}

// Lines are searched for their breaks and their non-ASCII bytes many bytes at a time: an invalid byte anywhere in a
// line, however the line lies against those blocks, is still replaced, and a byte after the break leaves the line
// before it as it is.
TEST(ServerSentEventParser, AnInvalidByteAnywhereInALineIsReplacedWhereverTheLineLies) {
  const std::string r = "\xEF\xBF\xBD";
  for (std::size_t shift : {0u, 1u, 15u, 16u, 31u, 47u}) {
    const std::string comment = ":" + std::string(shift, 'c') + "\n";
    for (std::size_t length :
         {1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 96u, 97u, 127u, 128u, 130u, 200u}) {
      for (std::size_t at = 0; at < length; ++at) {
        SCOPED_TRACE(::testing::Message() << "shift " << shift << ", length " << length << ", at " << at);
        std::string line(length, 'a');
        line[at] = '\xFF';
        std::string expected = line.substr(0, at) + r + line.substr(at + 1) + "\n";
        // The bad byte on the next line: this one stays as it is.
        const std::string text = comment + "data: " + std::string(length, 'b') + "\r\ndata: " + line + "\n\n";
        const auto events = parseInPieces(text, {});
        ASSERT_EQ(events.size(), 1u);
        ASSERT_EQ(events[0].data, std::string(length, 'b') + "\n" + expected);
        ASSERT_EQ(parseInPieces(text, {text.size() / 2}), events);
      }
    }
  }
}

// Bytes that end in the same four bits as CR or LF (control bytes, punctuation, letters, the continuation bytes of
// multi-byte characters) stay inside their line however long it is and wherever it is cut.
TEST(ServerSentEventParser, BytesSharingTheLowBitsOfALineBreakAreNotBreaks) {
  const std::vector<std::string> pieces = {"J",  "M", "*", "-", "\x1A", "\x1D", "=", "]", "\x7D",
                                           "\xC3\x8A", "\xC3\x8D", "\xEA\xAD\x8A", "\xC4\x9D"};
  for (const auto& piece : pieces) {
    for (std::size_t count : {1u, 40u, 129u, 300u}) {
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(piece) << " x " << count);
      std::string line;
      for (std::size_t i = 0; i < count; ++i) line += piece + (i % 3 == 0 ? "x" : "");
      const std::string text = "id: 1\ndata: " + line + "\nevent: " + line + "\n\n";
      const std::vector<ServerSentEvent> expected = {{line, line + "\n", "1"}};
      ASSERT_EQ(parseInPieces(text, {}), expected);
      ASSERT_EQ(parseInPieces(text, {text.size() / 3, 2 * text.size() / 3}), expected);
    }
  }
}

// A line cut into many chunks is decoded by what all its parts hold, wherever the bad bytes fall among them; a plain
// line before or after it stays as it is.
TEST(ServerSentEventParser, ALineSpreadOverManyChunksIsDecodedByAllItsParts) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string name;
    std::string bad;       // put into the line
    std::string replaced;  // what it reads as
  };
  const std::vector<Case> cases = {
      {"an invalid byte", "\xFF", r},
      {"a sequence cut short by a plain byte", "\xE2\x82" "A", r + "A"},
      {"a lone continuation byte", "\x80", r},
  };
  const std::string plain = "p" + std::string(45, 'q');
  for (const auto& c : cases) {
    for (std::size_t at : {0u, 1u, 7u, 20u, 39u, 40u}) {
      std::string line = std::string(40, 'a');
      std::string expectedLine = line;
      line.insert(at, c.bad);
      expectedLine.insert(at, c.replaced);
      const std::string text = "data: " + plain + "\ndata: " + line + "\ndata: " + plain + "\n\n";
      const std::vector<ServerSentEvent> expected = {{"", plain + "\n" + expectedLine + "\n" + plain + "\n", ""}};
      for (std::size_t chunk : {1u, 2u, 3u, 5u, 8u, 13u, 31u, 32u, 33u, 47u}) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << at << ", chunks of " << chunk);
        std::vector<std::size_t> cuts;
        for (std::size_t cut = chunk; cut < text.size(); cut += chunk) cuts.push_back(cut);
        ASSERT_EQ(parseInPieces(text, cuts), expected);
      }
    }
  }
}

// The event's strings are handed to the handler and, unless it takes them, written over by the next event. What a
// handler does with them (reads them, takes them all or some, or writes into them) changes nothing the parser
// delivers: a long event is not seen through a short one after it, the id stays until a new one comes, and a block
// cut anywhere by a chunk's end goes on where it stopped.
TEST(ServerSentEventParser, WhatTheHandlerDoesWithAnEventLeavesTheNextOneAsSent) {
  const std::string longId = "id-" + std::string(40, 'i');
  const std::string longData = std::string(300, 'L') + "\n" + std::string(200, 'M') + "\n";
  const std::string text = "event: first\nid: " + longId + "\ndata: " + std::string(300, 'L') + "\ndata: " +
                           std::string(200, 'M') + "\n\n"
                           "data: s\n\n"
                           "event: e\ndata\n\n"
                           "id: 9\ndata: t\n\n"
                           ": a comment between events\n"
                           "data: u\n\n"
                           "id\ndata: v\n\n"
                           "event: " + std::string(70, 'n') + "\ndata: w\n\n"
                           "event: half\ndata: " + std::string(100, 'h');
  const std::vector<ServerSentEvent> expected = {
      {"first", longData, longId}, {"", "s\n", longId}, {"e", "\n", longId}, {"", "t\n", "9"},
      {"", "u\n", "9"},           {"", "v\n", ""},     {std::string(70, 'n'), "w\n", ""},
  };
  enum class Handler { reads, takesAll, takesTheData, writesIntoIt };
  auto parse = [&](Handler kind, const std::vector<std::size_t>& cuts) {
    ServerSentEventParser parser;
    std::vector<ServerSentEvent> out;
    const ServerSentEventParser::Handler emit = [&](ServerSentEvent&& e) {
      switch (kind) {
        case Handler::reads:
          out.push_back(e);
          break;
        case Handler::takesAll:
          out.push_back(std::move(e));
          break;
        case Handler::takesTheData:
          out.push_back({e.event, std::move(e.data), e.id});
          break;
        case Handler::writesIntoIt:
          out.push_back(e);
          e.event += "junk";
          e.data.insert(0, "junk");
          e.id = std::string(60, 'x');
          break;
      }
    };
    std::size_t at = 0;
    for (auto cut : cuts) {
      EXPECT_TRUE(parser.feed(std::string_view(text).substr(at, cut - at), emit));
      at = cut;
    }
    EXPECT_TRUE(parser.feed(std::string_view(text).substr(at), emit));
    return out;
  };
  for (auto kind : {Handler::reads, Handler::takesAll, Handler::takesTheData, Handler::writesIntoIt}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ASSERT_EQ(parse(kind, {}), expected);
    for (std::size_t cut = 1; cut < text.size(); ++cut) {
      SCOPED_TRACE(cut);
      ASSERT_EQ(parse(kind, {cut}), expected);
    }
    for (std::size_t chunk : {1u, 2u, 7u, 33u}) {
      SCOPED_TRACE(::testing::Message() << "chunks of " << chunk);
      std::vector<std::size_t> cuts;
      for (std::size_t cut = chunk; cut < text.size(); cut += chunk) cuts.push_back(cut);
      ASSERT_EQ(parse(kind, cuts), expected);
    }
  }
  // An event far larger than the others, between short ones, read in chunks of a socket's size.
  ServerSentEventParser parser;
  std::vector<ServerSentEvent> out;
  const std::string huge(200 * 1024, 'H');
  const std::string stream = "data: a\n\nid: 1\ndata: " + huge + "\n\ndata: b\n\n";
  for (std::size_t at = 0; at < stream.size(); at += 4096) {
    parser.feed(std::string_view(stream).substr(at, 4096), [&](const ServerSentEvent& e) { out.push_back(e); });
  }
  EXPECT_EQ(out, (std::vector<ServerSentEvent>{{"", "a\n", ""}, {"", huge + "\n", "1"}, {"", "b\n", "1"}}));
}

TEST(ServerSentEventParser, InvalidUtf8BecomesOneReplacementPerBrokenSequence) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\x80", r},                                  // a lone continuation byte
      {"a\xC0\xAF" "b", "a" + r + r + "b"},          // an overlong form: neither byte can start a character
      {"\xED\xA0\x80", r + r + r},                  // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
      {"\xF0\x9F\x98", r},                          // cut short at the end: one for the whole start
      {"\xE2\x82" "A\xE2\x82\xAC", r + "A\xE2\x82\xAC"},  // cut short by an ASCII byte, which stays
      {"\xFF\xFE", r + r},
      {std::string("\xC3\0", 2), r + std::string(1, '\0')},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(decodeUtf8Lossy(in), out) << ::testing::PrintToString(in);
  }
}

TEST(ServerSentEventParser, ALineOrAnEventOverTheLimitFailsTheStream) {
  struct Case {
    std::string name;
    std::vector<std::string> chunks;
    std::size_t events;    // dispatched before the failure
    std::string failure;  // empty: parsed to the end
  };
  const std::string line64(64, 'x');
  const std::vector<Case> cases = {
      {"a line at the limit", {line64.substr(0, 30), line64.substr(30), "\n"}, 0, ""},
      {"a line one byte over, in pieces", {line64.substr(0, 30), line64.substr(30), "y"}, 0,
       "The event stream sent a line longer than 64 bytes"},
      {"a line over in one chunk with its break", {"data: " + line64 + "\n\n"}, 0,
       "The event stream sent a line longer than 64 bytes"},
      {"data lines that never end", {"data: 0123456789\n", "data: 0123456789\n", "data: 0123456789\n",
                                     "data: 0123456789\n", "data: 0123456789\n", "data: 0123456789\n"}, 0,
       "The event stream sent an event larger than 64 bytes"},
      {"a long name and data together", {"event: " + std::string(40, 'n') + "\ndata: " + std::string(30, 'd') + "\n"}, 0,
       "The event stream sent an event larger than 64 bytes"},
      {"many events each under the limit", {"data: 0123456789012345678901234567890123456789\n\n",
                                            "data: 0123456789012345678901234567890123456789\n\n",
                                            "data: 0123456789012345678901234567890123456789\n\n"}, 3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerSentEventParser parser(64);
    std::size_t events = 0;
    bool ok = true;
    for (const auto& chunk : c.chunks) ok = parser.feed(chunk, [&](ServerSentEvent) { ++events; }) && ok;
    EXPECT_EQ(ok, c.failure.empty());
    EXPECT_EQ(parser.failure(), c.failure);
    EXPECT_EQ(events, c.events);
    if (!ok) {
      // Once failed, nothing more is parsed.
      EXPECT_FALSE(parser.feed("\n\ndata: late\n\n", [&](ServerSentEvent) { ++events; }));
      EXPECT_EQ(events, c.events);
    }
  }
}

struct SseClientTest : async::testing::LoopFixture {
  SseClientTest() {
    auto& s = server.server();
    s.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [this](size_t offset, httplib::DataSink& sink) {
        if (offset > 0) return false;
        auto write = [&](const std::string& piece) { sink.write(piece.data(), piece.size()); };
        write(": hello\r\nevent: pingEvent\r");
        server.waitAtGate();
        write("\ndata: {\"a\"");
        write(":1}\r\n\r\nevent: big\ndata: " + std::string(70000, 'x'));
        write("\n\n");
        if (holdOpen) {
          while (!stopHolding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return false;
        }
        sink.done();
        return true;
      });
    });
    s.Get("/refused", [](const httplib::Request&, httplib::Response& res) {
      res.status = 503;
      res.set_content("{}", "application/json");
    });
    s.Get("/no-content", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.Get("/not-a-stream", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("data: {}\n\n", "application/json");
    });
    s.Get("/typed", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("data: typed\n\n", "Text/Event-Stream; charset=UTF-8");
    });
    s.Get("/bytewise", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/event-stream", [this](size_t offset, httplib::DataSink& sink) {
        if (offset > 0) return false;
        for (char c : bytewise) {
          if (!sink.write(&c, 1)) return false;
        }
        sink.done();
        return true;
      });
    });
    // Sends `head`, then `piece(i)` for i = 0, 1, ... until the client stops reading or the budget is spent.
    auto pump = [this](std::string path, std::string head, std::function<std::string(std::size_t)> piece) {
      server.server().Get(path, [this, head, piece](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/event-stream", [this, head, piece](size_t offset, httplib::DataSink& sink) {
          if (offset > 0) return false;
          bool ok = sink.write(head.data(), head.size());
          written += head.size();
          for (std::size_t i = 0; ok && written < kBudget; ++i) {
            std::string p = piece(i);
            ok = sink.write(p.data(), p.size());
            if (ok) written += p.size();
          }
          {
            std::lock_guard lock(pumpMutex);
            pumpFinished = true;
          }
          pumpDone.notify_all();
          server.poke();
          if (ok) sink.done();
          return ok;
        });
      });
    };
    const std::string kilobyte(1000, 'k');
    pump("/endless-event", "event: endless\n", [kilobyte](std::size_t) { return "data: " + kilobyte + "\n"; });
    pump("/endless-line", "data: ", [kilobyte](std::size_t) { return kilobyte; });
    pump("/firehose", "", [kilobyte](std::size_t i) { return "id: " + std::to_string(i) + "\ndata: " + kilobyte + "\n\n"; });
    // A write that waits this long for the client is given up, so a client that stopped reading ends the pump.
    s.set_write_timeout(0, 500000);
    server.start();
    ClientOptions options;
    options.baseUrl = server.base();
    http = HttpClient::create(options);
  }
  ~SseClientTest() override {
    stopHolding = true;
    server.open();
  }

  SseClient::Handlers handlers() {
    SseClient::Handlers h;
    h.onSuccess = [this](Stream<ServerSentEvent> stream) {
      ++successes;
      subscription = stream.listen([this](ServerSentEvent e) { events.push_back(std::move(e)); }, {},
                                   [this] { streamDone = true; });
    };
    h.onError = [this](std::string message) { errors.push_back(std::move(message)); };
    h.onClose = [this] { ++closes; };
    return h;
  }
  SseRequestAdapter adapter() { return clientAdapter(http); }

  testing::TestServer server{loop};
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<SseClient> sse = SseClient::create();
  std::vector<ServerSentEvent> events;
  std::vector<std::string> errors;
  int successes = 0;
  int closes = 0;
  bool streamDone = false;
  async::StreamSubscription subscription;
  std::atomic<bool> holdOpen{false};
  std::atomic<bool> stopHolding{false};

  // What the pumps send: far more than a client may hold.
  static constexpr std::size_t kBudget = 160 * 1024 * 1024;
  std::atomic<std::size_t> written{0};
  std::mutex pumpMutex;
  std::condition_variable pumpDone;
  bool pumpFinished = false;
  bool finished() {
    std::lock_guard lock(pumpMutex);
    return pumpFinished;
  }
  // Blocks the calling thread (the loop's, in a slow reader) until the pump stopped.
  void waitForPump() {
    std::unique_lock lock(pumpMutex);
    ASSERT_TRUE(pumpDone.wait_for(lock, std::chrono::seconds(120), [&] { return pumpFinished; }));
  }

  const std::string bytewise =
      "\xEF\xBB\xBF: opened\r\nevent: first\r\ndata: \xC3\xA9t\xC3\xA9\r\n\r\n"
      "id: 9\rdata: a\rdata: b\r\revent: ping\n\ndata: \xE2\x82\n\n";
};

TEST_F(SseClientTest, LinesSplitAcrossReadsBecomeEventsAndTheEndIsAClose) {
  await(sse->connect("/events", adapter(), handlers()));
  loop.runUntil([&] { return server.waitingAtGate() == 1; });
  // The request asked for an event stream.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "text/event-stream");
  loop.runUntil([&] { return successes == 1; });
  EXPECT_TRUE(events.empty());  // the LF after the CR, in the next read, must not end the event early
  server.open();
  loop.runUntil([&] { return closes == 1; });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (ServerSentEvent{"pingEvent", "{\"a\":1}\n", ""}));
  EXPECT_EQ(events[1].event, "big");
  EXPECT_EQ(events[1].data.size(), 70001u);
  loop.runUntilIdle();
  EXPECT_TRUE(streamDone);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SseClientTest, EveryByteInAWriteOfItsOwnStillMakesTheSameEvents) {
  await(sse->connect("/bytewise", adapter(), handlers()));
  loop.runUntil([&] { return closes == 1; });
  const std::vector<ServerSentEvent> expected = {
      {"first", "\xC3\xA9t\xC3\xA9\n", ""},
      {"", "a\nb\n", "9"},
      {"", "\xEF\xBF\xBD\n", "9"},
  };
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SseClientTest, AnEventThatNeverEndsOrALineWithoutABreakFailsTheStream) {
  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/endless-event", "The event stream sent an event larger than " + std::to_string(kMaxServerSentEventBytes) + " bytes"},
      {"/endless-line", "The event stream sent a line longer than " + std::to_string(kMaxServerSentEventBytes) + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    written = 0;
    pumpFinished = false;
    errors.clear();
    events.clear();
    closes = 0;
    await(sse->connect(c.path, adapter(), handlers()));
    loop.runUntil([&] { return !errors.empty() || closes > 0; }, std::chrono::seconds(60));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.message);
    EXPECT_TRUE(events.empty());
    // The client stopped reading at the limit: the server could not send much more than that before its writes
    // failed (what the sockets buffer aside).
    loop.runUntil([&] { return finished(); }, std::chrono::seconds(60));
    EXPECT_LT(written.load(), kMaxServerSentEventBytes + 24 * 1024 * 1024);
    EXPECT_EQ(closes, 0);
  }
}

TEST_F(SseClientTest, AReaderSlowerThanTheServerHoldsTheTransferBack) {
  // Two slow readers: one that pauses its subscription, one that holds the loop in its handler. Either way the
  // client must stop reading from the server instead of queueing what it sends.
  for (bool pauses : {true, false}) {
    SCOPED_TRACE(pauses ? "a paused subscription" : "a loop held by the handler");
    written = 0;
    pumpFinished = false;
    errors.clear();
    events.clear();
    closes = 0;
    SseClient::Handlers h = handlers();
    h.onSuccess = [&, pauses](Stream<ServerSentEvent> stream) {
      subscription = stream.listen(
          [&, pauses](ServerSentEvent e) {
            if (events.empty()) {
              if (pauses) {
                subscription.pause();
              } else {
                waitForPump();
              }
            }
            events.push_back(std::move(e));
          },
          {}, [this] { streamDone = true; });
    };
    await(sse->connect("/firehose", adapter(), std::move(h)));
    loop.runUntil([&] { return finished(); }, std::chrono::seconds(120));
    ASSERT_TRUE(finished());
    // The server gave up on a client that read no more; had the client read on, all of the budget would be sent.
    EXPECT_LT(written.load(), 40u * 1024 * 1024);
    if (pauses) subscription.resume();
    loop.runUntil([&] { return !errors.empty() || closes > 0; }, std::chrono::seconds(60));
    // What arrived is every event in order up to where the server broke off, which ends the stream with an error.
    ASSERT_FALSE(events.empty());
    for (std::size_t i = 0; i < events.size(); ++i) {
      ASSERT_EQ(events[i].id, std::to_string(i));
      ASSERT_EQ(events[i].data.size(), 1001u);
    }
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(closes, 0);
    sse->disconnect().ignore();
    loop.runUntilIdle();
  }
}

TEST_F(SseClientTest, FailuresReachTheErrorCallbackWithTheStatusAndReason) {
  testing::TestServer gone{loop};
  gone.start();
  auto closedPort = gone.url("/events");
  gone.stop();
  struct Case {
    std::string url;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/refused", "Unexpected status code 503 Service Unavailable"},
      {"/missing", "Unexpected status code 404 Not Found"},
      {"/no-content", "Unexpected status code 204 No Content"},
      {"/not-a-stream", "Unexpected content type application/json"},
      {closedPort, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    errors.clear();
    await(sse->connect(c.url, adapter(), handlers()));
    loop.runUntil([&] { return !errors.empty(); });
    if (!c.message.empty()) {
      EXPECT_EQ(errors[0], c.message);
    }
    loop.runUntilIdle();
    EXPECT_EQ(errors.size(), 1u);
  }
  EXPECT_EQ(successes, 0);
  EXPECT_EQ(closes, 0);
  // An adapter that throws at once is a failed request too.
  errors.clear();
  await(sse->connect("/x", [](RequestOptions) -> Future<Response> { throw std::runtime_error("No connectivity"); },
                     handlers()));
  loop.runUntil([&] { return !errors.empty(); });
  EXPECT_EQ(errors[0], "No connectivity");

  // The media type is compared without its parameters and its case.
  errors.clear();
  await(sse->connect("/typed", adapter(), handlers()));
  loop.runUntil([&] { return closes == 1; });
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, "typed\n");
}

TEST_F(SseClientTest, DisconnectStopsTheReadingWithoutCallbacks) {
  holdOpen = true;
  server.open();
  await(sse->connect("/events", adapter(), handlers()));
  loop.runUntil([&] { return events.size() == 2; });
  EXPECT_EQ(http->inFlight(), 1u);
  await(sse->disconnect());
  loop.runUntil([&] { return http->inFlight() == 0; });
  loop.runUntilIdle();
  EXPECT_TRUE(streamDone);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(sse->isConnected());

  // A disconnect while the request is still on its way: no callback at all.
  successes = 0;
  await(sse->connect("/events", adapter(), handlers()));
  await(sse->disconnect());
  loop.runUntil([&] { return http->inFlight() == 0; });
  loop.runUntilIdle();
  EXPECT_EQ(successes + closes + static_cast<int>(errors.size()), 0);
}

}  // namespace
}  // namespace veltra::platform::http
