// The base information's rules without a display: the defaults a new draft gets, what choosing a kind, a format
// and a unit does to the draft and the size fields, and the names and sizes refused with their messages.

#include "veltra/document_manager/document_setup/base_info.h"

#include <gtest/gtest.h>

namespace veltra::document_manager {
namespace {

const DocumentSetupTexts& baseInfoTexts() { return DocumentSetupTexts::english(); }

BaseInfoValues startedA4() { return initializeBaseInfo(DraftDocument::init(Tsid(1), "New template 1"), "New template 1").values; }

TEST(TemplateBaseInfo, ANewDraftStartsFreeA4InMillimetresAndTellsTheContainer) {
  const auto start = initializeBaseInfo(DraftDocument::init(Tsid(1), "New template 1"), "New template 1");
  EXPECT_TRUE(start.defaultsApplied);
  const auto& d = start.values.document;
  EXPECT_EQ(d.type, DocumentType::free);
  EXPECT_EQ(d.format, persistence::FormatType::a4);
  EXPECT_EQ(d.width, 210);
  EXPECT_EQ(d.height, 297);
  EXPECT_EQ(d.units, persistence::Units::mm);
  EXPECT_EQ(start.values.widthText, "210");
  EXPECT_TRUE(start.values.disable);
  EXPECT_FALSE(d.hasEmptyValues());
  // A complete draft is taken as it is.
  EXPECT_FALSE(initializeBaseInfo(d, "New template 1").defaultsApplied);
  // A draft missing one side gets the default of that side alone.
  DraftDocument tall = d;
  tall.width.reset();
  tall.height = 400;
  const auto filled = initializeBaseInfo(tall, "New template 1");
  EXPECT_TRUE(filled.defaultsApplied);
  EXPECT_EQ(filled.values.document.width, 210);
  EXPECT_EQ(filled.values.document.height, 400);
  EXPECT_EQ(filled.values.heightText, "400");
}

TEST(TemplateBaseInfo, KindFormatAndUnitChoicesKeepTheDraftAndTheFieldsTogether) {
  using persistence::FormatType;
  using persistence::Units;
  struct Case {
    const char* name;
    std::function<BaseInfoValues(BaseInfoValues)> choose;
    std::optional<FormatType> format;
    std::string width, height;
    std::optional<Units> units;
    bool disable;
    std::optional<std::int64_t> draftWidth;
  };
  const std::vector<Case> cases{
      {"a form drops A4", [](auto v) { return chooseTemplateType(v, DocumentType::form); }, std::nullopt, "", "",
       std::nullopt, true, std::nullopt},
      {"a form keeps a tablet",
       [](auto v) { return chooseTemplateType(chooseTemplateFormat(v, FormatType::ipad11), DocumentType::form); },
       FormatType::ipad11, "2388", "1688", Units::px, true, 2388},
      {"custom empties the sizes", [](auto v) { return chooseTemplateFormat(v, FormatType::custom); },
       FormatType::custom, "", "", Units::mm, false, std::nullopt},
      {"custom again keeps what was typed",
       [](auto v) {
         v = chooseTemplateFormat(v, FormatType::custom);
         v = checkTemplateSize(v, true, "120").values;
         return chooseTemplateFormat(v, FormatType::custom);
       },
       FormatType::custom, "120", "", Units::mm, false, 120},
      {"px makes 200 too small",
       [](auto v) {
         v = chooseTemplateFormat(v, FormatType::custom);
         v = checkTemplateSize(v, true, "200").values;
         return chooseTemplateUnits(v, Units::px);
       },
       FormatType::custom, "200", "", Units::px, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = c.choose(startedA4());
    EXPECT_EQ(v.format, c.format);
    EXPECT_EQ(v.document.format, c.format);
    EXPECT_EQ(v.widthText, c.width);
    EXPECT_EQ(v.heightText, c.height);
    EXPECT_EQ(v.units, c.units);
    EXPECT_EQ(v.document.units, c.units);
    EXPECT_EQ(v.disable, c.disable);
    EXPECT_EQ(v.document.width, c.draftWidth);
    // Nothing short of a whole valid page can be created (a form also waits for its data source).
    if (v.document.type == DocumentType::free) {
      EXPECT_EQ(v.document.hasEmptyValues(), !c.draftWidth || !v.document.height || !c.format);
    } else {
      EXPECT_TRUE(v.document.hasEmptyValues());
    }
  }
}

TEST(TemplateBaseInfo, BadNamesAndSizesAreRefusedWithTheirMessageAndLeaveTheDraftIncomplete) {
  using persistence::Units;
  struct Case {
    const char* name;
    Units units;
    bool isName;
    std::string typed;
    std::optional<std::string> error;
  };
  const std::string seventy(70, 'a');
  const std::vector<Case> cases{
      {"two characters", Units::mm, true, "ab", "Minimum 3 characters"},
      {"three characters", Units::mm, true, "abc", std::nullopt},
      {"49 mm", Units::mm, false, "49", "50 - 500"},
      {"50 mm", Units::mm, false, "50", std::nullopt},
      {"501 mm", Units::mm, false, "501", "50 - 500"},
      {"299 px", Units::px, false, "299", "300 - 3000"},
      {"3000 px", Units::px, false, "3000", std::nullopt},
      {"3001 px", Units::px, false, "3001", "300 - 3000"},
      {"empty", Units::px, false, "", "300 - 3000"},
      {"far too long a number", Units::mm, false, "99999999999999999999", "50 - 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = chooseTemplateFormat(startedA4(), persistence::FormatType::custom);
    v = chooseTemplateUnits(v, c.units);
    v = checkTemplateSize(v, false, c.units == Units::px ? "1000" : "100").values;
    v = checkTemplateSize(v, true, c.units == Units::px ? "1000" : "100").values;
    const auto checked = c.isName ? checkTemplateName(v, c.typed, baseInfoTexts()) : checkTemplateSize(v, true, c.typed);
    EXPECT_EQ(checked.error, c.error);
    EXPECT_EQ(checked.values.document.hasEmptyValues(), c.error.has_value());
    if (c.isName) {
      EXPECT_EQ(storableTemplateName(c.typed), !c.error);
    }
  }
  // What is typed into the name: line breaks dropped, at most 70 characters (counted as characters, not bytes).
  EXPECT_EQ(sanitizedTemplateName("Match\nreport\r"), "Matchreport");
  EXPECT_EQ(sanitizedTemplateName(seventy + "b"), seventy);
  EXPECT_EQ(characterCount(sanitizedTemplateName(std::string(35, 'x') + std::string(40, 'x').replace(0, 2, "\xc3\xa7"))),
            70u);
  EXPECT_EQ(sanitizedTemplateName("Rel'; DROP TABLE x;--"), "Rel'; DROP TABLE x;--");
}

}  // namespace
}  // namespace veltra::document_manager
