// The colour and date-range pickers in a real window, driven by clicks and key presses.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/color_button.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/date_range_picker.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/module_pieces.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/split_view.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::core {
namespace picker_views_tests {

namespace ui = platform::ui;
namespace ut = platform::ui::testing;

// Also through a window's pop-overs, which are not among its plain children.
Gtk::Widget* findNamed(GtkWidget* root, const std::string& name) {
  if (gtk_widget_get_name(root) == name) return Glib::wrap(root);
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::string* name;
    Gtk::Widget* found;
  } search{&name, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = findNamed(child, *s->name);
      },
      &search);
  return search.found;
}

struct PickerViewsTest : ::testing::Test {
  static void SetUpTestSuite() {
    ut::initToolkit();
    installTheme(gdk_screen_get_default());
  }
  PickerViewsTest() {
    window.set_default_size(900, 700);
    window.add(host);
    window.show_all();
    ut::iterateUntil([&] { return host.get_allocated_width() >= 900; });
  }
  ~PickerViewsTest() override { window.hide(); }

  void show(Gtk::Widget& content) {
    host.add(content);
    host.show_all();
    ut::iterateUntil([&] { return content.get_mapped() && content.get_allocated_width() > 1; });
  }
  Gtk::Widget* named(const std::string& name) { return findNamed(GTK_WIDGET(window.gobj()), name); }
  // Waits until the named widget is on screen and clicks it.
  bool clickNamed(const std::string& name) {
    Gtk::Widget* w = nullptr;
    if (!ut::iterateUntil([&] { return (w = named(name)) && w->get_mapped() && w->get_allocated_width() > 1; })) {
      ADD_FAILURE() << "not on screen: " << name;
      return false;
    }
    ut::click(*w);
    run();
    return true;
  }
  void run() {
    ut::drain();
    loop.runUntilIdle();
    ut::drain();
  }

  platform::async::Loop loop;
  platform::async::Loop::Scope scope{loop};
  std::shared_ptr<const CoreLocalizations> texts = lookupCoreLocalizations(Locale("en"));
  Gtk::Window window;
  ui::OverlayHost host;
};

TEST_F(PickerViewsTest, TheColourPopupReturnsTheAppliedColourAndKeepsItAmongTheWindowsRecentColours) {
  Gtk::Button anchor("Colour");
  anchor.set_halign(Gtk::ALIGN_START);
  anchor.set_valign(Gtk::ALIGN_START);
  show(anchor);

  auto chosen = showColorPicker(anchor, texts, Color(0xFF2196F3u));
  ASSERT_TRUE(ut::iterateUntil([&] { return host.openPopups() == 1; }));
  EXPECT_EQ(named("recent_color_FFF44336"), nullptr);  // nothing applied yet in this window
  ASSERT_TRUE(clickNamed("color_swatch_FFF44336"));       // red
  ASSERT_TRUE(clickNamed("color_shade_FFD32F2F"));        // its darker shade
  ASSERT_TRUE(clickNamed("color_picker_apply"));
  ASSERT_TRUE(ut::iterateUntil([&] { return chosen.isCompleted(); }));
  EXPECT_EQ(chosen.result(), Color(0xFFD32F2Fu));
  EXPECT_EQ(windowRecentColors(anchor), std::vector<Color>{Color(0xFFD32F2Fu)});
  ASSERT_TRUE(ut::iterateUntil([&] { return host.openPopups() == 0; }));

  // The next pop-up of the window offers it; picking and cancelling returns nothing and records nothing.
  auto cancelled = showColorPicker(anchor, texts, Color(0xFF000000u), TapPosition{200, 100});
  ASSERT_TRUE(clickNamed("recent_color_FFD32F2F"));
  ASSERT_TRUE(clickNamed("color_page_wheel"));
  ASSERT_NE(named("color_picker_wheel"), nullptr);
  ASSERT_TRUE(clickNamed("color_picker_cancel"));
  ASSERT_TRUE(ut::iterateUntil([&] { return cancelled.isCompleted(); }));
  EXPECT_EQ(cancelled.result(), std::nullopt);
  EXPECT_EQ(windowRecentColors(anchor).size(), 1u);

  // Apply without touching the picker returns nothing.
  auto untouched = showColorPicker(anchor, texts, Color(0xFF000000u));
  ASSERT_TRUE(clickNamed("color_picker_apply"));
  ASSERT_TRUE(ut::iterateUntil([&] { return untouched.isCompleted(); }));
  EXPECT_EQ(untouched.result(), std::nullopt);
}

