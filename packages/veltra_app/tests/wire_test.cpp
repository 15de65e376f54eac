// The broker's envelope and the table-update batches: timing, the size limit, order and duplicates.

#include <gtest/gtest.h>

#include "multi_window/wire.h"
#include "veltra/platform/async/test_support.h"

namespace veltra::app {
namespace {

TEST(Envelope, RoundTripsAndRefusesWhatIsNoEnvelope) {
  BrokerEnvelope e{kWireTableUpdate, {R"({"tableName":"tags"})", "second"}};
  EXPECT_EQ(encodeEnvelope(e), R"({"wireName":"tableUpdate","payloads":["{\"tableName\":\"tags\"}","second"]})");
  EXPECT_EQ(decodeEnvelope(encodeEnvelope(e)), e);
  for (const char* bad : {"", "[]", "{\"payloads\":[]}", "{\"wireName\":\"\",\"payloads\":[]}",
                          "{\"wireName\":\"sync\"}", "{\"wireName\":\"sync\",\"payloads\":[1]}", "{oops"}) {
    std::string why;
    EXPECT_FALSE(decodeEnvelope(bad, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
  EXPECT_EQ(deliveryTimeout(kWireLock), std::chrono::seconds(10));
  EXPECT_EQ(deliveryTimeout(kWireSync), std::chrono::seconds(10));
  EXPECT_EQ(deliveryTimeout(kWireTableUpdate), std::chrono::seconds(2));
}

class Batcher : public platform::async::testing::LoopFixture {};

TEST_F(Batcher, SendsThirtyTwoMillisecondsAfterTheFirstPayloadInOrderWithoutDuplicates) {
  std::vector<std::vector<std::string>> sent;
  TableUpdateBatcher batcher([&](std::vector<std::string> b) { sent.push_back(std::move(b)); });
  batcher.add("a");
  clock->advance(std::chrono::milliseconds(20));
  loop.runUntilIdle();
  batcher.add("b");
  batcher.add("a");
  clock->advance(std::chrono::milliseconds(11));
  loop.runUntilIdle();
  EXPECT_TRUE(sent.empty());
  // 32 ms after "a", not after "b".
  clock->advance(std::chrono::milliseconds(1));
  loop.runUntilIdle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<std::string>{"a", "b"}));
  // A payload seen in an earlier batch is sent again in a new one.
  batcher.add("a");
  clock->advance(std::chrono::milliseconds(32));
  loop.runUntilIdle();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], std::vector<std::string>{"a"});
}

TEST_F(Batcher, FiveHundredPayloadsGoAtOnceAndTheRestStartANewWindow) {
  std::vector<std::vector<std::string>> sent;
  TableUpdateBatcher batcher([&](std::vector<std::string> b) { sent.push_back(std::move(b)); });
  for (int i = 0; i < 501; ++i) batcher.add(std::to_string(i));
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 500u);
  EXPECT_EQ(sent[0].front(), "0");
  EXPECT_EQ(sent[0].back(), "499");
  EXPECT_EQ(batcher.pending(), 1u);
  clock->advance(std::chrono::milliseconds(31));
  loop.runUntilIdle();
  EXPECT_EQ(sent.size(), 1u);
  clock->advance(std::chrono::milliseconds(1));
  loop.runUntilIdle();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], std::vector<std::string>{"500"});
  // The flushed batch's timer does not fire later on an empty batch.
  clock->advance(std::chrono::milliseconds(100));
  loop.runUntilIdle();
  EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
}  // namespace veltra::app
