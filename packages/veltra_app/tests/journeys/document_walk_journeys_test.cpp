// The documents walked as a new user meets them: a pie chart grouped by label, and every screen of the module in
// English and in Portuguese with no text of the other language.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document_texts.h"
#include "journey.h"

namespace veltra::app::journeys {

namespace {

Seen stillWidget(Journey& j, const Find& what) {
  std::optional<Seen> before;
  j.waitUntil("it stands still", [&] {
    const auto now = j.findNow(what);
    const bool still = now && before && now->x() == before->x() && now->y() == before->y() &&
                       now->width() == before->width();
    before = now;
    if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    return still;
  });
  return *before;
}

// The legend's dots drawn in a chart: the small round patches of one saturated colour (a pie's sections are far
// larger), each with its colour, top to bottom and left to right.
std::vector<std::uint32_t> legendDots(const Picture& p) {
  auto saturated = [](std::uint32_t c) {
    const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    return std::max({r, g, b}) - std::min({r, g, b}) > 60;
  };
  std::vector<char> seen(p.rgb.size(), 0);
  std::vector<std::uint32_t> dots;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * p.width + x;
      if (seen[at] || !saturated(p.rgb[at])) continue;
      const std::uint32_t colour = p.rgb[at];
      int left = x, right = x, top = y, bottom = y;
      std::vector<std::pair<int, int>> todo{{x, y}};
      seen[at] = 1;
      while (!todo.empty()) {
        auto [cx, cy] = todo.back();
        todo.pop_back();
        left = std::min(left, cx), right = std::max(right, cx), top = std::min(top, cy), bottom = std::max(bottom, cy);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = cx + dx, ny = cy + dy;
          if (nx < 0 || ny < 0 || nx >= p.width || ny >= p.height) continue;
          const std::size_t n = static_cast<std::size_t>(ny) * p.width + nx;
          if (seen[n] || !saturated(p.rgb[n]) || colourDistance(p.rgb[n], colour) > 40) continue;
          seen[n] = 1;
          todo.push_back({nx, ny});
        }
      }
      const int w = right - left + 1, h = bottom - top + 1;
      if (w >= 7 && w <= 13 && h >= 7 && h <= 13) dots.push_back(colour);
    }
  }
  return dots;
}

constexpr int kLineupPlayers = 20;
const char* const kPositions[] = {"Goalkeeper", "Defender", "Midfielder", "Forward"};

}  // namespace

// Twenty players of four positions, written by another device into a Squad table made in the designer; a free
// template over it shows them as a list and, beside it, a pie chart of the goals by position with "Distinct by
// Label" on as it comes: one section and one legend entry per position, not one per player.
namespace {

// The probe's box of the window that holds a widget named `name` (the application's own window for ""), on the
// screen.
struct WindowBox {
  int x = 0, y = 0, w = 0, h = 0;
  std::string describe() const {
    return std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," + std::to_string(y);
  }
};
std::optional<WindowBox> windowHolding(Journey& j, const std::string& name) {
  const auto answer = j.windows();
  const auto& windows = answer.at("windows");
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto& window = windows[i];
    bool holds = name.empty() && i == 0;
    for (const auto& widget : window.at("widgets")) {
      if (holds) break;
      holds = !name.empty() && widget.value("name", std::string()) == name;
    }
    if (holds) return WindowBox{window.value("x", 0), window.value("y", 0), window.value("w", 0), window.value("h", 0)};
  }
  return std::nullopt;
}

// The dialog holding `name` lies inside the application's 1280x720 window.
void dialogInsideTheWindow(Journey& j, const std::string& name, const std::string& what) {
  j.waitUntil(what + " lies inside the window", [&] {
    const auto main = windowHolding(j, ""), dialog = windowHolding(j, name);
    if (!main || !dialog) return false;
    const bool inside = dialog->x >= main->x && dialog->y >= main->y && dialog->x + dialog->w <= main->x + main->w &&
                        dialog->y + dialog->h <= main->y + main->h;
    if (!inside) j.note(what + ": " + dialog->describe() + " over the window's " + main->describe());
    return inside;
  }, 20000);
}

}  // namespace

