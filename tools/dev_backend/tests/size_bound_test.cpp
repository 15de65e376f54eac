// The stand-in's bound on one transaction: a request past it, or one whose event (which carries the whole of every
// row it wrote) would be past it, is refused with its code and leaves nothing behind; a missing-events answer holds
// no more than one event may. The stand-in runs with a small bound here, so that the payloads stay small; its
// default is the bound every device's event stream reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "support.h"
#include "veltra/persistence/http_requests/transaction_bounds.h"

namespace veltra::dev_backend::test {
namespace {

using persistence::kTransactionTooLargeCode;

constexpr std::size_t kKiB = 1024;
// The bound the stand-in of these tests takes.
constexpr std::size_t kBound = 64 * kKiB;

class TransactionBoundTest : public Backend {
 protected:
  std::vector<std::string> arguments() const override {
    auto args = Backend::arguments();
    args.insert(args.end(), {"--max-transaction-bytes", std::to_string(kBound)});
    return args;
  }
  httplib::Result post(const Device& d, const json& body, const std::string& route = "online") {
    return client().Post("/r/v1/database/transactions/" + route, d.headers(), body.dump(), "application/json");
  }
  // One event at a time: an answer of several large ones is cut short.
  std::int64_t lastEventId(const Device& d) {
    std::int64_t last = 0;
    for (;;) {
      auto one = std::to_string(last + 1);
      auto r = client().Get("/r/v1/database/events?startId=" + one + "&endId=" + one, d.headers());
      if (!r || r->status != 200) return last;
      ++last;
    }
  }
  // The colour of a tag changed, against the version the stand-in holds of it.
  json colourUpdate(const Device& d, std::int64_t id, int from, int to) {
    auto hashes = client().Get("/control/version-hashes?tenant=" + std::to_string(d.tenantId));
    EXPECT_TRUE(hashes && hashes->status == 200);
    auto op = tagInsert(id, "");
    op["kind"] = "UPDATE";
    op["id"] = std::to_string(id * 10 + to);
    op["changes"] = {{"color_r_g_b", {{"oldValue", from}, {"newValue", to}}}};
    op["versionHash"] = hashes ? heldHash(json::parse(hashes->body), "tags__tags", id) : "";
    return op;
  }
  // A tag whose name is `bytes` long; its normalised name stays short, so the name counts once.
  static json namedTag(std::int64_t id, std::size_t bytes) {
    auto op = tagInsert(id, std::string(bytes, static_cast<char>('a' + id % 26)));
    op["changes"]["normalized_name"]["newValue"] = "tag " + std::to_string(id);
    return op;
  }
  static void expectTooLarge(const httplib::Result& r) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413) << r->body;
    auto codes = errorCodes(r);
    EXPECT_NE(std::find(codes.begin(), codes.end(), kTransactionTooLargeCode), codes.end()) << r->body;
  }
};

TEST_F(TransactionBoundTest, ATransactionPastTheBoundIsRefusedWholeAndOneBelowItTravels) {
  auto d = openDevice("device-a");
  const auto before = lastEventId(d);
  // The request itself past the bound, an online transaction or one entry of an offline page beside a small one.
  expectTooLarge(post(d, transaction(11, {namedTag(11, kBound)})));
  json page = {{"currentPart", 1}, {"totalParts", 1},
               {"transactionOperations", json::array({transaction(12, {tagInsert(12, "small")}),
                                                      transaction(13, {namedTag(13, kBound)})})}};
  expectTooLarge(post(d, page, "offline"));
  EXPECT_EQ(lastEventId(d), before) << "nothing of a refused transaction or page is kept";

  // Two rows of a little over half the bound each: each travels. One small change of both would make an event of both whole rows.
  ASSERT_EQ(post(d, transaction(21, {namedTag(21, 34 * kKiB)}))->status, 200);
  ASSERT_EQ(post(d, transaction(22, {namedTag(22, 34 * kKiB)}))->status, 200);
  EXPECT_EQ(lastEventId(d), before + 2);
  auto bothColours = transaction(23, {colourUpdate(d, 21, 255, 1), colourUpdate(d, 22, 255, 1)});
  ASSERT_LT(bothColours.dump().size(), 4 * kKiB);
  expectTooLarge(post(d, bothColours));
  EXPECT_EQ(lastEventId(d), before + 2);
  // Neither row was changed by it: the same change of one row alone is taken against the version it had.
  ASSERT_EQ(post(d, transaction(24, {colourUpdate(d, 21, 255, 1)}))->status, 200);
  EXPECT_EQ(lastEventId(d), before + 3);
}

TEST_F(TransactionBoundTest, AMissingEventsAnswerHoldsNoMoreThanOneEventMay) {
  auto d = openDevice("device-a");
  const auto before = lastEventId(d);
  for (std::int64_t id = 31; id <= 33; ++id) {
    ASSERT_EQ(post(d, transaction(id, {namedTag(id, 24 * kKiB)}))->status, 200);
  }
  auto range = "/r/v1/database/events?startId=" + std::to_string(before + 1) + "&endId=" + std::to_string(before + 3);
  auto r = client().Get(range, d.headers());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  EXPECT_LE(r->body.size(), kBound + persistence::kEventFrameBytes);
  auto events = json::parse(r->body);
  ASSERT_EQ(events.size(), 2u) << "the first two fit, the third would pass the bound";
  EXPECT_EQ(events[0]["userEventId"], before + 1);
  EXPECT_EQ(events[1]["userEventId"], before + 2);
  // The rest is there for the asking.
  auto rest = client().Get("/r/v1/database/events?startId=" + std::to_string(before + 3) +
                               "&endId=" + std::to_string(before + 3), d.headers());
  ASSERT_TRUE(rest);
  EXPECT_EQ(json::parse(rest->body).size(), 1u);
}

// Unless told otherwise, the stand-in takes what every device reads, and it cannot be told to take more.
TEST(TransactionBoundOption, DefaultsToTheBoundDevicesReadAndTakesNoLarger) {
  struct Case {
    std::vector<std::string> flags;
    std::optional<std::size_t> bound;  // none: refused
  };
  const auto most = std::to_string(persistence::kMaxTransactionBytes);
  const std::vector<Case> cases = {
      {{}, persistence::kMaxTransactionBytes},
      {{"--max-transaction-bytes", "65536"}, 65536},
      {{"--max-transaction-bytes", most}, persistence::kMaxTransactionBytes},
      {{"--max-transaction-bytes", std::to_string(persistence::kMaxTransactionBytes + 1)}, std::nullopt},
      {{"--max-transaction-bytes", "0"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"dev_backend", "--data", "/tmp/unused"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    SCOPED_TRACE(words.size() > 3 ? words[4] : "no flag");
    if (c.bound) {
      EXPECT_EQ(parseArguments(static_cast<int>(argv.size()), argv.data()).maxTransactionBytes, *c.bound);
    } else {
      EXPECT_THROW(parseArguments(static_cast<int>(argv.size()), argv.data()), UsageError);
    }
  }
}

}  // namespace
}  // namespace veltra::dev_backend::test
