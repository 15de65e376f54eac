// Lists and filter chips in a real window, driven by clicks and drags through the toolkit's dispatch.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/core/shared/widgets/value_filters.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/text.h"
#include "window_fixture.h"

namespace veltra::core {
namespace {

namespace ut = platform::ui::testing;

struct CollectionWidgetsTest : testing::WindowFixture {
  void show(Gtk::Widget& content) {
    content.set_halign(Gtk::ALIGN_START);
    content.set_valign(Gtk::ALIGN_START);
    WindowFixture::show(content);
  }
  static std::string chipText(FilterChip& chip) { return chip.look().text + chip.look().more; }
  // Until the widget has been laid out and drawn where it now is.
  static bool settled(Gtk::Widget* w) {
    if (!w) return false;
    ut::iterateUntil([w] { return w->get_mapped() && w->get_allocated_width() > 1; });
    ut::iterateUntil([] { return false; }, 50);
    return w->get_mapped();
  }

};

TEST_F(CollectionWidgetsTest, ASelectableListReportsClicksOnRowsAndOnItsSelectAllBox) {
  std::vector<std::pair<std::string, bool>> reports;
  std::vector<std::string> chosen{"b"};
  SelectableList<std::string> list({"Name", "Date"}, {"a", "b", "c"}, chosen, {nullptr, nullptr, nullptr},
                                   {{"Alpha", "1"}, {"Beta", "2"}, {"Gamma", "3"}}, true,
                                   [&](const std::string& item, bool selected) {
                                     reports.emplace_back(item, selected);
                                     // The owner passes its new choice back at once, as a screen rebuilding would.
                                     if (selected) {
                                       chosen.push_back(item);
                                     } else {
                                       std::erase(chosen, item);
                                     }
                                     list.update({"Name", "Date"}, {"a", "b", "c"}, chosen, {nullptr, nullptr, nullptr},
                                                 {{"Alpha", "1"}, {"Beta", "2"}, {"Gamma", "3"}}, true);
                                   });
  list.set_size_request(500, -1);
  show(list);
  ASSERT_NE(list.checkbox(0), nullptr);
  EXPECT_TRUE(list.checkbox(2)->get_active());
  EXPECT_FALSE(list.checkbox(0)->get_active());

  // A click on the row's text toggles the row.
  ut::click(*list.entryRow(1), 200);
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"a", true}}));
  // The head box ticks every row, each reported once.
  reports.clear();
  ut::click(*list.checkbox(0));
  EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"a", true}, {"b", true}, {"c", true}}));
  ASSERT_TRUE(ut::iterateUntil([&] { return list.checkbox(0) && list.checkbox(0)->get_active(); }));
  for (int e = 1; e <= 3; ++e) EXPECT_TRUE(list.checkbox(e)->get_active()) << e;
}

TEST_F(CollectionWidgetsTest, InSingleSelectionTheListOffersNoSelectAllAndClearsTheOtherRowFirst) {
  std::vector<std::pair<int, bool>> reports;
  SelectableList<int> list({"Name"}, {10, 20}, {10}, {}, {{"Ten"}, {"Twenty"}}, true,
                           [&](const int& item, bool selected) { reports.emplace_back(item, selected); },
                           SelectionMode::single);
  list.set_size_request(400, -1);
  show(list);
  EXPECT_EQ(list.checkbox(0), nullptr);
  ut::click(*list.checkbox(2));
  EXPECT_EQ(reports, (std::vector<std::pair<int, bool>>{{10, false}, {20, true}}));
  EXPECT_FALSE(list.checkbox(1)->get_active());
  EXPECT_TRUE(list.checkbox(2)->get_active());
}

