#include "veltra/document_manager/free_document/utils/rich_text_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::document_manager {
namespace {

using Json = nlohmann::ordered_json;
namespace rt = platform::ui::rich_text;

TEST(RichTextHelpers, LoadingEndsTheTextWithACentredLineAndSavingReadsItBack) {
  struct Case {
    const char* stored;
    const char* loaded;
  };
  const std::vector<Case> cases = {
      {"", R"([{"insert":"\n"}])"},
      {"[]", R"([{"insert":"\n"}])"},
      {R"([{"insert":"Texto"}])", R"([{"insert":"Texto"},{"insert":"\n","attributes":{"align":"center"}}])"},
      {R"([{"insert":"a\n","attributes":{"bold":true}}])", R"([{"insert":"a\n","attributes":{"bold":true}}])"},
      {R"([{"insert":"x"},{"insert":{"image":"p.png"}}])", R"([{"insert":"x"},{"insert":{"image":"p.png"}},{"insert":"\n"}])"},
  };
  for (const auto& c : cases) {
    rt::RichTextController controller;
    fromJsonString(controller, c.stored);
    EXPECT_EQ(toJsonString(controller), c.loaded) << c.stored;
  }
  rt::RichTextController controller;
  EXPECT_THROW(fromJsonString(controller, "[{\"insert\": "), rt::DeltaFormatError);
  EXPECT_THROW(fromJsonString(controller, R"([{"retain":3}])"), rt::DeltaFormatError) << "a change, not a text";
}

TEST(RichTextHelpers, DeltasCompareByFormattingNotByText) {
  const Json a = Json::parse(R"([{"insert":"Ana","attributes":{"bold":true,"size":12}},{"insert":"\n"}])");
  const Json sameLooks = Json::parse(R"([{"insert":"Rui","attributes":{"size":12,"bold":true}},{"insert":"\n"}])");
  const Json notBold = Json::parse(R"([{"insert":"Ana","attributes":{"size":12}},{"insert":"\n"}])");
  const Json falseBold = Json::parse(R"([{"insert":"Ana","attributes":{"bold":false,"size":12}},{"insert":"\n"}])");
  const Json noBreak = Json::parse(R"([{"insert":"Ana","attributes":{"bold":true,"size":12}},{"insert":"x\n"}])");
  const Json emptyAttributes = Json::parse(R"([{"insert":"Ana","attributes":{}},{"insert":"\n"}])");
  const Json plain = Json::parse(R"([{"insert":"Ana"},{"insert":"\n"}])");
  EXPECT_TRUE(controllersAreEqual(a, sameLooks));
  EXPECT_FALSE(controllersAreEqual(a, notBold));
  EXPECT_FALSE(controllersAreEqual(a, falseBold));
  EXPECT_FALSE(controllersAreEqual(a, noBreak)) << "one inserts a bare line break, the other does not";
  EXPECT_FALSE(controllersAreEqual(a, Json::parse(R"([{"insert":"Ana"}])")));
  EXPECT_TRUE(controllersAreEqual(emptyAttributes, plain));
  EXPECT_FALSE(mapsEqual(Json{{"a", 1}}, Json{{"a", 1}, {"b", 2}}));
}

TEST(RichTextHelpers, FontAttributesAndIcons) {
  EXPECT_TRUE(controllerHasFontAttribute(R"([{"insert":"a","attributes":{"font":"lato"}},{"insert":"\n"}])"));
  EXPECT_FALSE(controllerHasFontAttribute(R"([{"insert":"a","attributes":{"bold":true}},{"insert":"\n"}])"));
  EXPECT_TRUE(controllerHasFontAttribute("not json")) << "an unreadable delta counts as having one";

  EXPECT_EQ(attributeIcon("align", "justify"), 0xE235u);
  EXPECT_EQ(attributeIcon("underline", true), 0xE249u);
  try {
    attributeIcon("strike", true);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "Icon not supported for attribute strike: true");
  }
}

}  // namespace
}  // namespace veltra::document_manager