Gdk::Rectangle placeIn(Gtk::Widget& widget, Gtk::Widget& frame) {
  int x = 0, y = 0;
  widget.translate_coordinates(frame, 0, 0, x, y);
  return {x, y, widget.get_allocated_width(), widget.get_allocated_height()};
}

// How many of the views sit level with the first, that is on its row.
std::size_t firstRowLength(const std::vector<ColorSwatchView*>& views, Gtk::Widget& frame) {
  std::size_t n = 0;
  while (n < views.size() && placeIn(*views[n], frame).get_y() == placeIn(*views.front(), frame).get_y()) ++n;
  return n;
}

TEST_F(PickerViewsTest, TheInlinePickerWrapsToANarrowColumnAndKeepsItsRowsWhenWide) {
  const std::vector<Color> recent = {Color(0xFF112233u), Color(0xFF445566u), Color(0xFF778899u), Color(0xFFAABBCCu),
                                     Color(0xFFDDEEFFu)};
  struct Case {
    const char* name;
    std::optional<ColorPickerType> fixed;
    ColorPickerType tab;
    int width;  // 0: as wide as the picker asks
  };
  const Case cases[] = {
      {"every page, primary, narrow", std::nullopt, ColorPickerType::custom, 167},
      {"every page, wheel, narrow", std::nullopt, ColorPickerType::wheel, 167},
      {"accent only, narrow", ColorPickerType::accent, ColorPickerType::accent, 167},
      {"every page, primary, wide", std::nullopt, ColorPickerType::custom, 0},
      {"accent only, wide", ColorPickerType::accent, ColorPickerType::accent, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColorPickerInlineOptions o;
    o.color = Color(0xFF2196F3u);
    o.pickerType = c.fixed;
    o.recentColors = recent;
    o.enableOpacity = true;
    Gtk::Window frame;
    frame.set_default_size(c.width > 0 ? c.width : 900, 400);
    auto* picker = Gtk::manage(new ColorPickerInline(o, texts));
    if (c.width == 0) picker->set_halign(Gtk::ALIGN_START);
    frame.add(*picker);
    frame.show_all();
    picker->selectTab(c.tab);
    ASSERT_TRUE(ut::iterateUntil([&] { return picker->get_mapped() && picker->get_allocated_width() > 1; }));
    ut::iterateFrames(*picker, 3);
    const int width = picker->get_allocated_width();
    const auto& swatches = picker->swatchViews();
    const auto& shades = picker->shadeViews();
    ASSERT_EQ(picker->recentViews().size(), recent.size());
    ASSERT_FALSE(shades.empty());
    ASSERT_EQ(swatches.empty(), c.tab == ColorPickerType::wheel);

    if (c.width > 0) {
      EXPECT_EQ(width, c.width) << "the picker widened its column";
      ut::eachMapped(*picker, [&](Gtk::Widget& w) {
        Gdk::Rectangle r = placeIn(w, *picker);
        EXPECT_GE(r.get_x(), 0) << G_OBJECT_TYPE_NAME(w.gobj()) << " " << w.get_name();
        EXPECT_LE(r.get_x() + r.get_width(), width) << G_OBJECT_TYPE_NAME(w.gobj()) << " " << w.get_name();
      });
      if (!swatches.empty()) {
        const std::size_t perRow = firstRowLength(swatches, *picker);
        EXPECT_GE(perRow, 3u);
        EXPECT_LT(perRow, swatches.size());
      }
      EXPECT_LT(firstRowLength(shades, *picker), shades.size());
      EXPECT_LT(firstRowLength(picker->recentViews(), *picker), recent.size());
    } else {
      // With room, the rows read as they always did: seven swatches, every shade and every recent colour in one.
      int minimum = 0, natural = 0;
      picker->get_preferred_width(minimum, natural);
      EXPECT_EQ(width, natural);
      EXPECT_LT(minimum, 167);
      if (!swatches.empty()) EXPECT_EQ(firstRowLength(swatches, *picker), 7u);
      EXPECT_EQ(firstRowLength(shades, *picker), shades.size());
      EXPECT_EQ(firstRowLength(picker->recentViews(), *picker), recent.size());
      Gdk::Rectangle first = placeIn(*shades[0], *picker), second = placeIn(*shades[1], *picker);
      EXPECT_EQ(second.get_x() - first.get_x(), first.get_width() + 5) << "shades are five apart";
      ut::eachMapped(*picker, [&](Gtk::Widget& w) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&w)) EXPECT_FALSE(label->get_layout()->is_ellipsized()) << label->get_text();
      });
    }

    // The last of a row, of the swatches, of the shades and of the recent colours, still picks its colour.
    // A pick may lay the shades out anew, so each is found when its turn comes.
    std::vector<std::function<ColorSwatchView*()>> rowEnds;
    if (!swatches.empty()) rowEnds.push_back([&] { return swatches[firstRowLength(swatches, *picker) - 1]; });
    rowEnds.push_back([&] { return shades.back(); });
    rowEnds.push_back([&] { return picker->recentViews().back(); });
    for (const auto& rowEnd : rowEnds) {
      ColorSwatchView* view = rowEnd();
      const Color color = view->color();
      ut::click(*view);
      ut::drain();
      EXPECT_EQ(picker->selectedColor(), color) << colorHexText(color);
      ut::iterateFrames(*picker, 2);
    }
    frame.hide();
    ut::drain();
  }
}

