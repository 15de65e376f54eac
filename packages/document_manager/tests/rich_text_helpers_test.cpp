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

namespace veltra::document_manager {
namespace {

TEST(RichTextHelpers, AStyleIsWrittenIntoEveryOperationButTheClosingLine) {
  ElementTextStyle style;
  style.font = "inter";
  style.size = 12.0;
  style.align = "center";
  style.bold = true;
  style.italic = false;
  EXPECT_EQ(updateControllerWithTextStyle(std::nullopt, style),
            R"([{"insert":"","attributes":{"font":"inter","size":"12.0","align":"center","bold":true}},)"
            R"({"insert":"\n","attributes":{"align":"center"}}])");
  ElementTextStyle sized;
  sized.size = 10.5;
  EXPECT_EQ(updateControllerWithTextStyle(std::string(), sized),
            R"([{"insert":"","attributes":{"size":"10.5"}},{"insert":"\n","attributes":{}}])");

  struct Case {
    const char* delta;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {R"([{"insert":"Ana\n"}])", R"([{"insert":"Ana\n"}])"},  // the only operation is the closing one
      {R"([{"insert":"Ana","attributes":{"italic":true,"size":9}},{"insert":"\n"},{"insert":"Rui"},{"insert":"\n"}])",
       R"([{"insert":"Ana","attributes":{"italic":true,"size":"12.0","font":"inter","align":"center","bold":true}},)"
       R"({"insert":"\n","attributes":{"align":"center"}},)"
       R"({"insert":"Rui","attributes":{"font":"inter","size":"12.0","align":"center","bold":true}},{"insert":"\n"}])"},
      {"not json", "not json"},
      {"[]", "[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(updateControllerWithTextStyle(std::string(c.delta), style), c.expected) << c.delta;

  EXPECT_EQ(ensureValidTextStyle(std::nullopt), ElementTextStyle::defaultStyle());
  EXPECT_EQ(ensureValidTextStyle(sized), ElementTextStyle::defaultStyle()) << "no font";
  EXPECT_EQ(ensureValidTextStyle(style), style);
  EXPECT_EQ(getTextFromControllerInString(R"([{"insert":"Ana\nRui\n\n"}])"), "Ana\nRui");
  EXPECT_EQ(getTextFromControllerInString(R"([{"insert":"Texto"}])"), "Texto");
}

TEST(RichTextHelpers, AlignmentPlacesTheTextInItsBox) {
  struct Case {
    TextAlign align;
    bool leftToRight;
    double x;
  };
  for (const auto& c : std::vector<Case>{{TextAlign::left, false, -1},
                                         {TextAlign::justify, true, -1},
                                         {TextAlign::right, true, 1},
                                         {TextAlign::center, false, 0},
                                         {TextAlign::start, true, -1},
                                         {TextAlign::start, false, 1},
                                         {TextAlign::end, true, 1},
                                         {TextAlign::end, false, -1}}) {
    EXPECT_EQ(toAlignmentGeometry(c.align, c.leftToRight), (ContentAlignment{c.x, 0}));
  }
}

}  // namespace
}  // namespace veltra::document_manager
