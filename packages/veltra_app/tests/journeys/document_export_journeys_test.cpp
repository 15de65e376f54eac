// A free document's instance as a user fills, exports and prints it, in the assembled application; the PDF read
// back with poppler's tools and set beside the window's pages.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

namespace {

namespace fs = std::filesystem;

// The signed-in user of the stand-in, as its profile names him: the PDF's author.
constexpr const char* kAuthor = "Dev User";
// The formula cell's formula, 6*7, as the cell shows its result.
constexpr const char* kFormulaResult = "42";
// What the instance's table of two rows by two columns is given, typed cell by cell.
const std::vector<std::vector<std::string>> kTableValues{{"Home", "Away"}, {"2", "1"}};

// What a command printed on its standard output; fails the step when it does not end well.
std::string output(Journey& j, const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) j.fail("cannot run " + command);
  std::string out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
  const int status = pclose(pipe.release());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) j.fail(command + " failed:\n" + out);
  return out;
}

// The fields pdfinfo reports ("Pages", "Page size", "Author", ...), by name.
std::map<std::string, std::string> pdfInfo(Journey& j, const std::string& pdf) {
  std::map<std::string, std::string> fields;
  const std::string text = output(j, "pdfinfo '" + pdf + "'");
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      const auto value = line.find_first_not_of(' ', colon + 1);
      fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    at = end + 1;
  }
  return fields;
}

// The PDF files in a folder, the hidden ones a save writes before its rename among them.
std::vector<std::string> pdfFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".pdf") != std::string::npos || name.find(".PDF") != std::string::npos) found.push_back(name);
  }
  return found;
}

// The editor's pages, scrolled window around them: the nearest one up the first page's parents.
Seen pagesViewport(Journey& j) {
  const Seen page = j.waitFor(namedFrom("dm_page:0"));
  const auto answer = j.windows();
  const auto& widgets = answer["windows"][page.window]["widgets"];
  for (int id = page.data.value("parent", -1); id >= 0; id = widgets[id].value("parent", -1)) {
    if (widgets[id].value("type", "").find("ScrolledWindow") != std::string::npos) return Seen{widgets[id], page.window};
  }
  j.fail("no scrolled window holds the pages");
}

// The pages wheeled until the element's middle is well inside their view; the element as then shown. The wheel
// turns at `wheelX` across the view (its middle when none): beside the pages, so a table that scrolls its own rows
// does not take it.
Seen bringIntoView(Journey& j, const Find& element, int wheelX = -1) {
  const Seen view = pagesViewport(j);
  for (int turn = 0; turn < 40; ++turn) {
    const Seen now = j.waitFor(element);
    const int middle = now.y() + now.height() / 2;
    if (middle < view.y() + 80) j.wheel(view, -2, wheelX, wheelX < 0 ? -1 : view.height() / 2);
    else if (middle > view.y() + view.height() - 80) j.wheel(view, 2, wheelX, wheelX < 0 ? -1 : view.height() / 2);
    else return now;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  j.fail(element.describe() + " cannot be brought into view");
}

// Whether `inner`'s middle lies inside `outer`.
bool within(const Seen& inner, const Seen& outer) {
  const int x = inner.x() + inner.width() / 2, y = inner.y() + inner.height() / 2;
  return x >= outer.x() && x < outer.x() + outer.width() && y >= outer.y() && y < outer.y() + outer.height();
}

// Page `index` as the window shows it, whole: the pages are scrolled through from the top and each piece in view is
// put in its place on a picture of the page's size.
Picture pageAsShown(Journey& j, int index, int wheelX = -1) {
  const Seen viewport = pagesViewport(j);
  const int wheelY = wheelX < 0 ? -1 : viewport.height() / 2;
  const Find page = namedFrom("dm_page:" + std::to_string(index));
  // Back to the top only when the page's top lies above the view: the page after the one just taken lies below it,
  // and the turns below scroll down to it.
  if (const auto at = j.findNow(page); !at || at->y() < viewport.y()) j.wheel(viewport, -80, wheelX, wheelY);
  Seen shown = j.waitFor(page);
  Picture whole{shown.width(), shown.height(), std::vector<std::uint32_t>(
                                                   static_cast<std::size_t>(shown.width()) * shown.height(), 0)};
  int covered = 0;  // rows of the page taken so far, from its top
  for (int turn = 0; turn < 60 && covered < whole.height; ++turn) {
    // Taken once the page stands still, and again when it moved while it was taken: a loaded machine scrolls late.
    std::optional<Seen> before;
    j.waitUntil("the page stands still", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      auto now = j.findNow(page);
      bool still = now && before && now->y() == before->y() && now->x() == before->x();
      before = now;
      return still;
    });
    shown = *before;
    const int top = std::max(shown.y(), viewport.y()), bottom = std::min(shown.y() + shown.height(), viewport.y() + viewport.height());
    const int left = std::max(shown.x(), viewport.x()), right = std::min(shown.x() + shown.width(), viewport.x() + viewport.width());
    if (right - left < shown.width()) j.fail("the page is wider than its view");
    if (bottom > top && top - shown.y() <= covered && bottom - shown.y() > covered) {
      const Picture piece = j.screenArea(left, top, right - left, bottom - top);
      const Seen after = j.waitFor(page);
      if (after.y() != shown.y() || after.x() != shown.x()) continue;
      for (int y = 0; y < piece.height; ++y) {
        for (int x = 0; x < piece.width; ++x) {
          whole.rgb[static_cast<std::size_t>(top - shown.y() + y) * whole.width + (left - shown.x() + x)] = piece.at(x, y);
        }
      }
      covered = bottom - shown.y();
    }
    if (covered < whole.height) j.wheel(viewport, 4, wheelX, wheelY);
  }
  if (covered < whole.height) j.fail("page " + std::to_string(index + 1) + " could not be scrolled through");
  return whole;
}