TEST(ColorButtonIcon, AnAbsentOrAlmostClearColourLeavesTheIconItsOwnColour) {
  struct Case {
    std::optional<Color> color;
    std::optional<Color> shown;
  };
  for (const auto& c : {Case{std::nullopt, std::nullopt}, Case{Color(0x00FF0000u), std::nullopt},
                        Case{Color(0x0CFF0000u), std::nullopt}, Case{Color(0x0DFF0000u), Color(0x0DFF0000u)},
                        Case{Color(0xFF2196F3u), Color(0xFF2196F3u)}}) {
    EXPECT_EQ(colorButtonIconColor(c.color), c.shown) << (c.color ? colorHexText(*c.color) : "none");
  }
}

TEST_F(PickerViewsTest, AColourButtonReportsOnlyAPickedColourThatDiffersFromTheOwners) {
  std::vector<Color> reported;
  ColorButton button(Color(0xFFF44336u), [&](Color c) { reported.push_back(c); }, 0xE23A, "Fill color", texts);
  button.set_name("fill_button");
  button.set_halign(Gtk::ALIGN_START);
  button.set_valign(Gtk::ALIGN_START);
  button.set_margin_top(30);
  show(button);
  EXPECT_EQ(button.get_tooltip_text(), "Fill color");
  EXPECT_EQ(button.iconColor(), Color(0xFFF44336u));

  // Each press picks on the pop-up and ends with Apply, or with Cancel for none.
  struct Case {
    const char* swatch;  // none: cancelled
    std::size_t reports;
    Color shown;
  };
  const Case cases[] = {
      {"color_swatch_FFF44336", 0, Color(0xFFF44336u)},  // the owner's own colour
      {nullptr, 0, Color(0xFFF44336u)},
      {"color_swatch_FF2196F3", 1, Color(0xFF2196F3u)},
      {"color_swatch_FFF44336", 1, Color(0xFF2196F3u)},  // back to the owner's: not reported, the pick stays
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(clickNamed("fill_button"));
    ASSERT_TRUE(ut::iterateUntil([&] { return host.openPopups() == 1; })) << (c.swatch ? c.swatch : "cancel");
    if (c.swatch) {
      ASSERT_TRUE(clickNamed(c.swatch));
      ASSERT_TRUE(clickNamed("color_picker_apply"));
    } else {
      ASSERT_TRUE(clickNamed("color_picker_cancel"));
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return button.lastPress().isCompleted() && host.openPopups() == 0; }));
    EXPECT_EQ(reported.size(), c.reports) << (c.swatch ? c.swatch : "cancel");
    EXPECT_EQ(button.currentColor(), c.shown) << (c.swatch ? c.swatch : "cancel");
  }
  EXPECT_EQ(reported, std::vector<Color>{Color(0xFF2196F3u)});

  // The owner's colour wins only when it changes.
  button.setColor(Color(0xFFF44336u));
  EXPECT_EQ(button.currentColor(), Color(0xFF2196F3u)) << "the same owner colour again keeps the pick";
  button.setColor(Color(0x05000000u));
  EXPECT_EQ(button.currentColor(), Color(0x05000000u));
  EXPECT_EQ(button.iconColor(), std::nullopt);

  // Without a colour the press starts from the theme's on-surface-variant colour.
  button.setColor(std::nullopt);
  ASSERT_TRUE(clickNamed("fill_button"));
  EXPECT_EQ(button.currentColor(), mainTheme().colorScheme.onSurfaceVariantOrOnSurface());
  ASSERT_TRUE(clickNamed("color_picker_cancel"));
  ASSERT_TRUE(ut::iterateUntil([&] { return button.lastPress().isCompleted(); }));
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(PickerViewsTest, TheHexFieldTakesTypedDigitsSixOfThemAsAnOpaqueColour) {
  std::vector<Color> reported;
  CustomColorPicker picker("Background", Color(0xFF336699u), [&](Color c) { reported.push_back(c); }, texts);
  show(picker);
  {
    // The swatch sits 4 inside the box's 1-wide border, and the box 8 inside the picker.
    int x = -1, y = -1;
    ASSERT_TRUE(picker.swatch().translate_coordinates(picker, 0, 0, x, y));
    EXPECT_EQ(x, 8 + 1 + 4);
    EXPECT_EQ(picker.swatch().get_allocated_width(), 34);
  }
  EXPECT_EQ(picker.hexEntry().get_text(), "FF336699");
  EXPECT_EQ(picker.opacityLabel().get_text(), "100%");
  picker.hexEntry().grab_focus();
  ut::pressKey(window, GDK_KEY_a, GDK_CONTROL_MASK);
  ut::pressKey(window, GDK_KEY_BackSpace);
  for (guint key : {GDK_KEY_0, GDK_KEY_0, GDK_KEY_f, GDK_KEY_f, GDK_KEY_0, GDK_KEY_0}) ut::pressKey(window, key);
  run();
  EXPECT_EQ(picker.hexEntry().get_text(), "00FF00");
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), Color(0xFF00FF00u));
  EXPECT_EQ(picker.selectedColor(), Color(0xFF00FF00u));
  EXPECT_EQ(picker.opacityLabel().get_text(), "100%");
  // Two more digits make it ARGB: 00FF0080 is blue-green with no opacity.
  for (guint key : {GDK_KEY_8, GDK_KEY_0}) ut::pressKey(window, key);
  run();
  EXPECT_EQ(picker.selectedColor(), Color(0x00FF0080u));
  EXPECT_EQ(picker.opacityLabel().get_text(), "0%");
  // A ninth character is cut off and changes nothing.
  std::size_t before = reported.size();
  ut::pressKey(window, GDK_KEY_1);
  run();
  EXPECT_EQ(picker.hexEntry().get_text(), "00FF0080");
  EXPECT_EQ(reported.size(), before);
  // The owner's new colour replaces the text; the same colour again keeps it.
  picker.setColor(Color(0x80FF0000u));
  EXPECT_EQ(picker.hexEntry().get_text(), "80FF0000");
  EXPECT_EQ(picker.opacityLabel().get_text(), "50%");
}

