// The player rows of the manual team dialog: the checks of each field, what typing may leave in a field, the list
// that always ends with an empty row, and which rows are sent.

#include <gtest/gtest.h>

#include "veltra/match_analysis/dashboard_settings/teams/player_forms.h"

namespace veltra::match_analysis {
namespace {

using PFV = PlayerFormValidator;

TEST(PlayerForms, FieldChecksAndTypingLimits) {
  struct Case {
    const char *name, *number, *position;
    std::optional<std::string> nameError, numberError;
    bool valid;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {"Rui", "7", "GK", none, none, true},
      {"  Rui  ", " 7 ", "", none, none, true},
      {"", "7", "", "Mandatory field", none, false},
      {"   ", "7", "", "Mandatory field", none, false},
      {"Rui", "", "", none, "Mandatory field", false},
      {"Rui", "0", "", none, "Jersey number must be at least 1", false},
      {"Rui", "-3", "", none, "Jersey number must be at least 1", false},
      {"Rui", "1000", "", none, none, true},  // filled from an existing player: not cut, still checked
      {"Rui", "7a", "", none, "Jersey number must be a valid number", false},
      {"Rui", "9", "ANY", none, none, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.number);
    EXPECT_EQ(PFV::validatePlayerName(c.name, false), c.nameError);
    EXPECT_EQ(PFV::validateJerseyNumber(c.number, false), c.numberError);
    EXPECT_EQ(PFV::validatePosition(c.position), none);
    EXPECT_EQ(PFV::isPlayerDataValid(c.number, c.name, c.position), c.valid);
  }
  EXPECT_EQ(PFV::validatePlayerName("", true), std::optional<std::string>("Campo obrigatório"));
  EXPECT_EQ(PFV::validateJerseyNumber("", false, false), none) << "an untouched row shows nothing";

  EXPECT_TRUE(PFV::acceptsJerseyNumber("123"));
  EXPECT_FALSE(PFV::acceptsJerseyNumber("1234"));
  EXPECT_FALSE(PFV::acceptsJerseyNumber("1a"));
  EXPECT_TRUE(PFV::acceptsName(std::string(30, 'a')));
  EXPECT_FALSE(PFV::acceptsName(std::string(31, 'a')));
  EXPECT_TRUE(PFV::acceptsName("João Gonçalves Conceição Silva")) << "30 characters, more bytes";
  EXPECT_TRUE(PFV::acceptsPosition("LWB"));
  EXPECT_FALSE(PFV::acceptsPosition("LWBX"));
}

TEST(PlayerForms, TheListEndsWithAnEmptyRowAndSendsTheFilledValidOnes) {
  MAPlayerDto keeper;
  keeper.id = Tsid(41);
  keeper.name = "Vlachodimos";
  keeper.jerseyNumber = 99;
  keeper.photo = ArtifactReferenceDto{Tsid(1), Tsid(2), Tsid(500)};
  PlayerRows rows({keeper});
  ASSERT_EQ(rows.rows().size(), 2u);
  EXPECT_EQ(rows.rows()[0].number, "99");
  EXPECT_EQ(rows.rows()[0].position, "");
  EXPECT_EQ(rows.rows()[0].photo, std::optional<Tsid>(Tsid(500))) << "the photo is known at once, not loaded later";
  EXPECT_FALSE(rows.mayDelete(1)) << "the place for the next player";
  EXPECT_TRUE(rows.mayDelete(0));

  rows.row(1).name = "O";
  EXPECT_TRUE(rows.changed(1));
  ASSERT_EQ(rows.rows().size(), 3u);
  EXPECT_FALSE(rows.changed(0)) << "only the last row grows the list";
  rows.row(1).name = " Otamendi ";
  rows.row(1).number = "30";
  rows.row(1).position = " DC";

  // A row holding only a photo is dirty and not valid: it keeps the dialog from being sent.
  rows.row(2).photo = Tsid(600);
  EXPECT_TRUE(rows.changed(2));
  EXPECT_FALSE(rows.allDirtyRowsValid());
  rows.row(2).photo.reset();
  EXPECT_TRUE(rows.allDirtyRowsValid());
  EXPECT_EQ(rows.rows().size(), 4u) << "emptying a row leaves it in place";

  auto sent = rows.playersData();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].originalPlayerId, std::optional<Tsid>(Tsid(41)));
  EXPECT_EQ(sent[1].originalPlayerId, std::nullopt);
  EXPECT_EQ(sent[1].name, "Otamendi");
  EXPECT_EQ(sent[1].fieldPosition, "DC");
  EXPECT_EQ(sent[1].jerseyNumber, 30);
  // The whole row as the dialog hands it on: trimmed texts, the parsed number, no photo.
  EXPECT_EQ(sent[1], (PlayerResponse{std::nullopt, "Otamendi", "DC", 30, std::nullopt}));
  EXPECT_NE(sent[1], (PlayerResponse{std::nullopt, "Otamendi", "DC", 30, Tsid(600)}));

  // Cleared completely, an existing player's row is no longer sent (so saving removes the player).
  rows.row(0).name.clear();
  rows.row(0).number.clear();
  rows.row(0).photo.reset();
  EXPECT_EQ(rows.playersData().size(), 1u);

  for (std::size_t i = rows.rows().size(); i-- > 0;) rows.remove(i);
  ASSERT_EQ(rows.rows().size(), 1u) << "never empty";
  EXPECT_FALSE(rows.rows()[0].isDirty());
}

}  // namespace
}  // namespace veltra::match_analysis