double luminanceOf(std::uint32_t rgb) {
  return (0.2126 * ((rgb >> 16) & 0xff) + 0.7152 * ((rgb >> 8) & 0xff) + 0.0722 * (rgb & 0xff)) / 255.0;
}

// How much two pictures of one page differ in their drawing. Both are brought to `width` x `height` by averaging the
// luminance of the block of pixels that falls on each point (so that they are seen at one scale, and the smoothing of
// edges and text at another resolution counts for little), the page's outer 4 % left out (the window draws a frame
// around its page, the PDF none). Answered: the share of points that differ by more than a tenth of black against
// white, among the points that either picture draws on (a mostly empty page would otherwise hide any difference).
double drawingDifference(const Picture& a, const Picture& b, int width, int height) {
  auto reduced = [&](const Picture& p) {
    const int mx = p.width / 25, my = p.height / 25;
    const int pw = p.width - 2 * mx, ph = p.height - 2 * my;
    std::vector<double> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int x0 = mx + x * pw / width, x1 = std::max(x0 + 1, mx + (x + 1) * pw / width);
        const int y0 = my + y * ph / height, y1 = std::max(y0 + 1, my + (y + 1) * ph / height);
        double sum = 0;
        for (int yy = y0; yy < y1; ++yy) {
          for (int xx = x0; xx < x1; ++xx) sum += luminanceOf(p.at(xx, yy));
        }
        out[static_cast<std::size_t>(y) * width + x] = sum / ((x1 - x0) * (y1 - y0));
      }
    }
    return out;
  };
  const auto ra = reduced(a), rb = reduced(b);
  int drawn = 0, differing = 0;
  for (std::size_t i = 0; i < ra.size(); ++i) {
    if (ra[i] > 0.97 && rb[i] > 0.97) continue;
    ++drawn;
    if (std::abs(ra[i] - rb[i]) > 0.1) ++differing;
  }
  return drawn == 0 ? 0.0 : static_cast<double>(differing) / drawn;
}

// The export captures each page at three pixels per logical pixel. The PDF is rasterised at that resolution, where
// its picture falls on whole pixels, and brought to the window's size here by averaging each 3 x 3 block: poppler's
// own scaling to the window's size places the picture two thirds of a pixel aside, which on a page holding little
// more than a box's frame moves most of its drawn points.
constexpr int kCaptureRatio = 3;

// `picture` at 1/`factor` of its size, each pixel the average of the block it covers.
Picture shrunk(const Picture& picture, int factor) {
  Picture out{picture.width / factor, picture.height / factor, {}};
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      std::uint32_t r = 0, g = 0, b = 0;
      for (int yy = 0; yy < factor; ++yy) {
        for (int xx = 0; xx < factor; ++xx) {
          const std::uint32_t p = picture.at(x * factor + xx, y * factor + yy);
          r += (p >> 16) & 0xff;
          g += (p >> 8) & 0xff;
          b += p & 0xff;
        }
      }
      const auto n = static_cast<std::uint32_t>(factor * factor);
      const auto mean = [n](std::uint32_t sum) { return (sum + n / 2) / n; };
      out.rgb[static_cast<std::size_t>(y) * out.width + x] = mean(r) << 16 | mean(g) << 8 | mean(b);
    }
  }
  return out;
}

// A document's page in the window is the PDF's page when at most this share of its drawn points differ, both seen
// at a quarter of the page's size. The window draws text at one pixel per logical pixel with hinted glyph advances,
// the PDF holds the page drawn at three, so glyph edges fall a little differently: measured, 0.005 and 0.015 of
// the drawn points of this document's two pages; a box or table missing or moved changes most of the points it
// covers (its two pages against each other: 0.60 and 0.61). The pages against each other are checked to differ by
// more, so the figure does tell pages apart.
constexpr double kSamePageThreshold = 0.1;

// A text box from the toolbar's insert menu, the page's `index`th element; the menu is opened again when the box
// did not come, as a user would (a menu opened while the page still scrolls may close at once).
// The toolbar offers its insert buttons with nothing selected: a click on the first page's margin, low in the view,
// where no element lies, clears the selection.
void selectNothing(Journey& j, const std::string& button) {
  if (j.findNow(namedFrom(button))) return;
  const Seen view = pagesViewport(j);
  const Seen page = j.waitFor(namedFrom("dm_page:0"));
  const int bottom = std::min(page.y() + page.height(), view.y() + view.height());
  // Each try a little higher: the lowest pixels of the view can be its scroll bar's while that shows.
  for (int attempt = 0; attempt < 3 && !j.findNow(namedFrom(button)); ++attempt) {
    j.clickScreen(std::max(page.x(), view.x()) + 12, bottom - 12 - 36 * attempt);
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!j.findNow(namedFrom(button)) && std::chrono::steady_clock::now() < shown) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
  j.waitFor(namedFrom(button), 20000);
}