TEST_F(PickerViewsTest, TheDatePickerReturnsTheTappedRangeInWeeksOfTheLocalesFirstWeekday) {
  std::vector<DateRange> reported;
  auto make = [&](const std::string& locale) {
    CalendarRangeDatePickerOptions o;
    o.firstDate = localMidnight(Date(2024, 1, 15));
    o.lastDate = localMidnight(Date(2024, 12, 31)) + std::chrono::hours(20);
    o.currentDate = localMidnight(Date(2024, 6, 12)) + std::chrono::hours(9);
    o.onChanged = [&](const DateRange& r) { reported.push_back(r); };
    o.locale = locale;
    return o;
  };
  Gtk::Box column(Gtk::ORIENTATION_HORIZONTAL, 24);
  CalendarRangeDatePicker us(make("en_US"));
  CalendarRangeDatePicker gb(make("en_GB"));
  column.pack_start(us, false, false);
  column.pack_start(gb, false, false);
  show(column);
  EXPECT_EQ(us.title(), "June 2024");
  EXPECT_EQ(us.weekdayHeader().front(), "S");
  EXPECT_EQ(gb.weekdayHeader().front(), "M");
  // June 2024 begins on a Saturday: the last column of a Sunday week, the sixth of a Monday week.
  auto column0f = [](CalendarRangeDatePicker& p) {
    RangeDayCell* firstDay = p.dayCells().front();
    return static_cast<int>(std::lround(7.0 * firstDay->get_allocation().get_x() / p.get_allocated_width()));
  };
  ASSERT_TRUE(ut::iterateUntil([&] { return us.dayCells().front()->get_allocated_width() > 1; }));
  EXPECT_EQ(column0f(us), 6);
  EXPECT_EQ(column0f(gb), 5);

  ut::click(*us.dayCells()[9]);  // the 10th
  run();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.back(), (DateRange{localMidnight(Date(2024, 6, 10)), std::nullopt}));
  ut::click(*us.dayCells()[13]);
  run();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported.back(), (DateRange{localMidnight(Date(2024, 6, 10)), localMidnight(Date(2024, 6, 14))}));
  EXPECT_TRUE(us.dayCells()[11]->state().isInRange);
  EXPECT_TRUE(us.dayCells()[13]->state().isRangeEnd);

  // Paging reports nothing and only moves the title; the range stays marked in July's grid too.
  ut::click(us.nextButton());
  run();
  EXPECT_EQ(us.title(), "July 2024");
  EXPECT_EQ(reported.size(), 2u);
  for (int i = 0; i < 6; ++i) {
    ut::click(us.previousButton());
    run();
  }
  EXPECT_EQ(us.title(), "January 2024");
  EXPECT_FALSE(us.previousButton().get_sensitive());  // the month of the first date
  // Days before the first date take no taps.
  ut::click(*us.dayCells()[2]);
  run();
  EXPECT_EQ(reported.size(), 2u);

  // The title switches to the years; a year brings the days back on that year.
  ut::click(us.titleButton());
  run();
  EXPECT_EQ(us.mode(), DatePickerMode::year);
  ASSERT_TRUE(clickNamed("date_picker_year:2024"));
  EXPECT_EQ(us.mode(), DatePickerMode::day);
  EXPECT_EQ(us.displayedMonth(), Date(2024, 1, 1));
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(PickerViewsTest, TheSplitterFollowsADragWithinItsLimitsAndTheChecklistAppliesItsToggles) {
  Gtk::Label left("Form"), right("Data views");
  VerticalSplitView split(left, right, 0.5, 0.2, 0.8);
  split.set_size_request(800, 200);
  split.set_halign(Gtk::ALIGN_START);
  split.set_valign(Gtk::ALIGN_START);
  show(split);
  ASSERT_TRUE(ut::iterateUntil([&] { return left.get_allocated_width() == 395; }));
  EXPECT_EQ(right.get_allocated_width(), 395);
  Gtk::Widget& handle = split.splitter();
  ut::hover(handle);
  run();
  EXPECT_TRUE(split.splitter().isHighlighted());
  // Dragged far right, the left area stops at 80 %; the drag keeps the splitter lit as it leaves it.
  ut::drag(handle, 5, 100, split, 790, 100);
  run();
  ASSERT_TRUE(ut::iterateUntil([&] { return left.get_allocated_width() == 635; }));
  EXPECT_DOUBLE_EQ(split.ratio(), 0.8);
  ut::drag(handle, 5, 100, split, 300, 100);
  run();
  ASSERT_TRUE(ut::iterateUntil([&] { return left.get_allocated_width() == 295; }));
  EXPECT_FALSE(split.isDragging());
  static_cast<Gtk::Container&>(host).remove(split);

  auto loaded = std::make_shared<LoadedLocalizations>();
  loaded->add<CoreLocalizations>(texts);
  const Tsid a(1), b(2), c(3);
  std::vector<std::pair<Tsid, bool>> toggles;
  std::optional<std::pair<std::vector<Tsid>, std::vector<Tsid>>> applied;
  ManageAssociatedItemsOptions o;
  o.items = {{a, "Attack", {}, {}}, {b, "Defence", {}, {}}, {c, "Équipe B", {}, {}}};
  o.initialSelectedIds = {a, b};
  o.changedIds = {b, c};
  o.associateTitle = "Associate tag";
  o.onItemToggled = [&](const ManageAssociatedItemAdapterModel& item, bool on) { toggles.emplace_back(item.id, on); };
  o.onApply = [&](const std::vector<Tsid>& initial, const std::vector<Tsid>& current) { applied.emplace(initial, current); };
  o.applyLabel = "Apply";
  ManageAssociatedItemsWidget manager(o, loaded);
  manager.set_size_request(400, -1);
  show(manager);
  EXPECT_EQ(manager.currentSelectedItemsIds(), (std::vector<Tsid>{a, c}));
  ASSERT_NE(manager.lineOf(b), nullptr);
  EXPECT_FALSE(manager.lineOf(b)->selected());
  auto line = [](Tsid id) { return "associated_item_" + id.toString(); };
  ASSERT_TRUE(clickNamed(line(b)));  // b on again
  ASSERT_TRUE(clickNamed(line(c)));  // c off again: back to the initial set
  EXPECT_EQ(toggles, (std::vector<std::pair<Tsid, bool>>{{b, true}, {c, false}}));
  ASSERT_NE(manager.applyButton(), nullptr);
  EXPECT_FALSE(manager.applyButton()->get_sensitive());
  ASSERT_TRUE(clickNamed(line(a)));
  ASSERT_TRUE(manager.applyButton()->get_sensitive());
  // The confirm row ends 12 before the view's right edge, with 8 above and below the button.
  run();
  ut::iterateFrames(window, 3);
  {
    Gtk::Widget& apply = *manager.applyButton();
    int x = 0, y = 0;
    ASSERT_TRUE(apply.translate_coordinates(manager, 0, 0, x, y));
    EXPECT_EQ(x + apply.get_allocated_width(), manager.get_allocated_width() - 12);
    EXPECT_EQ(apply.get_margin_top(), 8);
    EXPECT_EQ(apply.get_margin_bottom(), 8);
  }
  ASSERT_TRUE(clickNamed("associated_items_apply"));
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->first, (std::vector<Tsid>{a, b}));
  EXPECT_EQ(applied->second, (std::vector<Tsid>{b}));
  // Typing folds accents; a text no item has offers the create line.
  manager.searchField().entry().grab_focus();
  for (guint key : {GDK_KEY_e, GDK_KEY_q, GDK_KEY_u}) ut::pressKey(window, key);
  run();
  EXPECT_NE(manager.lineOf(c), nullptr);
  EXPECT_EQ(manager.lineOf(a), nullptr);
  EXPECT_NE(manager.createLine(), nullptr);
}

