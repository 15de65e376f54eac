#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "veltra/platform/messaging/codec.h"

namespace veltra::platform::messaging {
namespace {

Value sample() {
  return Map{{"null", nullptr},
             {"flags", List{true, false}},
             {"small", -7},
             {"large", std::int64_t{1} << 40},
             {"min", std::numeric_limits<std::int64_t>::min()},
             {"pi", 3.25},
             {"text", "grüß"},
             {"bytes", Bytes{0, 255, 7}},
             {42, List{Map{{"nested", List{}}}, Map{}}}};
}

TEST(StandardMessageCodec, RoundTripsEveryKindOfValue) {
  const Value cases[] = {Value(),
                         true,
                         false,
                         0,
                         std::numeric_limits<std::int32_t>::max(),
                         std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
                         std::numeric_limits<std::int64_t>::max(),
                         -0.5,
                         std::numeric_limits<double>::infinity(),
                         "",
                         std::string(253, 'a'),
                         std::string(254, 'b'),
                         std::string(70000, 'c'),
                         Bytes(300, 9),
                         List{1, "two", 3.0, List{nullptr}},
                         sample()};
  for (const auto& v : cases) {
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(v)), v) << toDebugString(v);
  }
}

TEST(StandardMessageCodec, WritesTheStandardWireForm) {
  struct Case {
    Value value;
    Bytes wire;
  };
  const Case cases[] = {
      {Value(), {0}},
      {true, {1}},
      {false, {2}},
      {1, {3, 1, 0, 0, 0}},
      {-1, {3, 0xff, 0xff, 0xff, 0xff}},
      {std::int64_t{1} << 32, {4, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"hi", {7, 2, 'h', 'i'}},
      {Bytes{5, 6}, {8, 2, 5, 6}},
      // The double after the list header is aligned to 8 bytes from the start of the message.
      {List{1.0}, {12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
      {Map{{"a", nullptr}}, {13, 1, 7, 1, 'a', 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardMessageCodec::encode(c.value), c.wire) << toDebugString(c.value);
}

TEST(StandardMessageCodec, SizesUseOneThreeOrFiveBytes) {
  auto wire = [](std::size_t n) { return StandardMessageCodec::encode(std::string(n, 'x')); };
  EXPECT_EQ(wire(253)[1], 253);
  EXPECT_EQ(wire(253).size(), 2u + 253);
  auto w254 = wire(254);
  EXPECT_EQ((Bytes{w254[1], w254[2], w254[3]}), (Bytes{254, 254, 0}));
  auto w65536 = wire(65536);
  EXPECT_EQ((Bytes{w65536[1], w65536[2], w65536[3], w65536[4], w65536[5]}), (Bytes{255, 0, 0, 1, 0}));
}

TEST(StandardMessageCodec, DecodesTypedNumberListsAsLists) {
  // int32 list of 2 (aligned to 4), float64 list of 1 (aligned to 8), float32 list of 1.
  Bytes int32s{9, 2, 0, 0, 1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff};
  EXPECT_EQ(StandardMessageCodec::decode(int32s), Value(List{1, -2}));
  Bytes doubles{11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40};
  EXPECT_EQ(StandardMessageCodec::decode(doubles), Value(List{2.5}));
  Bytes floats{14, 1, 0, 0, 0, 0, 0x20, 0x40};
  EXPECT_EQ(StandardMessageCodec::decode(floats), Value(List{2.5}));
}

TEST(StandardMessageCodec, RejectsMalformedMessages) {
  const Bytes cases[] = {
      {},                           // nothing at all
      {3, 1, 0},                    // truncated int
      {7, 5, 'a'},                  // string shorter than its size
      {12, 255, 0xff, 0xff, 0xff, 0xff},  // list claiming far more elements than bytes
      {13, 1, 7, 1, 'k'},           // map entry without a value
      {99},                         // unknown tag
      {0, 0},                       // trailing bytes
      {10, 200, 0, 0, 0, 0, 0, 0},  // int64 list past the end
  };
  for (const auto& c : cases) EXPECT_THROW(StandardMessageCodec::decode(c), CodecError) << c.size();
}

TEST(StandardMessageCodec, DeepNestingIsRejectedNotOverflowed) {
  Bytes deep(100000, 12);
  for (std::size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
  EXPECT_THROW(StandardMessageCodec::decode(deep), CodecError);
}

TEST(StandardMethodCodec, CallsAndEnvelopesRoundTrip) {
  auto call = StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall({"getDiskSpace", sample()}));
  EXPECT_EQ(call.method, "getDiskSpace");
  EXPECT_EQ(call.arguments, sample());

  auto ok = StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeSuccessEnvelope(12));
  EXPECT_EQ(ok.kind, MethodResponse::Kind::Success);
  EXPECT_EQ(ok.result, Value(12));

  auto err = StandardMethodCodec::decodeResponse(
      StandardMethodCodec::encodeErrorEnvelope("INVALID_ARGUMENTS", "Arguments must be a map", List{1}));
  EXPECT_EQ(err.kind, MethodResponse::Kind::Error);
  EXPECT_EQ(err.code, "INVALID_ARGUMENTS");
  EXPECT_EQ(err.message, "Arguments must be a map");
  EXPECT_EQ(err.details, Value(List{1}));

  auto noMessage = StandardMethodCodec::decodeResponse(StandardMethodCodec::encodeErrorEnvelope("X", {}, {}));
  EXPECT_FALSE(noMessage.message.has_value());

  EXPECT_EQ(StandardMethodCodec::decodeResponse({}).kind, MethodResponse::Kind::NotImplemented);
  EXPECT_TRUE(StandardMethodCodec::encodeResponse(MethodResponse::notImplemented()).empty());
}

TEST(StandardMethodCodec, AcceptsAStackTraceAfterErrorDetails) {
  Bytes wire = StandardMethodCodec::encodeErrorEnvelope("E", "m", {});
  StandardMessageCodec::encodeInto(wire, Value("trace"));
  EXPECT_EQ(StandardMethodCodec::decodeResponse(wire).code, "E");
}

TEST(StandardMethodCodec, RejectsMalformedCallsAndEnvelopes) {
  Bytes numberAsName = StandardMessageCodec::encode(5);
  StandardMessageCodec::encodeInto(numberAsName, Value());
  EXPECT_THROW(StandardMethodCodec::decodeMethodCall(numberAsName), CodecError);
  EXPECT_THROW(StandardMethodCodec::decodeMethodCall(StandardMessageCodec::encode("m")), CodecError);
  EXPECT_THROW(StandardMethodCodec::decodeResponse(Bytes{2, 0}), CodecError);
  Bytes numericCode{1};
  for (const Value& v : {Value(3), Value(), Value()}) StandardMessageCodec::encodeInto(numericCode, v);
  EXPECT_THROW(StandardMethodCodec::decodeResponse(numericCode), CodecError);
}

TEST(Value, MapLookupAndTypedAccess) {
  Value v = sample();
  ASSERT_NE(v.find("small"), nullptr);
  EXPECT_EQ(v.find("small")->as<std::int64_t>(), -7);
  EXPECT_EQ(*v.findString("text"), "grüß");
  EXPECT_EQ(v.findString("small"), nullptr);
  EXPECT_EQ(v.find("absent"), nullptr);
  EXPECT_EQ(Value(1).find("x"), nullptr);
  EXPECT_THROW(Value(1).as<std::string>(), ValueTypeError);
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(Map{{"a", 1}}), Value(Map{{"a", 2}}));
}

}  // namespace
}  // namespace veltra::platform::messaging