// The insert menu's entry `option` (0 a text box, 1 a formula cell), the page's `index`th element.
Seen insertFromMenu(Journey& j, int option, int index) {
  const std::string entry = "dm_toolbar_insert_option_" + std::to_string(option);
  for (int attempt = 0; attempt < 3; ++attempt) {
    selectNothing(j, "dm_toolbar_insert_button");
    j.click(namedFrom("dm_toolbar_insert_button"), 20000);
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (!j.findNow(namedFrom(entry)) && std::chrono::steady_clock::now() < shown) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    if (!j.findNow(namedFrom(entry))) continue;
    j.click(namedFrom(entry));
    const auto made = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < made) {
      if (auto box = j.findNow(namedFrom("dm_element:", index)); box && box->width() > 0) return *box;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
  return j.waitFor(namedFrom("dm_element:", index), 10000);
}

Seen insertTextBox(Journey& j, int index) { return insertFromMenu(j, 0, index); }

// The formula cell's frame: the element whose id the module's view over it carries.
Seen formulaFrame(Journey& j) {
  const Seen view = j.waitFor(namedFrom("dm_reference_cell:"));
  const std::string id = view.data.value("name", "").substr(std::string("dm_reference_cell:").size());
  return j.waitFor(namedFrom("dm_element:" + id));
}

// The module's view over the formula cell lies inside the cell's frame, on every side.
void expectFormulaViewWithinItsFrame(Journey& j) {
  // The frame and the view are two looks: read both again until a layout in progress has given the view its place.
  std::optional<Seen> frame, view;
  j.waitUntil("the formula cell's view lies inside its frame", [&] {
    frame = formulaFrame(j);
    view = j.waitFor(namedFrom("dm_reference_cell:"));
    return view->x() >= frame->x() && view->y() >= frame->y() &&
           view->x() + view->width() <= frame->x() + frame->width() &&
           view->y() + view->height() <= frame->y() + frame->height();
  }, 10000);
  EXPECT_GE(view->x(), frame->x());
  EXPECT_GE(view->y(), frame->y());
  EXPECT_LE(view->x() + view->width(), frame->x() + frame->width()) << "the view reaches past its frame's right";
  EXPECT_LE(view->y() + view->height(), frame->y() + frame->height())
      << "the view, " << view->height() << " high, reaches past its frame's bottom (" << frame->height() << " high)";
}

// The text of the box open for typing over a table's cell; none while no box is open there.
std::optional<std::string> typingInCell(Journey& j, const GridCell& cell) {
  for (const auto& view : j.findAll(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")))) {
    const int cx = view.x() + view.width() / 2, cy = view.y() + view.height() / 2;
    if (cx > cell.x && cx < cell.x + cell.w && cy > cell.y && cy < cell.y + cell.h) return view.text();
  }
  return std::nullopt;
}

// A rectangle in a page's own pixels, from its top-left corner.
struct PageArea {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where an element and the given cells of it lie on page `index`, read while the page stands still in view.
PageArea placeOnPage(Journey& j, const Find& element, int index, std::vector<GridCell>* cells = nullptr,
                     int wheelX = -1) {
  const Find page = namedFrom("dm_page:" + std::to_string(index));
  for (int attempt = 0; attempt < 20; ++attempt) {
    bringIntoView(j, element, wheelX);
    const Seen before = j.waitFor(page);
    const Seen shown = j.waitFor(element);
    std::vector<std::vector<GridCell>> grid;
    if (cells) grid = tableCells(j, shown);
    const Seen after = j.waitFor(page);
    if (after.x() != before.x() || after.y() != before.y()) continue;
    if (cells) {
      cells->clear();
      for (const auto& row : grid)
        for (GridCell cell : row) {
          cell.x -= before.x();
          cell.y -= before.y();
          cells->push_back(cell);
        }
    }
    return PageArea{shown.x() - before.x(), shown.y() - before.y(), shown.width(), shown.height()};
  }
  j.fail(element.describe() + " does not stand still on its page");
}

// The part of a page's picture that `area` covers.
Picture cropped(const Picture& picture, const PageArea& area) {
  Picture out{area.w, area.h, std::vector<std::uint32_t>(static_cast<std::size_t>(area.w) * area.h, 0xFFFFFF)};
  for (int y = 0; y < area.h; ++y) {
    for (int x = 0; x < area.w; ++x) {
      const int px = area.x + x, py = area.y + y;
      if (px >= 0 && py >= 0 && px < picture.width && py < picture.height) {
        out.rgb[static_cast<std::size_t>(y) * area.w + x] = picture.at(px, py);
      }
    }
  }
  return out;
}

// The same picture with the insides of `blanks` (in its own pixels) painted over in the colour found at each one's
// inner corner: what the part would show without what was typed or computed into it.
Picture blanked(Picture picture, const std::vector<PageArea>& blanks) {
  for (const auto& b : blanks) {
    const std::uint32_t fill = picture.at(std::clamp(b.x, 0, picture.width - 1), std::clamp(b.y, 0, picture.height - 1));
    for (int y = std::max(0, b.y); y < std::min(picture.height, b.y + b.h); ++y) {
      for (int x = std::max(0, b.x); x < std::min(picture.width, b.x + b.w); ++x) {
        picture.rgb[static_cast<std::size_t>(y) * picture.width + x] = fill;
      }
    }
  }
  return picture;
}

// Leaves the box the editor has open for typing by a click on the page to its left.
void leaveBox(Journey& j, const Seen& element) {
  const Seen now = j.waitFor(namedFrom(element.data.value("name", "")));
  j.clickScreen(now.x() - 120, now.y() + now.height() / 2);
  j.waitGone(namedFrom("dm_text_box:"));
}

}  // namespace

// A free template of two pages (a text box, a table and a formula cell on the first, a text box carried onto the
// second) placed in the calendar; a slot's action there makes its instance, whose boxes and table cells are typed
// into, exported to PDF through the export dialog (once cancelled, leaving no file, then to its end) and printed to
// the file printer. The PDF holds the two pages at the page's size with the user as its author, each the drawing the
// window shows, the formula's result and the typed cells among it; the printed file has the two pages too. The PDF's
// pages are pictures (it holds no text to read back), so what is written on them is compared as drawn.
TEST(DocumentExportJourney, AnInstanceFilledExportedToPdfAndPrinted) {
  Journey j("an-instance-filled-exported-to-pdf-and-printed");
  const std::string exported = j.folder() + "/Match sheet - 0.pdf";
  const std::string printed = j.folder() + "/printed.pdf";
  j.start();
  j.signIn();
  j.step("a new template");
  createTemplateNamed(j, "Match sheet");

  j.step("a text box on the first page, moved to its top");
  const Seen box = insertTextBox(j, 0);
  typeIntoBox(j, box, "Kick-off 15:00");
  j.drag(box.x() + box.width() / 2, box.y() + box.height() / 2, box.x() + box.width() / 2, box.y() - 150);

  j.step("3 MB copied in another program and pasted into the box: refused with the bound's message");
  {
    const Seen moved = whereItStands(j, box);
    openForTyping(j, moved);
    j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
    const CopiedElsewhere copied(j, 3'000'000);
    j.key("v", {"Control_L"});
    j.waitFor(label("The text is too long: a text box holds at most 1 MiB."), 20000);
    j.screenshot("the-paste-refused");
    j.waitFor(inside(namedFrom("dm_text_box:"), label("Kick-off 15:00")), 10000);
    leaveBox(j, moved);
  }

  j.step("a table below it");
  selectNothing(j, "dm_toolbar_table_button");
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  j.waitFor(namedFrom("dm_element:", 1), 30000);

  j.step("a formula cell from the insert menu, below the table: six times seven");
  // Inserted in the middle of the view: the pages are wheeled, beside the table, until it stands clear above that
  // middle.
  for (int notch = 0; notch < 40; ++notch) {
    const Seen view = pagesViewport(j);
    const Seen table = j.waitFor(namedFrom("dm_element:", 1));
    if (table.y() + table.height() < view.y() + view.height() / 2 - 60) break;
    j.wheel(view, 1, 40, view.height() / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  insertFromMenu(j, 1, 2);
  j.click(label("Enter formula"), 30000);
  j.waitFor(namedFrom("cf_formula_text_field"), 20000);
  // Typed again, as a user would, when a key landed before the field took it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    j.clickToType(inside(namedFrom("cf_formula_text_field"), ofType("GtkTextView")), 20000);
    j.key("a", {"Control_L"});
    j.key("BackSpace");
    j.type("6*7");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
      const auto apply = j.findNow(namedFrom("cf_formula_apply"));
      if (apply && apply->sensitive()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const auto apply = j.findNow(namedFrom("cf_formula_apply"));
    if (apply && apply->sensitive()) break;
  }
  j.screenshot("the-formula-typed");
  j.waitFor(namedFrom("cf_formula_apply"), 20000, true);
  j.click(namedFrom("cf_formula_apply"));
  j.waitGone(namedFrom("cf_formula_text_field"), 20000);
  j.waitFor(label(kFormulaResult), 30000);

  {
    const Seen cell = formulaFrame(j);
    const Seen table = j.waitFor(namedFrom("dm_element:", 1));
    EXPECT_GT(cell.y(), table.y() + table.height()) << "the formula cell stands clear of the table";
  }
  expectFormulaViewWithinItsFrame(j);

  j.step("a second text box at the first page's end");
  j.wheel(pagesViewport(j), 30);
  typeIntoBox(j, insertTextBox(j, 3), "Second half");

  j.step("carried below the first page: a second page takes it");
  {
    const Seen second = j.waitFor(namedFrom("dm_element:", 3));
    const Seen view = pagesViewport(j);
    const int x = second.x() + second.width() / 2;
    // Held near the view's lower edge, every move scrolls the view and carries the box further down.
    const int edge = view.y() + view.height() - 20;
    j.press(x, second.y() + second.height() / 2);
    for (int y = second.y() + second.height() / 2; y < edge; y += 10) j.moveTo(x, y);
    for (int i = 0; i < 60; ++i) {
      j.moveTo(x + i % 2, edge);
      const auto first = j.findNow(namedFrom("dm_page:0"));
      const auto carried = j.findNow(namedFrom("dm_element:", 3));
      if (first && carried && carried->y() > first->y() + first->height() + 60) break;
    }
    j.release();
  }
  j.waitUntil("the box lies on the second page", [&] {
    const auto page = j.findNow(namedFrom("dm_page:1"));
    const auto carried = j.findNow(namedFrom("dm_element:", 3));
    return page && carried && within(*carried, *page);
  }, 30000);

  j.step("back on the home: its place is the calendar's events of a colour");
  placeFirstTemplateInTheCalendar(j);

  j.step("the calendar: a slot's action makes an instance of the template");
  instanceFromTheCalendar(j, "Match sheet - 0");
  j.waitFor(namedFrom("dm_page:1"), 30000);
  j.waitFor(namedFrom("dm_toolbar_export"), 30000);
  EXPECT_FALSE(j.findNow(label("An error occurred adding the document to the intended location.")).has_value());

  j.step("its permissions and back: the same instance shown again, nothing made anew");
  j.click(namedFrom("dm_editor_share"), 20000);
  j.click(namedFrom("permissions_back"), 30000);
  j.waitFor(namedShowing("dm_editor_name", "Match sheet - 0"), 30000);
  j.waitFor(namedFrom("dm_page:1"), 30000);
  j.waitFor(namedFrom("dm_toolbar_export"), 30000);

  j.step("the instance filled in: its first box");
  {
    const Seen first = bringIntoView(j, namedFrom("dm_element:", 0));
    openForTyping(j, first);
    j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
    j.key("a", {"Control_L"});
    j.type("Kick-off 15:30");
    j.waitFor(inside(namedFrom("dm_text_box:"), label("Kick-off 15:30")));
    leaveBox(j, first);
  }

  j.step("and its second");
  {
    const Seen second = bringIntoView(j, namedFrom("dm_element:", 3));
    openForTyping(j, second);
    j.clickToType(inside(namedFrom("dm_text_box:"), ofType("GtkTextView")), 20000);
    j.key("a", {"Control_L"});
    j.type("Full time 2-1");
    j.waitFor(inside(namedFrom("dm_text_box:"), label("Full time 2-1")));
    leaveBox(j, second);
  }

  j.step("and its table, typed cell by cell");
  const Find instanceTable = namedFrom("dm_element:", 1);
  {
    const auto rows = tableCells(j, bringIntoView(j, instanceTable));
    ASSERT_EQ(rows.size(), kTableValues.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), kTableValues[r].size());
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const GridCell cell = tableCells(j, bringIntoView(j, instanceTable)).at(r).at(c);
        // One click, as a user gives it: the cell takes the typing at the first.
        j.clickScreen(cell.centreX(), cell.centreY());
        j.waitUntil("the cell takes typing", [&] { return typingInCell(j, cell).has_value(); });
        j.type(kTableValues[r][c]);
        j.waitUntil("the cell shows " + kTableValues[r][c], [&] { return typingInCell(j, cell) == kTableValues[r][c]; });
      }
    }
    const Seen table = j.waitFor(instanceTable);
    j.clickScreen(table.x() - 120, table.y() + table.height() / 2);
    j.waitGone(namedFrom("dm_text_box:"));
  }

  j.step("and its formula cell shows the result in its frame");
  bringIntoView(j, namedFrom("dm_reference_cell:"));
  j.waitFor(label(kFormulaResult), 30000);
  expectFormulaViewWithinItsFrame(j);
  // Where the table, its cells and the formula cell lie on the first page, to find them on the PDF's.
  std::vector<GridCell> tableCellsOnPage;
  const PageArea tableOnPage = placeOnPage(j, instanceTable, 0, &tableCellsOnPage);
  const PageArea formulaOnPage = placeOnPage(j, namedFrom(formulaFrame(j).data.value("name", "")), 0);

  j.step("export: where it goes is asked first, then the dialog counts the pages, and Cancel leaves no file");
  j.click(namedFrom("dm_toolbar_export"), 20000);
  Find chooser = ofType("GtkFileChooserWidget");
  j.waitFor(chooser, 60000);
  j.typeLocation(chooser, exported);
  j.key("Return");
  // "Exporting PDF": the page it is at, and Cancel.
  Find progress = ofType("GtkLabel");
  progress.window = "Exporting PDF";
  Find cancel = label("Cancel");
  cancel.window = "Exporting PDF";
  j.waitUntil("the export counts its pages", [&] {
    const auto shown = j.findNow(progress);
    return shown && (shown->text() == "Page 1 of 2" || shown->text() == "Page 2 of 2");
  });
  j.screenshot("the-export-counting-its-pages");
  j.click(cancel);
  j.waitGone(cancel);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(pdfFilesIn(j.folder()).empty()) << "neither the PDF nor its temporary file is left";

  j.step("export again, to its end: saved where the user says");
  j.click(namedFrom("dm_toolbar_export"), 20000);
  j.waitFor(chooser, 60000);
  j.typeLocation(chooser, exported);
  j.key("Return");
  j.waitUntil("the PDF is written", [&] { return fs::exists(exported); }, 60000);
  j.waitGone(chooser);
  j.waitGone(cancel, 60000);
  EXPECT_EQ(pdfFilesIn(j.folder()), std::vector<std::string>{"Match sheet - 0.pdf"}) << "no temporary file is left";

  j.step("the PDF: two pages of the page's size, by the user");
  const Seen firstPage = j.waitFor(namedFrom("dm_page:0"));
  {
    const auto info = pdfInfo(j, exported);
    EXPECT_EQ(info.at("Pages"), "2");
    // A4, 210 by 297 millimetres, in points of 1/72 inch, to the nearest point.
    double width = 0, height = 0;
    EXPECT_EQ(std::sscanf(info.at("Page size").c_str(), "%lf x %lf", &width, &height), 2) << info.at("Page size");
    EXPECT_NEAR(width, 210 / 25.4 * 72, 1.0);
    EXPECT_NEAR(height, 297 / 25.4 * 72, 1.0);
    EXPECT_EQ(info.at("Author"), kAuthor);
  }

  j.step("each page of the PDF is the page the window shows");
  {
    const std::string prefix = j.folder() + "/pdf-page";
    output(j, "pdftoppm -png -scale-to-x " + std::to_string(firstPage.width() * kCaptureRatio) + " -scale-to-y " +
                  std::to_string(firstPage.height() * kCaptureRatio) + " '" + exported + "' '" + prefix + "'");
    std::vector<Picture> pdf, window;
    for (int page = 0; page < 2; ++page) {
      pdf.push_back(shrunk(readPng(prefix + "-" + std::to_string(page + 1) + ".png"), kCaptureRatio));
      writePng(pdf.back(), j.folder() + "/pdf-page-" + std::to_string(page + 1) + "-at-window-size.png");
      window.push_back(pageAsShown(j, page));
      writePng(window.back(), j.folder() + "/window-page-" + std::to_string(page + 1) + ".png");
    }
    const int w = firstPage.width() / 4, h = firstPage.height() / 4;
    for (int page = 0; page < 2; ++page) {
      const double same = drawingDifference(window[page], pdf[page], w, h);
      const double other = drawingDifference(window[page], pdf[1 - page], w, h);
      std::cout << "page " << page + 1 << ": window against its PDF page " << same << ", against the other page "
                << other << std::endl;
      EXPECT_LT(same, kSamePageThreshold) << "page " << page + 1;
      EXPECT_GT(other, kSamePageThreshold) << "page " << page + 1 << " is told from the other";
    }

    // The formula's result and the typed cells, each part of the first page set beside the window's at a quarter of
    // its size, as the pages are: the same drawing, and told from the part without what was computed or typed into
    // it. Measured: 0.0 and 0.004 against 0.82 and 0.19 left empty (at half the size the glyphs' hinting in the
    // window moves a third of a small part's points).
    struct Part {
      const char* what;
      PageArea area;
      std::vector<PageArea> blanks;  // in the part's own pixels
    };
    std::vector<PageArea> typedCells;
    for (const auto& cell : tableCellsOnPage)
      typedCells.push_back(PageArea{cell.x - tableOnPage.x + 3, cell.y - tableOnPage.y + 3, cell.w - 6, cell.h - 6});
    const std::vector<Part> parts{
        {"the formula cell", formulaOnPage, {PageArea{4, 4, formulaOnPage.w - 8, formulaOnPage.h - 8}}},
        {"the typed table", tableOnPage, typedCells},
    };
    for (const auto& part : parts) {
      const Picture inWindow = cropped(window[0], part.area), inPdf = cropped(pdf[0], part.area);
      std::string name = std::string(part.what).substr(4);
      std::replace(name.begin(), name.end(), ' ', '-');
      writePng(inWindow, j.folder() + "/window-" + name + ".png");
      writePng(inPdf, j.folder() + "/pdf-" + name + ".png");
      const int w = std::max(1, part.area.w / 4), h = std::max(1, part.area.h / 4);
      const double same = drawingDifference(inWindow, inPdf, w, h);
      const double empty = drawingDifference(inWindow, blanked(inPdf, part.blanks), w, h);
      std::cout << part.what << ": window against the PDF " << same << ", against it left empty " << empty << std::endl;
      EXPECT_LT(same, kSamePageThreshold) << part.what;
      EXPECT_GT(empty, kSamePageThreshold) << part.what << " is told from it left empty";
    }
  }

  j.step("print: to the file printer, in the journey's folder");
  j.click(namedFrom("dm_toolbar_print"), 20000);
  Find printers = ofType("GtkTreeView");
  printers.window = "Print";
  j.waitUntil("the print dialog lists the file printer", [&] {
    const auto list = j.findNow(printers);
    if (!list) return false;
    for (const auto& row : list->rows()) {
      for (std::size_t cell = 0; cell < row.cells.size(); ++cell) {
        if (row.text(cell) == "Print to File") return true;
      }
    }
    return false;
  }, 60000);
  {
    const Seen list = *j.findNow(printers);
    for (const auto& row : list.rows()) {
      for (std::size_t cell = 0; cell < row.cells.size(); ++cell) {
        if (row.text(cell) == "Print to File") j.clickCell(row, cell);
      }
    }
  }
  // The file it proposes is named after the document; it is put in the journey's folder through its chooser.
  Find fileButton = namedFrom("");
  fileButton.type = "GtkButton";
  fileButton.window = "Print";
  j.waitUntil("the file printer proposes the document's name", [&] {
    for (const auto& button : j.findAll(fileButton)) {
      if (button.text().ends_with("Match sheet - 0.pdf")) return true;
      EXPECT_FALSE(button.text().ends_with(".pdf.pdf")) << button.text();
    }
    return false;
  });
  // Clicked again when its chooser does not come: a click while the dialog still lays itself out may go astray.
  const Find fileChooser = ofType("GtkFileChooserWidget");
  for (int attempt = 0; attempt < 3 && !j.findNow(fileChooser); ++attempt) {
    for (const auto& button : j.findAll(fileButton)) {
      if (button.text().ends_with("Match sheet - 0.pdf")) j.clickAt(button);
    }
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!j.findNow(fileChooser) && std::chrono::steady_clock::now() < shown) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
  j.waitFor(fileChooser, 30000);
  j.typeLocation(fileChooser, printed);
  j.key("Return");
  j.waitGone(fileChooser, 30000);
  j.waitUntil("the file printer writes to the journey's folder", [&] {
    for (const auto& button : j.findAll(fileButton)) {
      if (button.text().ends_with("printed.pdf")) return true;
    }
    return false;
  });
  j.screenshot("the-print-dialog");
  Find print = label("_Print");
  print.type = "GtkButton";
  print.window = "Print";
  j.click(print, 20000);
  // Written by the printer's job while the window goes on: read once the file is whole.
  j.waitUntil("the printed file is written whole", [&] {
    return fs::exists(printed) && fs::file_size(printed) > 0 &&
           std::system(("pdfinfo '" + printed + "' >/dev/null 2>&1").c_str()) == 0;
  }, 60000);
  EXPECT_EQ(pdfInfo(j, printed)["Pages"], "2");
  // The permissions' round trip made no second instance, nor a second calendar event.
  EXPECT_EQ(j.standInRows("SELECT id FROM calendar__calendar_events").size(), 1u);
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

// The Squad's 40 records, a template's table bound to them and raised to show all 40: its rows keep their height, so
// the table hangs past its page's foot, and the page says how many of them it leaves out. Its instance, from the
// calendar, holds the 40 records and says the same; exported, the PDF's page shows the very note, set beside the
// window's and told from the note left blank, and the page as a whole is the window's.
TEST(DocumentExportJourney, ALongBoundTableSaysOnItsPageAndInThePdfHowManyRowsItLeavesOut) {
  constexpr int kLongRecords = 40;
  Journey j("a-long-bound-table-says-how-many-rows-it-leaves-out");
  const std::string exported = j.folder() + "/Squad sheet - 0.pdf";
  j.start();
  j.signIn();

  makeSquadWithPlayerAndGoals(j, "Squad");
  writeSquadRecords(
      j, kLongRecords, [](int n) { return std::string("Player ") + (n < 10 ? "0" : "") + std::to_string(n); },
      [](int n) { return 7'600'000'000'000 + n; });

  startTemplate(j, "Squad sheet");
  j.step("created without a data source: its editor opens");
  j.click(namedFrom("dm_template_creation_create"), 20000);
  j.waitFor(namedFrom("dm_format_view"), 30000);
  j.waitFor(namedFrom("dm_toolbar"), 30000);
  addSquadDataSource(j, true);
  j.screenshot("the-data-source-added-from-the-editor");
  j.step("the data source dropped high on its page, as a list");
  dropPlayersAsList(j, 1.0 / 3, 1.0 / 5);
  j.waitFor(namedFrom("dm_dataview_save"), 20000, true);
  j.click(namedFrom("dm_dataview_save"));
  j.waitGone(namedFrom("dm_ds_dialog"), 30000);
  j.waitFor(namedFrom("dm_element:"), 60000);

  j.step("it shows at most 40 rows: the rows keep their height, and the page says what it leaves out");
  const Find maxRows = inside(namedFrom("dm_table_max_rows"), ofType("GtkEntry"));
  j.clickToType(maxRows, 30000);
  j.key("a", {"Control_L"});
  j.type(std::to_string(kLongRecords));
  j.key("Return");
  const Find note = namedFrom("dm_table_rows_left_out:");
  // "k of 40 rows do not fit on the page", k at least one.
  auto leftOut = [&]() -> int {
    const auto shown = j.findNow(note);
    if (!shown) return 0;
    int k = 0, of = 0;
    if (std::sscanf(shown->text().c_str(), "%d of %d rows", &k, &of) != 2 || of != kLongRecords) return 0;
    return k;
  };
  j.waitUntil("the page says how many of the 40 rows it leaves out", [&] { return leftOut() > 0; }, 30000);
  {
    // Each row at least as high as a row may be given.
    const Seen table = j.waitFor(namedFrom("dm_element:"));
    const auto rows = tableCells(j, table);
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) EXPECT_GE(row.front().h, 27) << "a row crushed to " << row.front().h << " px";
  }
  const int leftInTemplate = leftOut();
  std::cout << "the template's page leaves out " << leftInTemplate << " rows" << std::endl;
  j.screenshot("the-template-says-what-it-leaves-out");

  j.step("a rule on the long table: Player 05 filled red and written blue, each colour picked by its name");
  j.click(namedFrom("cf_manage_rules_button"), 20000);
  j.click(namedFrom("cf_add_rule_button"), 20000);
  j.waitFor(namedFrom("cf_rule_editor_dialog"), 20000);
  j.clickToType(namedFrom("cf_value_input_1"));
  j.type("Player 05");
  // Each picker opened by a press on the words beside its swatch, as a user reads them.
  for (const auto& [words, swatch] : {std::pair{"cf_bg_color_picker_label", "color_swatch_FFF44336"},
                                      std::pair{"cf_text_color_picker_label", "color_swatch_FF2196F3"}}) {
    j.click(namedFrom(words), 20000);
    j.click(namedFrom(swatch), 20000);
    j.click(namedFrom("color_picker_apply"));
    j.waitGone(namedFrom("color_picker_apply"));
  }
  j.waitFor(namedFrom("cf_save_rule_button"), 20000, true);
  j.screenshot("the-rule-with-both-colours");
  j.click(namedFrom("cf_save_rule_button"));
  j.waitGone(namedFrom("cf_rule_editor_dialog"), 30000);
  j.waitFor(namedFrom("cf_rule_card_"), 20000);
  j.click(namedFrom("cf_close_button"));
  j.waitGone(namedFrom("cf_add_rule_button"));

  j.step("a static table from the toolbar beside it, typed cell by cell");
  selectNothing(j, "dm_toolbar_table_button");
  j.click(namedFrom("dm_toolbar_table_button"), 20000);
  j.click(namedFrom("dm_toolbar_table_insert"), 20000);
  j.waitFor(namedFrom("dm_element:", 1), 30000);
  {
    const Find staticTable = namedFrom(j.waitFor(namedFrom("dm_element:", 1)).data.value("name", ""));
    const auto rows = tableCells(j, j.waitFor(staticTable));
    ASSERT_EQ(rows.size(), kTableValues.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), kTableValues[r].size());
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const GridCell cell = tableCells(j, j.waitFor(staticTable)).at(r).at(c);
        // One click, as a user gives it: the cell takes the typing at the first.
        j.clickScreen(cell.centreX(), cell.centreY());
        j.waitUntil("the cell takes typing", [&] { return typingInCell(j, cell).has_value(); });
        j.type(kTableValues[r][c]);
        j.waitUntil("the cell shows " + kTableValues[r][c], [&] { return typingInCell(j, cell) == kTableValues[r][c]; });
      }
    }
  }
  j.screenshot("the-static-table-typed");

  j.step("back on the home: the template placed in the calendar");
  placeFirstTemplateInTheCalendar(j);
  j.step("the calendar: its instance, the 40 records in its table, and the page says the same");
  instanceFromTheCalendar(j, "Squad sheet - 0");
  j.waitUntil("the instance's page says how many of its 40 rows it leaves out", [&] { return leftOut() > 0; }, 60000);
  {
    // The rule reached the instance: Player 05's name is filled red.
    const Find longTable = namedFrom("dm_element:");
    j.waitUntil("Player 05's cell is filled red", [&] {
      const auto rows = tableCells(j, j.waitFor(longTable));
      if (rows.size() < 5 || rows[4].empty()) return false;
      const GridCell& cell = rows[4].front();
      return colourDistance(j.pixelAt(cell.x + 4, cell.centreY()), kRuleRed) < 24;
    }, 30000);
  }
  EXPECT_EQ(leftOut(), leftInTemplate) << "the template and its instance lay the rows out alike";
  const std::string noteText = j.waitFor(note).text();
  std::cout << "the instance's page: " << noteText << std::endl;
  // The wheel beside the pages: over the table it would scroll the table's own rows.
  constexpr int kBesideThePages = 20;
  // The note stands at the page's foot, near the end of what the pages scroll to: wheeled down to that end.
  PageArea noteOnPage;
  {
    const Seen view = pagesViewport(j);
    j.wheel(view, 40, kBesideThePages, view.height() / 2);
    std::optional<Seen> before;
    j.waitUntil("the note stands whole in view and still", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const auto now = j.findNow(note);
      const bool still = now && before && now->y() == before->y() && now->x() == before->x();
      before = now;
      return still && now->y() >= view.y() && now->y() + now->height() <= view.y() + view.height();
    });
    const Seen page = j.waitFor(namedFrom("dm_page:0"));
    noteOnPage = PageArea{before->x() - page.x(), before->y() - page.y(), before->width(), before->height()};
  }
  j.screenshot("the-instance-says-what-it-leaves-out");
  {
    // What does not fit is not drawn: under the sheet's foot, below the table's columns, the canvas shows as it
    // does beside the page; the note's strip is whole, with no row drawn over or under its edges.
    const Seen view = pagesViewport(j);
    const Seen page = j.waitFor(namedFrom("dm_page:0"));
    const Seen shownNote = j.waitFor(note);
    const int below = page.y() + page.height() + 8;
    ASSERT_LT(below, view.y() + view.height()) << "the sheet's foot is not in view";
    const std::uint32_t canvas = j.pixelAt(view.x() + kBesideThePages, below);
    int hanging = 0;
    for (int x = shownNote.x() + 4; x < shownNote.x() + shownNote.width() - 4; x += 5)
      if (colourDistance(j.pixelAt(x, below), canvas) > 16) ++hanging;
    EXPECT_EQ(hanging, 0) << "a row hangs below the sheet";
    // Up from the note to the line under the last row drawn: the blank page, no part of a row cut by the note.
    const int left = shownNote.x() + 2, right = shownNote.x() + shownNote.width() - 2;
    const int across = (right - left) / 2;
    auto marked = [&](int y) {
      int n = 0;
      for (int x = left; x < right; x += 2)
        if (colourDistance(j.pixelAt(x, y), 0xFFFFFF) > 20) ++n;
      return n;
    };
    int line = -1;
    for (int y = shownNote.y() - 1; y > shownNote.y() - 60 && line < 0; --y) {
      const int n = marked(y);
      if (n > across * 4 / 5) line = y;
      else EXPECT_EQ(n, 0) << "part of a row shows above the note at " << y;
    }
    EXPECT_GE(line, 0) << "no row's line above the note";
  }

  j.step("the export's file chooser closed with Escape: nothing is written");
  j.click(namedFrom("dm_toolbar_export"), 20000);
  const Find chooser = ofType("GtkFileChooserWidget");
  j.waitFor(chooser, 60000);
  j.key("Escape");
  j.waitGone(chooser, 20000);
  EXPECT_FALSE(fs::exists(exported));

  j.step("exported: the PDF's page carries the note the window shows");
  j.click(namedFrom("dm_toolbar_export"), 20000);
  j.waitFor(chooser, 60000);
  j.typeLocation(chooser, exported);
  j.key("Return");
  j.waitUntil("the PDF is written", [&] { return fs::exists(exported); }, 90000);
  j.waitGone(chooser);
  Find cancel = label("Cancel");
  cancel.window = "Exporting PDF";
  j.waitGone(cancel, 60000);
  EXPECT_EQ(pdfInfo(j, exported).at("Pages"), "1");
  const Seen firstPage = j.waitFor(namedFrom("dm_page:0"));
  const std::string prefix = j.folder() + "/pdf-page";
  output(j, "pdftoppm -png -scale-to-x " + std::to_string(firstPage.width() * kCaptureRatio) + " -scale-to-y " +
                std::to_string(firstPage.height() * kCaptureRatio) + " '" + exported + "' '" + prefix + "'");
  const Picture pdf = shrunk(readPng(prefix + "-1.png"), kCaptureRatio);
  writePng(pdf, j.folder() + "/pdf-page-1-at-window-size.png");
  const Picture window = pageAsShown(j, 0, kBesideThePages);
  writePng(window, j.folder() + "/window-page-1.png");
  const double page = drawingDifference(window, pdf, firstPage.width() / 4, firstPage.height() / 4);
  std::cout << "the page: window against the PDF " << page << std::endl;
  EXPECT_LT(page, kSamePageThreshold);
  // The note alone, at half its size: the same drawing, and told from the note with its words left out.
  const Picture inWindow = cropped(window, noteOnPage), inPdf = cropped(pdf, noteOnPage);
  writePng(inWindow, j.folder() + "/window-note.png");
  writePng(inPdf, j.folder() + "/pdf-note.png");
  const int w = std::max(1, noteOnPage.w / 2), h = std::max(1, noteOnPage.h / 2);
  const double same = drawingDifference(inWindow, inPdf, w, h);
  const double blank =
      drawingDifference(inWindow, blanked(inPdf, {PageArea{3, 3, noteOnPage.w - 6, noteOnPage.h - 6}}), w, h);
  std::cout << "the note: window against the PDF " << same << ", against it left blank " << blank << std::endl;
  // Measured: 0.005 against the PDF, 0.13 against it left blank (the words are a small part of the strip).
  EXPECT_LT(same, kSamePageThreshold);
  EXPECT_GT(blank, std::max(4 * same, 0.05)) << "the note's words are told from none";
  EXPECT_TRUE(j.applicationRunning());
  j.finish();
}

}  // namespace veltra::app::journeys