// A frame of 20 x 10 pixels: red x * 10, green y * 20, blue 90, alpha 255 - x.
struct GradientSource : EyedropperFrameSource {
  int captures = 0;
  platform::async::Future<EyedropperFramePtr> capture(EyedropperCaptureContext) override {
    ++captures;
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 20), 90,
                                   static_cast<std::uint8_t>(255 - x)});
      }
    }
    return platform::async::Future<EyedropperFramePtr>::value(std::make_shared<EyedropperFrame>(20, 10, bytes));
  }
};

TEST_F(PickerViewsTest, TheEyedropperPicksTheAveragedColourUnderAClickAndGivesTheFocusBack) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::Button start("Eyedropper");
  Gtk::DrawingArea picture;
  picture.set_size_request(200, 100);
  auto controller = std::make_shared<EyedropperController>();
  auto source = std::make_shared<GradientSource>();
  std::vector<Color> picked;
  EyedropperRegion region(controller, picture, [&](Color c) { picked.push_back(c); }, source);
  region.set_halign(Gtk::ALIGN_START);
  column.pack_start(start, false, false);
  column.pack_start(region, false, false);
  show(column);
  ut::activate(window);
  start.grab_focus();
  EXPECT_FALSE(region.overlayArea().get_visible());
  EXPECT_EQ(source->captures, 0);  // nothing is captured while sampling is off

  controller->activate();
  Gtk::Widget& area = region.overlayArea();
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return area.get_mapped() && !region.sampler().isLoading() && window.get_focus() == &area;
  }));
  EXPECT_EQ(source->captures, 1);
  ut::hover(area, 105, 55);
  run();
  ASSERT_TRUE(region.loupe().get_visible());
  EyedropperFrame frame = *source->capture({}).result();
  Color expected = frame.averageAround(10, 5);
  EXPECT_EQ(region.loupe().hexLabel().get_text(), eyedropperHex(expected));
  ut::click(area, 105, 55);
  run();
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0], expected);
  EXPECT_LT(picked[0].alpha(), 255);  // the block's alpha is averaged too
  EXPECT_FALSE(controller->isActive());
  ASSERT_TRUE(ut::iterateUntil([&] { return !area.get_visible(); }));
  EXPECT_EQ(window.get_focus(), &start);

  // Escape ends the next sampling without a colour.
  controller->activate();
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return window.get_focus() == &area;
  }));
  ut::pressKey(window, GDK_KEY_Escape);
  run();
  EXPECT_FALSE(controller->isActive());
  EXPECT_EQ(picked.size(), 1u);
  EXPECT_EQ(window.get_focus(), &start);
}