TEST_F(CollectionWidgetsTest, DraggingAnItemReordersTheCachedListAndReportsTheMove) {
  auto items = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"A", "B", "C", "D"});
  std::vector<std::pair<int, int>> moves;
  int clicks = 0;
  CachedReorderableListView<std::string> view(
      items,
      [&](const std::string* item, int) -> Gtk::Widget* {
        auto* button = Gtk::manage(new Gtk::Button(item ? *item : "?"));
        button->set_size_request(200, 40);
        button->signal_clicked().connect([&] { ++clicks; });
        return button;
      },
      [&](int from, int to) { moves.emplace_back(from, to); });
  show(view);
  ASSERT_EQ(view.count(), 4);

  // A plain click still reaches the item's own button.
  ut::click(*view.entry(1));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(moves.empty());

  // The first item dropped below the last one goes to the end.
  ut::drag(*view.entry(0), 100, 20, *view.entry(3), 100, 35);
  ASSERT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 3}}));
  EXPECT_EQ(view.cachedList(), (std::vector<std::string>{"B", "C", "D", "A"}));
  EXPECT_EQ(clicks, 1);
  auto* first = dynamic_cast<Gtk::Button*>(dynamic_cast<Gtk::Box*>(view.entry(0))->get_children().front());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->get_label(), "B");

  // Dropped where it was: reported, nothing moves.
  ASSERT_TRUE(settled(view.entry(2)));
  ut::drag(*view.entry(2), 100, 10, *view.entry(2), 100, 30);
  EXPECT_EQ(moves.back(), (std::pair<int, int>{2, 2}));
  EXPECT_EQ(view.cachedList(), (std::vector<std::string>{"B", "C", "D", "A"}));

  // The same list object again keeps the cached order; another one replaces it.
  items->push_back("E");
  view.setItems(items);
  EXPECT_EQ(view.cachedList().size(), 4u);
  view.setItems(std::make_shared<std::vector<std::string>>(std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(view.cachedList(), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(view.count(), 2);
}

// Entries whose 24-pixel red strip on the left is the only handle; the rest is a button.
TEST_F(CollectionWidgetsTest, AListWithHandlesDragsOnlyFromThemUnderAPictureOfTheEntry) {
  auto items = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"A", "B", "C"});
  std::vector<std::pair<int, int>> moves;
  int clicks = 0;
  bool locked = false;
  CachedReorderableListView<std::string> view(
      items,
      [&](const std::string* item, int) -> Gtk::Widget* {
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
        auto* handle = Gtk::manage(new Gtk::DrawingArea());
        handle->set_size_request(24, 40);
        handle->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
          cr->set_source_rgb(1, 0, 0);
          cr->paint();
          return true;
        });
        auto* button = Gtk::manage(new Gtk::Button(item ? *item : "?"));
        button->set_size_request(176, 40);
        button->signal_clicked().connect([&] { ++clicks; });
        row->pack_start(*handle, false, false);
        row->pack_start(*button, true, true);
        return row;
      },
      [&](int from, int to) { moves.emplace_back(from, to); });
  view.setDragStartTest([&](int, Gtk::Widget&, double x, double) { return !locked && x < 24; });
  show(view);
  ASSERT_TRUE(settled(view.entry(2)));

  // Pulled by the button: nothing moves, and the button still takes a click.
  ut::drag(*view.entry(0), 100, 20, *view.entry(2), 100, 35);
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(view.cachedList(), (std::vector<std::string>{"A", "B", "C"}));
  ut::click(*view.entry(1), 100, 20);
  EXPECT_EQ(clicks, 1);

  // Pulled by the handle, the entry travels as its own picture; let go where it started, it stays.
  {
    int lastX = 0, lastY = 0;
    ASSERT_TRUE(view.entry(2)->translate_coordinates(view, 0, 0, lastX, lastY));
    const int bottom = lastY + view.entry(2)->get_allocated_height() - 2;
    ut::PointerGesture gesture(view, 10, 20);
    gesture.moveTo(10, 60);
    gesture.moveTo(10, bottom - 8);
    ASSERT_EQ(view.dragging(), 0);
    const auto& image = view.dragImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_width(), view.entry(0)->get_allocated_width());
    EXPECT_EQ(image->get_height(), view.entry(0)->get_allocated_height());
    // The picture is taken from the entry: red where its handle is, not red over the button.
    const unsigned char* px = image->get_data();
    const int stride = image->get_stride();
    auto redAt = [&](int x, int y) {
      const unsigned char* p = px + y * stride + x * 4;  // BGRA
      return p[2] > 200 && p[1] < 60 && p[0] < 60;
    };
    EXPECT_TRUE(redAt(5, 20));
    EXPECT_FALSE(redAt(100, 20));
    // It follows the pointer, held where it was grabbed.
    EXPECT_EQ(view.dragImageOrigin(), (std::pair<double, double>{0, bottom - 8 - 20}));
    gesture.moveTo(10, 20);
    gesture.release();
  }
  EXPECT_FALSE(view.dragImage());
  EXPECT_EQ(view.cachedList(), (std::vector<std::string>{"A", "B", "C"}));
  // Dropped below the last one, it goes to the end.
  moves.clear();
  ASSERT_TRUE(settled(view.entry(2)));
  ut::drag(*view.entry(0), 10, 20, *view.entry(2), 10, 35);
  ASSERT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(view.cachedList(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_FALSE(view.dragImage());

  // Locked: the handle starts nothing either.
  locked = true;
  ASSERT_TRUE(settled(view.entry(2)));
  ut::drag(*view.entry(0), 10, 20, *view.entry(2), 10, 35);
  EXPECT_EQ(moves.size(), 1u);
  EXPECT_EQ(view.cachedList(), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_F(CollectionWidgetsTest, AOneValueFilterReportsTheChosenValueEvenWhenTwoShareAText) {
  std::vector<std::optional<std::string>> reports;
  // Two clubs of the same name: the second one is chosen and reported, not the first.
  OneValueFilter<std::string> filter("Club", {"fc-1", "fc-2", "sc"}, {"Futebol Clube", "Futebol Clube", "Sporting"},
                                     std::nullopt, true, [&](std::optional<std::string> v) { reports.push_back(v); });
  show(filter);
  EXPECT_EQ(chipText(filter), "Club");
  EXPECT_TRUE(filter.look().showArrow);
  EXPECT_FALSE(filter.removeButton().get_visible());

  ut::click(filter.body());
  ASSERT_TRUE(ut::iterateUntil([&] { return filter.menuOpen() && filter.menuEntry(1); }));
  ASSERT_TRUE(settled(filter.menuEntry(1)));
  ut::click(*filter.menuEntry(1));
  ASSERT_EQ(reports, (std::vector<std::optional<std::string>>{std::string("fc-2")}));
  EXPECT_EQ(filter.selectedValue(), std::optional<std::string>("fc-2"));
  EXPECT_EQ(chipText(filter), "Futebol Clube");
  EXPECT_TRUE(filter.look().selected);
  EXPECT_FALSE(filter.look().showArrow);
  ASSERT_TRUE(ut::iterateUntil([&] { return !filter.menuOpen(); }));

  // The remove button shows the label again and reports no value.
  ASSERT_TRUE(ut::iterateUntil([&] { return filter.removeButton().get_mapped(); }));
  EXPECT_TRUE(filter.removeButton().get_child()->get_mapped()) << "the remove button shows its cross";
  ut::click(filter.removeButton());
  EXPECT_EQ(reports.back(), std::nullopt);
  EXPECT_EQ(chipText(filter), "Club");

  // The screen passing the same choice again keeps the filter's own; a different one replaces it.
  filter.setSelectedValue(std::nullopt);
  EXPECT_EQ(chipText(filter), "Club");
  filter.setSelectedValue(std::string("sc"));
  EXPECT_EQ(chipText(filter), "Sporting");
}

TEST_F(CollectionWidgetsTest, ASeveralValuesFilterSearchesTicksAndClears) {
  std::vector<std::vector<int>> reports;
  MoreThanOneValueFilterView::Options options;
  options.showSearch = true;
  options.showCheckmark = true;
  options.alwaysShowArrow = true;
  MoreThanOneValueFilter<int> filter("Tags", {1, 2, 3}, {"Ação ofensiva", "Defesa", "Transição rápida pelo corredor central"}, {},
                                     [&](const std::vector<int>& v) { reports.push_back(v); }, options, texts);
  show(filter);
  ut::click(filter.body());
  ASSERT_TRUE(ut::iterateUntil([&] { return filter.menuOpen() && filter.searchField() && filter.searchField()->get_mapped(); }));

  // Other case, no accents: still found; the others are hidden.
  filter.searchField()->entry().set_text("ACAO");
  ASSERT_TRUE(ut::iterateUntil([&] { return filter.menuCheckbox(1) == nullptr; }));
  ASSERT_NE(filter.menuCheckbox(0), nullptr);
  ASSERT_TRUE(settled(filter.menuCheckbox(0)));
  // The check box leaves the menu open.
  ut::click(*filter.menuCheckbox(0));
  EXPECT_EQ(reports.back(), (std::vector<int>{1}));
  EXPECT_TRUE(filter.menuOpen());
  filter.searchField()->entry().set_text("");
  ASSERT_TRUE(ut::iterateUntil([&] { return filter.menuCheckbox(2) != nullptr; }));
  ASSERT_TRUE(settled(filter.menuCheckbox(2)));
  ASSERT_TRUE(filter.menuOpen());
  ut::click(*filter.menuCheckbox(2));
  EXPECT_EQ(reports.back(), (std::vector<int>{1, 3}));
  EXPECT_EQ(chipText(filter), "Ação ofensiva, +1");
  EXPECT_TRUE(filter.look().showArrow);

  // The entry itself ticks and closes the menu; reopening shows every entry with its tick.
  ASSERT_TRUE(settled(filter.menuEntry(1)));
  ut::click(*filter.menuEntry(1));
  EXPECT_EQ(reports.back(), (std::vector<int>{1, 3, 2}));
  ASSERT_TRUE(ut::iterateUntil([&] { return !filter.menuOpen(); }));
  EXPECT_EQ(filter.searchText(), std::nullopt);
  ut::click(filter.body());
  ASSERT_TRUE(ut::iterateUntil([&] { return filter.menuOpen() && filter.menuCheckbox(2) != nullptr; }));
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(filter.menuCheckbox(p)->get_active()) << p;
  // Each text is given 150: a longer one is cut and followed by the information icon, a short one starts at the
  // entry's start.
  auto textOf = [&](int p) -> OverflowTextTooltip* {
    OverflowTextTooltip* found = nullptr;
    ut::eachMapped(*filter.menuEntry(p), [&](Gtk::Widget& w) {
      if (!found) found = dynamic_cast<OverflowTextTooltip*>(&w);
    });
    return found;
  };
  ASSERT_TRUE(ut::iterateUntil([&] { return textOf(2) && textOf(2)->isOverflowing(); }));
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    OverflowTextTooltip* text = textOf(p);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->get_allocated_width(), MoreThanOneValueFilterView::kEntryTextWidth);
    EXPECT_EQ(text->isOverflowing(), p == 2);
  }
  // Drawn in the large body style its cut is measured in, its letter spacing included.
  const TextStyle& body = mainTheme().textTheme.bodyLarge;
  int drawnWidth = 0, drawnHeight = 0;
  textOf(0)->label().get_layout()->get_pixel_size(drawnWidth, drawnHeight);
  EXPECT_NEAR(drawnWidth,
              platform::ui::measureText("Ação ofensiva", {body.fontFamily, body.fontSize, body.fontWeight, body.letterSpacing})
                  .width,
              1.5);
  int textX = 0, y = 0;
  ASSERT_TRUE(textOf(1)->translate_coordinates(*filter.menuEntry(1), 0, 0, textX, y));
  EXPECT_LT(textX, 24) << "the short text lies at the entry's start, not in its middle";
  filter.closeMenu();
  ASSERT_TRUE(ut::iterateUntil([&] { return !filter.menuOpen(); }));

  ASSERT_TRUE(filter.removeButton().get_mapped());
  EXPECT_TRUE(filter.removeButton().get_child()->get_mapped()) << "the remove button shows its cross";
  ut::click(filter.removeButton());
  EXPECT_EQ(reports.back(), (std::vector<int>{}));
  EXPECT_EQ(chipText(filter), "Tags");
}

TEST_F(CollectionWidgetsTest, SmallViewsKeepTheirShapesAndReportTaps) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  auto* badge = CircularBadge::count(1234);
  column.pack_start(*badge, false, false);
  int taps = 0;
  auto* option = Gtk::manage(new OneOption<std::string>(240, [&] { ++taps; }, "single", "list", "Single entry"));
  column.pack_start(*option, false, false);
  auto* card = Gtk::manage(new SelectableItemBuilder("Set pieces", std::nullopt, false, nullptr));
  column.pack_start(*card, false, false);
  bool enabled = true;
  auto* download = Gtk::manage(new Gtk::Button("Download"));
  HorizontalContextMenuController controller;
  auto* menu = Gtk::manage(new HorizontalContextMenu(
      Gtk::manage(new Gtk::Label("Asset not on this device")),
      [&] { return std::vector<Gtk::Widget*>{download}; }, {220, 44}, 9, enabled, &controller));
  column.pack_start(*menu, false, false);
  auto* disabled = Gtk::manage(new HorizontalContextMenu(Gtk::manage(new Gtk::Label("Element")), [] {
    return std::vector<Gtk::Widget*>{Gtk::manage(new Gtk::Label("never"))};
  }, {100, 44}, 8, false));
  column.pack_start(*disabled, false, false);
  show(column);

  // The badge holds all four digits and stays round.
  EXPECT_EQ(badge->get_text(), "1234");
  EXPECT_GT(badge->get_allocated_width(), 32);
  EXPECT_EQ(badge->get_allocated_width(), badge->get_allocated_height());
  // The radio of an option that is not the group's still reports the tap, and keeps its mark off.
  EXPECT_FALSE(option->radio().get_active());
  ut::click(option->radio());
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(option->radio().get_active());
  ut::click(*option, 200, 120);
  EXPECT_EQ(taps, 2);
  option->setGroupValue("single");
  EXPECT_TRUE(option->radio().get_active());
  EXPECT_EQ(card->dateLabel(), nullptr);
  ASSERT_NE(card->checkMark(), nullptr);
  EXPECT_FALSE(card->checkMark()->get_visible()) << "an item not selected shows no mark";
  // Chosen later, the mark shows; left again, it goes; a tap runs what the list set, and only then.
  EXPECT_FALSE(card->tap());
  card->setSelected(true);
  EXPECT_TRUE(card->checkMark()->get_visible());
  EXPECT_TRUE(card->get_style_context()->has_class("selected"));
  card->setSelected(false);
  EXPECT_FALSE(card->checkMark()->get_visible());
  EXPECT_FALSE(card->get_style_context()->has_class("selected"));
  int cardTaps = 0;
  card->setOnTap([&] { ++cardTaps; });
  EXPECT_TRUE(card->tap());
  EXPECT_EQ(cardTaps, 1);

  // A click offers the items in the menu; a disabled menu never opens.
  ut::click(*menu);
  ASSERT_TRUE(ut::iterateUntil([&] { return controller.isShowing() && download->get_mapped(); }));
  controller.hide();
  ASSERT_TRUE(ut::iterateUntil([&] { return !controller.isShowing(); }));
  ut::click(*disabled);
  EXPECT_FALSE(disabled->isShowing());
}

}  // namespace
}  // namespace veltra::core