// The three dialogs that outgrew a 1280x720 window, each measured against it: the Options list dialog of a column
// with many options (its Close still reached), the data source's List step, and the formula editor of a cell in the
// middle of the page, its input in sight.
TEST(DocumentWalkJourney, TheOptionsListTheListStepAndTheFormulaEditorStayInsideTheWindow) {
  Journey j("the-dialogs-inside-the-window");
  j.start();
  j.signIn();
  j.step("the rail holds every destination whole above its footer");
  j.waitFor(label("Apps Builder"), 30000);
  j.waitUntil("the last destination stands whole above the footer", [&] {
    const auto last = j.findNow(label("Apps Builder")), footer = j.findNow(label("Connected access"));
    return last && footer && last->y() + last->height() <= footer->y();
  }, 20000);
  j.screenshot("the-rail-whole");
  j.step("the designer: Squad, with a player, goals and a position");
  makeFirstDesignerTable(j, "Squad");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Player");
  pickDraftType(j, 1, "Home", "Down", 1);
  nameRow(j, 1, "Goals");
  j.waitFor(namedFrom("ddm_column_type:", 2), 30000);
  pickDraftType(j, 2, "Home", "Down", 4);
  nameRow(j, 2, "Position");
  j.waitUntil("the club's data holds the three columns", [&] { return storedColumns(j, "Squad") == 3; }, 60000);

  j.step("the position's Options list with sixteen options: inside the window");
  auto inDialog = [](Find f) {
    f.window = "Options list";
    return f;
  };
  j.click(namedFrom("ddm_column_options:", 0), 30000);
  j.click(inDialog(namedFrom("ddm_option_set_add")), 30000);
  j.clickToType(inDialog(namedFrom("ddm_option_set_name")), 20000);
  j.type("Positions");
  for (int n = 0; n < 16; ++n) {
    j.clickToType(inDialog(namedFrom("ddm_option:" + std::to_string(n))), 20000);
    j.type("Place " + std::to_string(n + 1));
  }
  dialogInsideTheWindow(j, "ddm_option_set_dialog", "the Options list dialog");
  j.screenshot("the-options-list-with-sixteen-options");
  j.click(inDialog(namedFrom("ddm_option_set_save")), 20000);
  j.waitFor(inDialog(namedFrom("ddm_option_set:")), 30000);
  dialogInsideTheWindow(j, "ddm_option_set_dialog", "the Options list dialog once saved");
  j.click(inDialog(namedFrom("ddm_option_set_close")), 20000);
  j.waitGone(namedFrom("ddm_option_set_dialog"), 30000);

  j.step("the table's settings beside its columns: every heading whole");
  j.click(namedFrom("ddm_table_settings"), 20000);
  j.waitFor(label("Table settings"), 20000);
  // Once the sheet has slid in and the rows have taken the room beside it.
  whereItStands(j, j.waitFor(namedFrom("ddm_table_settings_close")));
  {
    const Seen sheet = j.waitFor(label("Table settings"));
    int right = 0;
    for (const char* title : {"Column", "Type", "Unique", "Mandatory", "Multi value"}) {
      const Seen heading = j.waitFor(inside(namedFrom("ddm_columns_header"), label(title)));
      // Each heading after the one before it and short of the sheet: all in sight, none over another.
      if (heading.x() < right) j.fail(std::string("the heading ") + title + " lies over the one before it");
      if (heading.x() + heading.width() > sheet.x())
        j.fail(std::string("the heading ") + title + " is cut at the rows' right edge, beside the settings");
      right = heading.x() + heading.width();
    }
  }
  j.screenshot("the-headings-beside-the-table-settings");
  j.click(namedFrom("ddm_table_back"));

  startTemplate(j, "Squad report");
  {
    // The creation form beside the places, all inside the screen: nothing to scroll sideways to.
    const Seen screen = j.waitFor(namedFrom("dm_template_setup:creation"));
    const Seen information = j.waitFor(namedFrom("dm_template_information_scroller"));
    const Seen places = j.waitFor(namedFrom("dm_template_instantiation_scroller"));
    if (places.x() + places.width() > screen.x() + screen.width())
      j.fail("the instantiation places reach past the screen's right edge");
    for (const char* control : {"dm_template_name_field", "dm_template_type", "dm_template_format", "dm_template_width",
                                "dm_template_height", "dm_template_unit"}) {
      const Seen shown = j.waitFor(namedFrom(control));
      if (shown.x() + shown.width() > information.x() + information.width())
        j.fail(std::string(control) + " reaches past the information block");
    }
    j.screenshot("the-creation-form-whole");
  }
  addSquadDataSource(j);
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(label("Players"), 30000);
  j.step("the data source's List step: inside the window");
  dropPlayersAsList(j, 1.0 / 3, 3.0 / 4, "");
  dialogInsideTheWindow(j, "dm_ds_dialog", "the List step");
  j.screenshot("the-list-step");
  j.click(namedFrom("dm_ds_dialog_close"), 20000);
  j.waitGone(namedFrom("dm_ds_dialog"), 30000);

  j.step("a formula cell in the middle of the page: its editor inside the window, its input in sight");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.click(namedFrom("dm_toolbar_insert_option_1"), 20000);
  j.click(label("Enter formula"), 30000);
  j.waitFor(namedFrom("cf_formula_text_field"), 20000);
  const auto main = windowHolding(j, "");
  ASSERT_TRUE(main.has_value());
  j.waitUntil("the formula editor lies inside the window with its input and Apply in sight", [&] {
    const auto popover = j.findNow(ofType("GtkPopover"));
    const auto field = j.findNow(namedFrom("cf_formula_text_field"));
    const auto apply = j.findNow(namedFrom("cf_formula_apply"));
    if (!popover || !field || !apply) return false;
    const bool inside = popover->y() >= main->y && popover->y() + popover->height() <= main->y + main->h &&
                        popover->x() >= main->x && popover->x() + popover->width() <= main->x + main->w;
    auto seen = [&](const Seen& w) { return w.y() >= popover->y() && w.y() + w.height() <= popover->y() + popover->height(); };
    return inside && seen(*field) && seen(*apply);
  });
  j.clickToType(inside(namedFrom("cf_formula_text_field"), ofType("GtkTextView")), 20000);
  j.type("6*7");
  j.screenshot("the-formula-editor");
  j.finish();
}