TEST_F(PickerViewsTest, TheDossierSearchTakesNoPointerWhileLoadingAndTheEditorHeaderTurnsCompact) {
  auto loaded = std::make_shared<LoadedLocalizations>();
  loaded->add<CoreLocalizations>(texts);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 16);
  auto search = std::make_shared<TextController>();
  DossierHeader dossier(search, loaded, Gtk::manage(new Gtk::Button("New divider")), false);
  Gtk::Button elsewhere("Elsewhere");
  std::vector<bool> compactChanges;
  int settings = 0;
  NavigationBarViewHeader editor(true, Gtk::manage(new SearchBarWidget(std::make_shared<TextController>(), *loaded)),
                                 {Gtk::manage(new Gtk::Button("Discard"))},
                                 [&](bool compact) { compactChanges.push_back(compact); }, [&] { ++settings; }, *texts);
  column.pack_start(dossier, false, false);
  column.pack_start(elsewhere, false, false);
  column.pack_start(editor, false, false);
  show(column);
  ut::activate(window);
  elsewhere.grab_focus();
  Gtk::Entry& field = dossier.searchBar().entry();
  ASSERT_NE(named("dossier_search_field"), nullptr);
  ut::click(field);
  run();
  EXPECT_FALSE(field.has_focus());
  dossier.setLoaded(true);
  ut::click(field);
  run();
  EXPECT_TRUE(field.has_focus());
  // The window is 900 wide: the editor's actions are told to be compact once.
  ASSERT_TRUE(ut::iterateUntil([&] {
    run();
    return !compactChanges.empty();
  }));
  EXPECT_EQ(compactChanges, std::vector<bool>{true});
  ASSERT_TRUE(clickNamed("navigation_bar_settings"));
  EXPECT_EQ(settings, 1);
}

