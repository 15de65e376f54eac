// The bound messages and submitted sizes of the size input.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/document/panel_inputs.h"

namespace veltra::document_manager {
namespace {

using persistence::Units;

TEST(PanelSizeInput, BoundMessagesAndReportedSizes) {
  struct Case {
    std::string text;
    int minimum;
    int maximum;
    Units units;
    std::string locale;
    std::optional<std::string> message;
    int reported;  // what a submit computes from current value 100
  };
  const std::vector<Case> cases = {
      {"20", 30, 2000, Units::px, "en", "Minimum value 30px", 30},
      {"2500", 30, 2000, Units::px, "en", "Maximum value 2Kpx", 2000},
      {"120", 30, 2000, Units::px, "en", std::nullopt, 120},
      {"30", 30, 2000, Units::px, "en", std::nullopt, 30},
      {"2000", 30, 2000, Units::px, "en", std::nullopt, 2000},
      {"", 30, 2000, Units::px, "en", std::nullopt, 100},
      {"12a", 30, 2000, Units::px, "en", std::nullopt, 100},
      {"99999999999999999999999", 30, 2000, Units::px, "en", "Maximum value 2Kpx", 2000},
      {"49", 50, 500, Units::mm, "en", "Minimum value 50mm", 50},
      {"501", 50, 500, Units::mm, "en", "Maximum value 500mm", 500},
      {"49", 50, 500, Units::mm, "pt", "Valor mínimo 50mm", 50},
      {"501", 50, 500, Units::mm, "pt_PT", "Valor máximo 500mm", 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeBoundMessage(c.text, c.minimum, c.maximum, c.units, c.locale), c.message) << c.text << " " << c.locale;
    EXPECT_EQ(submittedSize(c.text, 100, c.minimum, c.maximum), c.reported) << c.text;
  }
}

}  // namespace
}  // namespace veltra::document_manager