TEST(DocumentWalkJourney, APieChartGroupedByLabelShowsOneLegendEntryPerLabel) {
  Journey j("a-pie-chart-grouped-by-label");
  j.start();
  j.signIn();

  j.step("the designer: Squad, with a player, a position and goals");
  makeFirstDesignerTable(j, "Squad");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Player");
  // A draft row takes its type first: text is the list's first entry.
  pickDraftType(j, 1, "Home", "Down", 0);
  nameRow(j, 1, "Position");
  j.waitUntil("the club's data holds the position", [&] { return squadTable(j).columns.count("Position") > 0; },
              60000);
  // A named row is kept and a new draft row comes below it.
  j.waitFor(namedFrom("ddm_column_type:", 2), 30000);
  // The entry below text is a number.
  pickDraftType(j, 2, "Home", "Down", 1);
  nameRow(j, 2, "Goals");
  j.waitUntil("the club's data holds the three columns", [&] {
    const auto lineup = squadTable(j);
    return lineup.columns.count("Player") && lineup.columns.count("Position") && lineup.columns.count("Goals") &&
           lineup.columns.count("id");
  }, 60000);
  j.click(namedFrom("ddm_table_back"));

  j.step("twenty players, five of each position, written by another device");
  const DesignerTable lineup = squadTable(j);
  {
    std::vector<nlohmann::json> inserts;
    for (int n = 1; n <= kLineupPlayers; ++n) {
      const nlohmann::json values = {{lineup.column("Player"), std::string("Player ") + (n < 10 ? "0" : "") +
                                                                   std::to_string(n)},
                                     {lineup.column("Position"), kPositions[(n - 1) % 4]},
                                     {lineup.column("Goals"), n},
                                     {lineup.column("created_at"), 1798588800000 + n},
                                     {lineup.column("updated_at"), 1798588800000 + n},
                                     {lineup.column("created_by_artifact_coordinate_id"), nullptr}};
      inserts.push_back(rowOperation("INSERT", lineup.table, {{lineup.column("id"), 7'600'000'000'000 + n}}, values));
    }
    j.sendFromAnotherDevice("device-tablet", inserts);
  }
  j.waitUntil("the club's data holds the players", [&] {
    return j.standInRows("SELECT COUNT(*) FROM " + lineup.table).front().front() == std::to_string(kLineupPlayers);
  }, 30000);

  startTemplate(j, "Positions");
  addSquadDataSource(j);
  j.step("create it: its editor opens with the data source in its panel");
  createWithPlayers(j);

  j.step("the data source dropped on the page as a list of players, positions and goals");
  const Find canvas = inside(namedFrom("dm_format_view"), ofType("GtkLayout"));
  dropPlayersAsList(j, 1.0 / 4, 3.0 / 4);
  auto columnBox = [&](const std::string& name) -> std::optional<Seen> {
    for (const auto& box : j.findAll(namedFrom("dm_dataview_column:")))
      if (box.text() == name || j.findNow(inside(namedFrom(box.data.value("name", "")), label(name)))) return box;
    return std::nullopt;
  };
  for (const std::string name : {"Position", "Goals"}) {
    std::optional<Seen> settled;
    j.waitUntil("the " + name + " box stands still", [&] {
      const auto now = columnBox(name);
      const bool still = now && settled && now->x() == settled->x() && now->y() == settled->y();
      settled = now;
      if (!still) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return still;
    });
    for (int attempt = 0; attempt < 3 && !columnBox(name)->active().value_or(false); ++attempt) {
      const Seen box = *columnBox(name);
      j.clickAt(box, 10, box.height() / 2);
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < limit && !columnBox(name)->active().value_or(false))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    j.waitUntil("the " + name + " column is ticked", [&] {
      const auto box = columnBox(name);
      return box && box->active().value_or(false);
    });
  }
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_ds_dialog"), 30000);
  j.waitFor(label("3 Columns"), 60000);
  const Seen table = j.waitFor(namedFrom("dm_element:"));

  j.step("a chart from the insert menu, in the free space above the list");
  // Clicked again while the dropped list stays chosen, as a user would: the toolbar offers its insert menu only
  // once nothing is, and a click the page takes while it still lays the list out can leave it chosen.
  for (int attempt = 0; attempt < 3; ++attempt) {
    j.clickScreen(table.x() + table.width() / 2, std::max(table.y() - 200, j.waitFor(canvas).y() + 20));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!j.findNow(namedFrom("dm_toolbar_insert_button")) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (j.findNow(namedFrom("dm_toolbar_insert_button"))) break;
  }
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  // The menu slides into place: its entry is pressed once it stands still.
  j.clickAt(stillWidget(j, namedFrom("dm_toolbar_insert_option_2")));
  j.waitFor(namedFrom("dm_chart:"), 30000);
  // A new element goes where there is room, maybe below the view: the page is wheeled (beside the list, whose own
  // rows would scroll instead) until the chart stands whole in view.
  auto chartInView = [&] {
    const Seen view = j.waitFor(canvas);
    const auto shown = j.findNow(namedFrom("dm_chart:"));
    return shown && shown->y() >= view.y() && shown->y() + shown->height() <= view.y() + view.height();
  };
  for (int notch = 0; notch < 40 && !chartInView(); ++notch) {
    const Seen view = j.waitFor(canvas);
    const auto shown = j.findNow(namedFrom("dm_chart:"));
    j.wheel(view, shown && shown->y() < view.y() ? -1 : 1, 30, view.height() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  j.waitUntil("the chart stands in view", chartInView);
  const Seen chart = stillWidget(j, namedFrom("dm_chart:"));

  j.step("the chart set up: the players' view, a pie, the positions as labels and the goals as values");
  for (int attempt = 0; attempt < 3; ++attempt) {
    j.doubleClickAt(attempt == 0 ? chart : stillWidget(j, namedFrom("dm_chart:")));
    bool shown = false;
    for (int wait = 0; wait < 40 && !shown; ++wait) {
      shown = j.findNow(namedFrom("dm_dataview_selector_row:")).has_value();
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (shown) break;
  }
  j.waitFor(namedFrom("dm_dataview_selector_row:"), 30000);
  j.clickAt(stillWidget(j, namedFrom("dm_dataview_selector_row:")));
  j.click(label("Next"), 20000);
  j.clickAt(stillWidget(j, label("Pie chart")));
  j.waitFor(label("Next"), 20000, true);
  j.click(label("Next"));
  j.waitFor(label("Apply"), 20000);
  const int settings = j.waitFor(label("Apply")).window;
  auto choices = [&]() {
    std::vector<Seen> out;
    for (const auto& shown : j.findAll(ofType("GtkComboBoxText")))
      if (shown.window == settings) out.push_back(shown);
    return out;
  };
  j.waitUntil("the pie's settings show its two columns", [&] { return choices().size() >= 2; });
  // The columns are offered by their table and name.
  for (const auto& [index, column] : {std::pair{0, "[Squad] \\ Position"}, std::pair{1, "[Squad] \\ Goals"}}) {
    j.clickAt(choices().at(index));
    j.waitFor(namedFrom("gtk-combobox-popup-menu"));
    j.click(inside(namedFrom("gtk-combobox-popup-menu"), label(column)), 20000);
    j.waitGone(namedFrom("gtk-combobox-popup-menu"));
    j.waitUntil(std::string("the column ") + column + " is chosen", [&, index = index, column = column] {
      return choices().size() > static_cast<std::size_t>(index) && choices()[index].data.value("a11y", "") == column;
    });
  }
  // "Distinct by Label" comes on.
  j.waitFor(label("Distinct by Label"));
  j.waitFor(label("Apply"), 20000, true);
  j.screenshot("the-pie-settings");
  j.click(label("Apply"));
  j.waitGone(label("Apply"), 30000);

  j.step("the pie drawn: one section and one legend entry per position");
  std::vector<std::uint32_t> dots;
  // Read once the drawing has settled: while the pie animates in, its legend's dots are not yet their own colours.
  j.waitUntil("the legend shows one entry per position, each of its own colour", [&] {
    const Seen now = j.waitFor(namedFrom("dm_chart:"));
    dots = legendDots(j.screenArea(now.x(), now.y(), now.width(), now.height()));
    return dots.size() == std::size(kPositions) &&
           std::set<std::uint32_t>(dots.begin(), dots.end()).size() == std::size(kPositions);
  }, 60000);
  std::set<std::uint32_t> colours(dots.begin(), dots.end());
  EXPECT_EQ(colours.size(), std::size(kPositions)) << "each position has a colour of its own";
  j.screenshot("the-pie-grouped-by-position");
  // It stays so: twenty entries would come with a later drawing.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  {
    const Seen now = j.waitFor(namedFrom("dm_chart:"));
    EXPECT_EQ(legendDots(j.screenArea(now.x(), now.y(), now.width(), now.height())).size(), std::size(kPositions));
  }

  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

namespace {

std::string trimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The module's texts of the other language that differ from every text of the language shown.
std::set<std::string> otherLanguageTexts(bool portugueseShown) {
  std::set<std::string> own, other;
  for (const auto& [english, portuguese] : kDocumentTexts) {
    own.insert(trimmedText(portugueseShown ? portuguese : english));
    other.insert(trimmedText(portugueseShown ? english : portuguese));
  }
  // Words both languages write alike, which one language's table gives as another text's translation.
  for (const char* both : {"Horizontal", "Vertical"}) own.insert(both);
  std::set<std::string> out;
  for (const auto& text : other)
    if (!text.empty() && !own.count(text)) out.insert(text);
  return out;
}

// The openings of composed texts ("Record 2/10", "Column 1") of the other language: the table's texts that end in a
// space, and the place of a column that has no name.
std::vector<std::string> otherLanguageOpenings(bool portugueseShown) {
  std::vector<std::pair<std::string, std::string>> openings{{"Column ", "Coluna "}};
  for (const auto& [english, portuguese] : kDocumentTexts) {
    const std::string en = english, pt = portuguese;
    if (en.size() > 4 && pt.size() > 4 && en.back() == ' ' && pt.back() == ' ' && en.front() != ' ' &&
        pt.front() != ' ')
      openings.emplace_back(en, pt);
  }
  std::vector<std::string> out;
  for (const auto& [en, pt] : openings) {
    const std::string& other = portugueseShown ? en : pt;
    const std::string& own = portugueseShown ? pt : en;
    if (own.rfind(other, 0) != 0) out.push_back(other);
  }
  return out;
}

// What every screen of one language's walk showed of the other language, and how many texts were read.
struct LanguageWalk {
  bool portuguese = false;
  std::set<std::string> forbidden;
  std::vector<std::string> openings;
  std::vector<std::string> found;
  std::size_t read = 0;

  explicit LanguageWalk(bool pt)
      : portuguese(pt), forbidden(otherLanguageTexts(pt)), openings(otherLanguageOpenings(pt)) {}

  // Every text the windows show now, window titles, tooltips and placeholders among them, read against the other
  // language's texts; the screen kept as a picture.
  void look(Journey& j, const std::string& screen) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto answer = j.windows();
    auto check = [&](const std::string& raw) {
      const std::string text = trimmedText(raw);
      if (text.empty()) return;
      ++read;
      bool other = forbidden.count(text) > 0;
      for (const auto& opening : openings) other = other || raw.rfind(opening, 0) == 0;
      if (other) found.push_back(screen + ": \"" + text + "\"");
    };
    if (answer.is_object() && answer.contains("windows")) {
      for (const auto& window : answer["windows"]) {
        check(window.value("title", ""));
        if (!window.contains("widgets")) continue;
        for (const auto& w : window["widgets"]) {
          for (const char* member : {"text", "tooltip", "placeholder", "a11y"})
            if (w.contains(member) && w[member].is_string()) check(w[member].get<std::string>());
        }
      }
    }
    std::string picture = (portuguese ? "pt-" : "en-") + screen;
    for (char& c : picture)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    j.screenshot(picture);
  }
};

// The documents' home from the applications' card.
void openTheDocumentsHome(Journey& j) {
  j.click(namedFrom("nav_rail_applications"), 30000);
  j.click(namedFrom("app_card_document_manager-setup"), 30000);
  j.waitFor(namedFrom("dm_home"), 30000);
  j.waitFor(namedFrom("dm_template_list"), 30000);
}

void chooseLanguage(Journey& j, const std::string& code) {
  j.click(namedFrom("nav_rail_language_selector"), 20000);
  j.click(namedFrom("nav_rail_language_option:" + code), 10000);
}

// The template the home lists with this name opened in its setup.
void openTemplateSetup(Journey& j, const std::string& name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    for (int row = 0; row < 4; ++row) {
      const auto shown = nameLabel(j, row);
      if (shown && shown->text() == name) {
        j.click(namedFrom("dm_template_row:", row));
        break;
      }
    }
    if (j.findNow(namedShowing("dm_template_name_field", name)) || j.findNow(label(name, 1))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  j.waitFor(namedFrom("dm_template_setup:edition"), 30000);
  j.waitFor(namedFrom("dm_template_open_editor"), 30000, true);
}

// One walk of the module's screens: the home, a creation's form for a free template and for a form, the free
// template's setup and editor (its toolbar, the insert menu, a text box and a table with their panels), and the
// form's setup, layout and preview.
void walkTheModule(Journey& j, LanguageWalk& walk) {
  j.step(std::string("the documents' home in ") + (walk.portuguese ? "Portuguese" : "English"));
  openTheDocumentsHome(j);
  walk.look(j, "home");

  j.step("a creation's form, for a document and for a form");
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  walk.look(j, "creation");
  chooseInDropDown(j, "dm_template_type", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  walk.look(j, "creation of a form");
  j.click(namedFrom("dm_template_creation_cancel"), 20000);
  if (j.findNow(namedFrom("dm_template_cancel_creation_confirm")))
    j.click(namedFrom("dm_template_cancel_creation_confirm"));
  j.waitGone(namedFrom("dm_template_setup:creation"), 30000);

  j.step("the free template's setup and editor");
  openTemplateSetup(j, "Walk report");
  walk.look(j, "free template setup");
  j.click(namedFrom("dm_template_open_editor"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  j.waitUntil("the page shows its text box and table", [&] { return j.findAll(namedFrom("dm_element:")).size() >= 2; },
              30000);
  walk.look(j, "editor");
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.waitFor(namedFrom("dm_toolbar_insert_option_0"), 20000);
  walk.look(j, "editor insert menu");
  j.key("Escape");
  j.waitGone(namedFrom("dm_toolbar_insert_option_0"), 20000);
  for (int element = 0; element < 2; ++element) {
    const Seen shown = whereItStands(j, j.waitFor(namedFrom("dm_element:", element)));
    j.clickAt(shown, shown.width() / 2, shown.height() / 2);
    j.waitFor(namedFrom("dm_toolbar_delete"), 20000);
    walk.look(j, "editor with element " + std::to_string(element + 1) + " selected");
  }
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);

  j.step("the form's setup, layout and preview");
  openTemplateSetup(j, "Walk sheet");
  walk.look(j, "form setup");
  j.click(namedFrom("dm_template_open_editor"), 20000);
  j.waitFor(namedFrom("dm_form_structure"), 30000);
  walk.look(j, "form layout");
  j.click(namedFrom("dm_editor_preview"), 20000);
  j.waitGone(namedFrom("dm_form_structure"), 20000);
  walk.look(j, "form preview");
  j.click(namedFrom("dm_editor_preview"), 20000);
  j.waitFor(namedFrom("dm_form_structure"), 20000);
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);
}

std::string listOf(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += "\n  " + t;
  return out;
}

}  // namespace

// A new user's documents in English, then in Portuguese: a free template with a text box and a table, and a form
// over a designer table, made in English; then every screen of the module walked in each language (home, creation,
// setup, the editor's toolbar, insert menu and element panels, the form's layout and preview), every text shown read
// against the module's texts of the other language. None may show.
TEST(DocumentWalkJourney, EveryScreenOfTheModuleSpeaksOneLanguage) {
  Journey j("every-screen-of-the-documents-speaks-one-language");
  j.start();
  j.signIn();

  j.step("the designer: Squad, with a player");
  makeFirstDesignerTable(j, "Squad");
  j.click(namedFrom("ddm_add_column"), 30000);
  j.waitFor(namedFrom("ddm_column_type:", 1), 30000);
  nameRow(j, 0, "Player");
  j.waitUntil("the club's data holds the player", [&] { return squadTable(j).columns.count("Player") > 0; }, 60000);
  j.click(namedFrom("ddm_table_back"));

  j.step("a free template with a text box and a table");
  openTheDocumentsHome(j);
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type("Walk report");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  j.click(namedFrom("dm_toolbar_insert_button"), 20000);
  j.clickAt(stillWidget(j, namedFrom("dm_toolbar_insert_option_0")));
  const Seen inserted = whereItStands(j, j.waitFor(namedFrom("dm_element:"), 30000));
  // Dragged up out of the way of the table to come, which the toolbar puts in the middle of the view.
  j.drag(inserted.x() + inserted.width() / 2, inserted.y() + inserted.height() / 2, inserted.x() + inserted.width() / 2,
         inserted.y() - 180);
  j.waitUntil("the box stands higher", [&] {
    const auto now = j.findNow(namedFrom(inserted.data.value("name", "")));
    return now && now->y() < inserted.y() - 120;
  });
  const Seen box = whereItStands(j, inserted);
  auto insertToolsShown = [&] {
    const auto button = j.findNow(namedFrom("dm_toolbar_table_button"));
    return button && button->width() > 0;
  };
  for (int attempt = 0; attempt < 3 && !insertToolsShown(); ++attempt) {
    j.clickScreen(box.x() + box.width() / 2, box.y() + box.height() + 60);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!insertToolsShown() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  j.waitUntil("the page holds the box and the table", [&] { return j.findAll(namedFrom("dm_element:")).size() == 2; },
              30000);
  j.click(namedFrom("dm_editor_exit"), 20000);
  j.waitFor(namedFrom("dm_home"), 30000);

  j.step("a form over the Squad");
  j.click(namedFrom("dm_template_create"), 30000);
  j.waitFor(namedFrom("dm_template_setup:creation"), 30000);
  j.clickToType(inside(namedFrom("dm_template_name_field"), ofType("GtkEntry")));
  j.key("a", {"Control_L"});
  j.type("Walk sheet");
  chooseInDropDown(j, "dm_template_type", 0);
  chooseInDropDown(j, "dm_template_format", 0);
  addSquadDataSource(j);
  j.waitFor(namedFrom("dm_template_creation_create"), 20000, true);
  j.click(namedFrom("dm_template_creation_create"));
  j.waitFor(namedFrom("dm_dataview_dialog"), 30000);
  j.waitUntil("the field is ticked", [&] {
    const auto field = j.findNow(namedFrom("dm_dataview_column:"));
    return field && field->active().value_or(false);
  });
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_dataview_dialog"), 30000);
  j.waitUntil("the home lists both templates", [&] { return templateNames(j).size() == 2; }, 60000);

  LanguageWalk english(false);
  walkTheModule(j, english);

  j.step("the window in Portuguese");
  chooseLanguage(j, "pt");
  j.waitFor(inside(namedFrom("nav_rail_applications"), label("Aplicações")), 30000);
  LanguageWalk portuguese(true);
  walkTheModule(j, portuguese);

  std::cout << "texts read: " << english.read << " in English, " << portuguese.read << " in Portuguese" << std::endl;
  EXPECT_GT(english.read, 100u);
  EXPECT_GT(portuguese.read, 100u);
  EXPECT_TRUE(english.found.empty()) << "Portuguese in the English program:" << listOf(english.found);
  EXPECT_TRUE(portuguese.found.empty()) << "English in the Portuguese program:" << listOf(portuguese.found);

  j.step("back in English");
  chooseLanguage(j, "en");
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