// Leaving the name field confirms once the focus has settled (an idle later); a field that goes away before that
// idle confirms nothing and is never touched again.
TEST_F(PickerViewsTest, TheEditableNameConfirmsWhenLeftButNotAfterItWentAway) {
  std::vector<std::optional<std::string>> done;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::Entry other;
  auto name = std::make_unique<EditableNameWidget>(
      EditableNameOptions{"Press", [&](std::optional<std::string> n) { done.push_back(n); }, nullptr});
  column.pack_start(*name, false, false);
  column.pack_start(other, false, false);
  show(column);
  ut::activate(window);
  auto focus = [&](Gtk::Widget& w) {
    w.grab_focus();
    ASSERT_TRUE(ut::iterateUntil([&] { return w.has_focus(); }));
  };
  focus(name->entry());
  name->entry().set_text("Press high");
  focus(other);
  run();
  ASSERT_EQ(done.size(), 1u) << "left for another field: confirmed";
  EXPECT_EQ(done[0], std::optional<std::string>("Press high"));

  // A second one left, then gone at once: its check waits for an idle it must not see.
  name = std::make_unique<EditableNameWidget>(
      EditableNameOptions{"Shot", [&](std::optional<std::string> n) { done.push_back(n); }, nullptr});
  column.pack_start(*name, false, false);
  name->show_all();
  focus(name->entry());
  // The focus moves at once; the toolkit has not turned since.
  other.grab_focus();
  ASSERT_TRUE(other.has_focus());
  name.reset();
  run();
  EXPECT_EQ(done.size(), 1u);
}

TEST_F(PickerViewsTest, TheEditableNameIsAsWideAsItIsGivenUpToItsGreatestWidth) {
  struct Case {
    int offered;  // the width of the space it is placed in; -1: straight in the row, asking for its own
    double maxWidth;
    int expected;
  };
  const std::vector<Case> cases{{700, 400, 400}, {700, 150, 150}, {250, 400, 250}, {330, 400, 330}, {-1, 400, 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.offered) + " offered, at most " + std::to_string(static_cast<int>(c.maxWidth)));
    // What the window leaves beside a filler that takes the rest of its 900.
    Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 0), space(Gtk::ORIENTATION_HORIZONTAL, 0), filler;
    EditableNameOptions options{"Match 1", nullptr, nullptr};
    options.maxWidth = c.maxWidth;
    EditableNameWidget name(std::move(options));
    if (c.offered > 0) {
      space.set_size_request(c.offered, -1);
      filler.set_size_request(900 - c.offered, -1);
      row.pack_start(space, false, false);
      space.pack_start(name, true, true);
    } else {
      row.pack_start(name, false, false);
    }
    row.pack_start(filler, true, true);
    show(row);
    ASSERT_TRUE(ut::iterateFrames(row, 2));
    if (c.offered > 0) EXPECT_EQ(space.get_allocated_width(), c.offered);
    // The field takes the row beside its two buttons.
    const int buttons = name.confirmButton().get_allocated_width() + name.cancelButton().get_allocated_width();
    EXPECT_EQ(name.entry().get_allocated_width() + buttons, c.expected);
    if (c.offered == 700 && c.maxWidth == 400) ASSERT_TRUE(ut::snapshot(row, (std::filesystem::path(::testing::TempDir()) / "editable_name_400.png").string()));
    host.remove();
  }
  // A message wider than the field shows whole below it, and the field keeps its width.
  Gtk::Box row(Gtk::ORIENTATION_HORIZONTAL, 0);
  EditableNameOptions options{"Total", nullptr, [](const std::string&) {
                                return std::optional<std::string>("An element with this name already exists.");
                              }};
  options.maxWidth = 150;
  EditableNameWidget name(std::move(options));
  row.pack_start(name, false, false);
  show(row);
  name.confirm();
  ASSERT_TRUE(ut::iterateFrames(row, 2));
  EXPECT_EQ(name.errorText(), "An element with this name already exists.");
  const int buttons = name.confirmButton().get_allocated_width() + name.cancelButton().get_allocated_width();
  EXPECT_EQ(name.entry().get_allocated_width() + buttons, 150);
  EXPECT_GT(name.get_allocated_width(), 150) << "the message is not cut to the field";
  host.remove();
}

TEST_F(PickerViewsTest, ExpandableActionsSitEachInAProbeNamedByItsIndexOnTheLineAndBehindTheButton) {
  const std::vector<std::string> actions{"Open", "Share the whole divider", "Move", "Rename the divider"};
  std::vector<Gtk::Label*> made;
  ExpandableActionsWidget<std::string> row(actions, [&](const std::string& text, int index) -> Gtk::Widget* {
    auto* label = Gtk::manage(new Gtk::Label(text));
    label->set_name("action:" + std::to_string(index));
    label->set_size_request(150, 32);
    made.push_back(label);
    return label;
  });
  Gtk::Box line(Gtk::ORIENTATION_HORIZONTAL, 0), space(Gtk::ORIENTATION_VERTICAL, 0), filler;
  space.set_size_request(400, -1);
  filler.set_size_request(500, -1);
  space.pack_start(row, false, false);
  line.pack_start(space, false, false);
  line.pack_start(filler, true, true);
  show(line);
  ASSERT_TRUE(ut::iterateUntil([&] { return row.keptCount() < actions.size(); }));
  ut::iterateFrames(space, 2);
  EXPECT_EQ(row.keptCount(), 2u) << "150 + 8 + 150 + 8 + the button fit in 400, a third does not";
  row.setExpanded(true);
  ut::iterateFrames(space, 2);
  ASSERT_EQ(made.size(), actions.size());
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(actions[i]);
    Gtk::Widget* probe = made[i]->get_parent();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->get_name(), "item_" + std::to_string(i));
    EXPECT_TRUE(made[i]->get_mapped()) << "on the line or in the open block";
  }
  ASSERT_TRUE(ut::snapshot(space, (std::filesystem::path(::testing::TempDir()) / "expandable_actions_open.png").string()));
}

}  // namespace picker_views_tests
}  // namespace veltra::core
