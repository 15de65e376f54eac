// The shared components in a real window, driven by key presses and clicks through the toolkit's dispatch.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/popover.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/spinner.h>
#include <gtkmm/textview.h>
#include <atkmm/object.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <array>
#include <filesystem>
#include <utility>
#include <mutex>
#include <string>
#include <vector>

#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/text.h"
#include "window_fixture.h"

namespace veltra::core {
namespace {

namespace ui = platform::ui;
namespace ut = platform::ui::testing;

std::vector<Gtk::Window*> openDialogs() {
  std::vector<Gtk::Window*> out;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (dynamic_cast<Gtk::Dialog*>(w) && w->get_visible()) out.push_back(w);
  }
  return out;
}

struct SharedWidgetsTest : testing::WindowFixture {
  bool focused(Gtk::Widget* w) { return window.get_focus() == w; }
};

TEST_F(SharedWidgetsTest, AShortcutFiresOnlyInTheFocusedScopeAndUnhandledIntentsReachSubscribers) {
  auto broker = makeEventBroker();
  auto service = std::make_shared<KeyboardShortcutsService>(broker);
  KeyboardShortcutsProvider provider(service, texts);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  int inA = 0, inB = 0;
  auto create = activator<UniversalCreateActivator>();
  KeyboardShortcutsScope a({{create, intent<CreateIntent>()}}, {{typeid(CreateIntent), [&] { ++inA; }}});
  KeyboardShortcutsScope b({{create, intent<CreateIntent>()}}, {{typeid(CreateIntent), [&] { ++inB; }}});
  Gtk::Button inScopeA("A"), inScopeB("B"), outside("Outside");
  Gtk::Entry field;
  a.add(inScopeA);
  b.add(inScopeB);
  column.pack_start(a, false, false);
  column.pack_start(b, false, false);
  column.pack_start(outside, false, false);
  column.pack_start(field, false, false);
  provider.add(column);
  show(provider);

  std::vector<std::type_index> received;
  KeyboardEventSubscriber subscriber("Core", "TestScreen");
  subscriber.listenToKeyboardEvents(broker, column, [&](std::type_index t) { received.push_back(t); });
  KeyboardEventSubscriber second("Core", "TestScreen");
  EXPECT_NE(second.subscriberName(), subscriber.subscriberName());
  second.listenToKeyboardEvents(broker, column, [](std::type_index) {});

  inScopeA.grab_focus();
  ASSERT_TRUE(ut::iterateUntil([&] { return a.isRegistered(); }));
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  run();
  EXPECT_EQ(inA, 1);
  EXPECT_EQ(inB, 0);

  inScopeB.grab_focus();
  ASSERT_TRUE(ut::iterateUntil([&] { return b.isRegistered() && !a.isRegistered(); }));
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  run();
  EXPECT_EQ(inA, 1);
  EXPECT_EQ(inB, 1);
  EXPECT_EQ(received, (std::vector<std::type_index>{typeid(CreateIntent), typeid(CreateIntent)}));

  // Outside both scopes Ctrl+N is bound to nothing.
  outside.grab_focus();
  ASSERT_TRUE(ut::iterateUntil([&] { return !b.isRegistered() && service->bindingsOf(*create).empty(); }));
  ut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  // Delete reaches the screen through the broker while nobody types...
  ut::pressKey(window, GDK_KEY_Delete);
  run();
  EXPECT_EQ(inA + inB, 2);
  EXPECT_EQ(received.back(), std::type_index(typeid(DeleteSelectionIntent)));
  // ...and not while a field has the focus.
  field.grab_focus();
  ut::pressKey(window, GDK_KEY_Delete);
  run();
  EXPECT_EQ(received.size(), 3u);

  // A covered screen hears nothing.
  outside.grab_focus();
  column.hide();
  ut::drain();
  KeyEvent del;
  del.key = keys::del;
  provider.handleKey(del, &outside);
  run();
  EXPECT_EQ(received.size(), 3u);
  column.show();
  ut::drain();

  // Ctrl+I opens the help once; a second request while it is open does nothing.
  outside.grab_focus();
  ut::pressKey(window, GDK_KEY_i, GDK_CONTROL_MASK);
  ASSERT_NE(provider.helpDialog(), nullptr);
  auto* help = dynamic_cast<ShortcutsHelpDialog*>(provider.helpDialog());
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->rowTitles().size(), 7u);
  provider.showHelpDialog();
  service->showHelp();
  EXPECT_EQ(provider.helpDialog(), help);
  EXPECT_EQ(openDialogs().size(), 1u);
  help->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(ut::iterateUntil([&] { return provider.helpDialog() == nullptr; }));
  // "?" opens it again once it is closed.
  ut::pressKey(window, GDK_KEY_question, GDK_SHIFT_MASK);
  ASSERT_NE(provider.helpDialog(), nullptr);
  provider.helpDialog()->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(ut::iterateUntil([&] { return provider.helpDialog() == nullptr; }));
}

// A row with more keys than fit beside its name wraps them onto more lines: the help stays 560 wide.
TEST_F(SharedWidgetsTest, TheShortcutHelpWrapsALongRowOfKeysWithinItsWidth) {
  std::vector<KeyActivatorPtr> many;
  for (char32_t c = U'a'; c <= U'p'; ++c) many.push_back(std::make_shared<const CharacterActivator>(c));
  ShortcutsHelpDialog dialog({{intent<CreateIntent>(), many}, {intent<CopyIntent>(), {activator<UniversalCopyActivator>()}}},
                             *texts);
  dialog.show_all();
  ASSERT_TRUE(ut::iterateUntil([&] { return dialog.get_mapped(); }));
  ut::iterateFrames(dialog, 3);
  Gtk::Widget* list = nullptr;
  std::vector<Gtk::Widget*> keyRows;
  ut::eachMapped(dialog, [&](Gtk::Widget& w) {
    if (w.get_style_context()->has_class("shortcut-help-list")) list = &w;
    if (w.get_style_context()->has_class("shortcut-keys")) keyRows.push_back(&w);
  });
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(keyRows.size(), 2u);
  EXPECT_EQ(list->get_allocated_width(), 560);
  // Sorted by name: Copy (one line of keys), then Create (its sixteen keys on several lines).
  EXPECT_GT(keyRows[1]->get_allocated_height(), 2 * keyRows[0]->get_allocated_height());
  // Every key stays inside the list.
  for (Gtk::Widget* keys : keyRows) {
    int x = 0, y = 0;
    keys->translate_coordinates(*list, 0, 0, x, y);
    EXPECT_LE(x + keys->get_allocated_width(), 560);
  }
  ASSERT_TRUE(ut::snapshot(dialog, (std::filesystem::path(::testing::TempDir()) / "shortcut_help_wrapped.png").string()));
  dialog.hide();
}

// On a busy machine the click that moves the focus and the key after it are handled before the next frame: the key
// must reach the scope that holds the focus then, never the one it left or the window's do-nothing binding.
TEST_F(SharedWidgetsTest, AKeyPressedBeforeTheNextFrameReachesTheScopeTheFocusJustEntered) {
  auto service = std::make_shared<KeyboardShortcutsService>(makeEventBroker());
  KeyboardShortcutsProvider provider(service, texts);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  int inA = 0, inB = 0;
  auto del = activator<UniversalDeleteActivator>();
  KeyboardShortcutsScope a({{del, intent<DeleteSelectionIntent>()}}, {{typeid(DeleteSelectionIntent), [&] { ++inA; }}});
  KeyboardShortcutsScope b({{del, intent<DeleteSelectionIntent>()}}, {{typeid(DeleteSelectionIntent), [&] { ++inB; }}});
  Gtk::Button inScopeA("A"), inScopeB("B"), outside("Outside");
  a.add(inScopeA);
  b.add(inScopeB);
  column.pack_start(a, false, false);
  column.pack_start(b, false, false);
  column.pack_start(outside, false, false);
  provider.add(column);
  show(provider);
  run();

  struct Step {
    const char* what;
    Gtk::Widget* focus;
    int inA, inB;
  };
  const std::vector<Step> steps{
      {"into A", &inScopeA, 1, 0},
      {"from A into B", &inScopeB, 1, 1},
      {"from B back into A", &inScopeA, 2, 1},
      {"from A out of both", &outside, 2, 1},
      {"into B from outside", &inScopeB, 2, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.focus->grab_focus();
    ut::sendKey(window, GDK_KEY_Delete, GdkModifierType(0), true);
    ut::sendKey(window, GDK_KEY_Delete, GdkModifierType(0), false);
    EXPECT_EQ(inA, step.inA);
    EXPECT_EQ(inB, step.inB);
    run();
    EXPECT_EQ(inA, step.inA) << "nothing more once the frame is drawn";
    EXPECT_EQ(inB, step.inB);
    EXPECT_EQ(service->bindingsOf(*del).size(), step.focus == &outside ? 1u : 2u) << "the window's binding and one scope's";
  }
}

TEST_F(SharedWidgetsTest, AConfirmDialogAnswersEnterWithTrueEscapeWithFalseAndClosingOrATapOutsideWithNothing) {
  Gtk::Button anchor("Anchor");
  show(anchor);
  struct Case {
    guint key;
    std::optional<bool> expected;
    const char* message;
    bool tapOutside = false;
  };
  const char* longer = "Are you sure you want to cancel template creation? By exiting, you will lose all the information "
                       "you have already filled in.";
  for (Case c : {Case{GDK_KEY_Return, true, "The folder and its links are removed."}, Case{GDK_KEY_Escape, false, longer},
                 Case{0, std::nullopt, "The folder and its links are removed."},
                 Case{0, std::nullopt, "The folder and its links are removed.", true}}) {
    ConfirmDialogOptions options;
    options.title = "Delete folder?";
    options.message = c.message;
    options.messageWidget = Gtk::manage(new Gtk::Label("not shown"));
    options.cancelLabel = "Cancel";
    options.confirmLabel = "Delete";
    options.isDanger = true;
    options.confirmButtonKey = "confirm_delete";
    auto answer = showConfirmDialog(anchor, options);
    ASSERT_TRUE(ut::iterateUntil([&] { return openDialogs().size() == 1; }));
    auto* dialog = openDialogs().front();
    ASSERT_NE(findByKey(*dialog, "confirm_dialog_message"), nullptr);
    auto* confirm = findByKey(*dialog, "confirm_delete");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->get_style_context()->has_class("danger"));
    // Its buttons are in its own column: no empty toolkit button row is left as a strip at its foot.
    ASSERT_TRUE(ut::iterateFrames(*dialog, 4));
    std::function<int(Gtk::Widget&)> bareRows = [&](Gtk::Widget& w) {
      int n = GTK_IS_BUTTON_BOX(w.gobj()) && w.get_mapped() ? 1 : 0;
      if (auto* box = dynamic_cast<Gtk::Container*>(&w))
        for (auto* child : box->get_children()) n += bareRows(*child);
      return n;
    };
    EXPECT_EQ(bareRows(*dialog), 0);
    int confirmX = 0, confirmY = 0;
    ASSERT_TRUE(confirm->translate_coordinates(*dialog, 0, 0, confirmX, confirmY));
    const int buttonsFoot = confirmY + confirm->get_allocated_height();
    EXPECT_LE(dialog->get_allocated_height() - buttonsFoot, 24 + 8) << "the column's margin and the frame, nothing more";
    if (c.key) {
      ut::pressKey(*dialog, c.key);
    } else if (c.tapOutside) {
      // A press on the window beneath, as the toolkit hands it on while the dialog holds the input.
      ut::pressToplevel(anchor);
    } else {
      GdkEvent* del = gdk_event_new(GDK_DELETE);
      del->any.window = GDK_WINDOW(g_object_ref(dialog->get_window()->gobj()));
      gtk_main_do_event(del);
      gdk_event_free(del);
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return answer.isCompleted(); }));
    EXPECT_EQ(answer.result(), c.expected) << c.key;
    ASSERT_TRUE(ut::iterateUntil([&] { return openDialogs().empty(); }));
  }
}

TEST_F(SharedWidgetsTest, AnInputDialogConfirmsOnlyWhileEveryFieldIsAcceptable) {
  Gtk::Button anchor("Anchor");
  show(anchor);
  auto name = std::make_shared<TextController>("Squad");
  GenericInputDialogOptions options;
  options.title = "Rename";
  options.confirmLabel = "Save";
  options.cancelLabel = "Cancel";
  int confirmed = 0;
  options.onConfirm = [&] { ++confirmed; };
  options.fields.push_back({"Name", 10, name, [](const std::string& t) -> std::optional<std::string> {
                              if (t == "taken") return std::string("That name is taken");
                              return std::nullopt;
                            }});
  auto answer = GenericInputDialog::show(anchor, options);
  ASSERT_TRUE(ut::iterateUntil([&] { return openDialogs().size() == 1; }));
  auto* dialog = openDialogs().front();
  auto* entry = dynamic_cast<Gtk::Entry*>(findByKey(*dialog, "generic_input_field_0"));
  auto* save = findByKey(*dialog, "generic_input_confirm");
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(save->get_sensitive());
  entry->set_text("taken");
  EXPECT_FALSE(save->get_sensitive());
  entry->set_text("");
  EXPECT_FALSE(save->get_sensitive());
  // Enter does nothing while the dialog is not valid.
  ut::pressKey(*dialog, GDK_KEY_Return);
  EXPECT_FALSE(answer.isCompleted());
  entry->set_text("Under 19");
  EXPECT_TRUE(save->get_sensitive());
  ut::click(*save);
  ASSERT_TRUE(ut::iterateUntil([&] { return answer.isCompleted(); }));
  EXPECT_EQ(answer.result(), std::optional<bool>(true));
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(name->text(), "Under 19");
}

// The dialog opens with its first field taking the keys, its text selected: typing replaces the name, and Enter
// saves it as the button does; with a field left unacceptable Enter saves nothing.
TEST_F(SharedWidgetsTest, AnInputDialogTakesKeysAtOnceAndEnterSaves) {
  Gtk::Button anchor("Anchor");
  show(anchor);
  struct Case {
    const char* typed;
    bool saved;
  };
  for (Case c : {Case{"Corner kick", true}, Case{"taken", false}}) {
    SCOPED_TRACE(c.typed);
    auto name = std::make_shared<TextController>("Cut 1");
    GenericInputDialogOptions options;
    options.title = "Edit name";
    options.confirmLabel = "Save";
    options.cancelLabel = "Cancel";
    int confirmed = 0;
    options.onConfirm = [&] { ++confirmed; };
    options.fields.push_back({"Name", 40, name, [](const std::string& t) -> std::optional<std::string> {
                                if (t == "taken") return std::string("That name is taken");
                                return std::nullopt;
                              }});
    auto answer = GenericInputDialog::show(anchor, options);
    ASSERT_TRUE(ut::iterateUntil([&] { return openDialogs().size() == 1; }));
    auto* dialog = openDialogs().front();
    auto* entry = dynamic_cast<Gtk::Entry*>(findByKey(*dialog, "generic_input_field_0"));
    ASSERT_NE(entry, nullptr);
    ut::activate(*dialog);
    ASSERT_TRUE(ut::iterateUntil([&] { return entry->has_focus(); }));
    int start = 0, end = 0;
    ASSERT_TRUE(entry->get_selection_bounds(start, end));
    EXPECT_EQ(end - start, 5);
    for (char ch : std::string(c.typed)) ut::pressKey(*dialog, gdk_unicode_to_keyval(static_cast<guint32>(ch)));
    EXPECT_EQ(name->text(), c.typed);
    ut::pressKey(*dialog, GDK_KEY_Return);
    if (c.saved) {
      ASSERT_TRUE(ut::iterateUntil([&] { return answer.isCompleted(); }));
      EXPECT_EQ(answer.result(), std::optional<bool>(true));
      EXPECT_EQ(confirmed, 1);
    } else {
      for (int i = 0; i < 10; ++i) gtk_main_iteration_do(FALSE);
      EXPECT_FALSE(answer.isCompleted());
      EXPECT_EQ(confirmed, 0);
      ut::pressKey(*dialog, GDK_KEY_Escape);
      ASSERT_TRUE(ut::iterateUntil([&] { return answer.isCompleted(); }));
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return openDialogs().empty(); }));
  }
}

// The strongest contrast a widget's drawing shows against its commonest colour: its text against its ground.
// Only the part of `widget` that `part` covers counts when it is given.
double popupMenuTextContrast(Gtk::Widget& widget, const std::string& name, Gtk::Widget* part = nullptr) {
  const auto png = (std::filesystem::temp_directory_path() / ("veltra-contrast-" + name + ".png")).string();
  if (!ut::snapshot(widget, png)) return 0;
  ut::PngPixels pixels(png);
  int left = 0, top = 0, width = widget.get_allocated_width(), height = widget.get_allocated_height();
  if (part) {
    part->translate_coordinates(widget, 0, 0, left, top);
    width = part->get_allocated_width();
    height = part->get_allocated_height();
  }
  std::map<std::uint32_t, int> counts;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) ++counts[pixels.at(x, y)];
  auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
  double best = 1;
  // A few pixels of one colour at least: the glyphs' cores, not a stray edge.
  for (auto& [colour, n] : counts)
    if (n >= 3) best = std::max(best, ut::contrastRatio(colour, ground->first));
  return best;
}

// Selected text reads, in an entry and in a text view: its glyphs stand out from the pale selection behind them.
TEST_F(SharedWidgetsTest, SelectedTextReadsOnTheThemesSelection) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  Gtk::Entry entry;
  Gtk::TextView view;
  entry.set_text("MMMMMMMMMMMMMMMMMMMM");
  view.get_buffer()->set_text("MMMMMMMMMMMMMMMMMMMM");
  box.pack_start(entry, false, false);
  box.pack_start(view, false, false);
  show(box);
  struct Case {
    const char* what;
    Gtk::Widget* widget;
  };
  for (const Case& c : {Case{"entry", &entry}, Case{"text view", &view}}) {
    SCOPED_TRACE(c.what);
    c.widget->grab_focus();
    if (c.widget == &entry) entry.select_region(0, -1);
    if (c.widget == &view) view.get_buffer()->select_range(view.get_buffer()->begin(), view.get_buffer()->end());
    ut::iterateUntil([] { return false; }, 100);
    // Only the selected text's own box: the widget's frame and ground are no glyphs.
    int left = 0, top = 0, width = 0, height = 0;
    if (c.widget == &entry) {
      entry.get_layout_offsets(left, top);
      entry.get_layout()->get_pixel_size(width, height);
    } else {
      Gdk::Rectangle first, last;
      view.get_iter_location(view.get_buffer()->begin(), first);
      view.get_iter_location(view.get_buffer()->end(), last);
      view.buffer_to_window_coords(Gtk::TEXT_WINDOW_WIDGET, first.get_x(), first.get_y(), left, top);
      width = last.get_x() - first.get_x();
      height = first.get_height();
    }
    ASSERT_GT(width, 20);
    ASSERT_GT(height, 5);
    const auto png = (std::filesystem::temp_directory_path() / (std::string("veltra-selection-") + c.what + ".png")).string();
    ASSERT_TRUE(ut::snapshot(*c.widget, png));
    ut::PngPixels pixels(png);
    std::map<std::uint32_t, int> counts;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) ++counts[pixels.at(x, y)];
    // The selection's colour fills most of the box; the glyphs' cores are a few pixels of one colour at least.
    auto ground = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    double best = 1;
    for (auto& [colour, n] : counts)
      if (n >= 3) best = std::max(best, ut::contrastRatio(colour, ground->first));
    EXPECT_GE(best, 4.5);
  }
}

// A menu popped up from a button reads in either theme: its items' texts stand out from the menu's ground.
TEST_F(SharedWidgetsTest, PopupMenusReadInBothThemes) {
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  Gtk::Box dark(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(dark.gobj()));
  Gtk::Button plainAnchor("Plain"), darkAnchor("Dark");
  box.pack_start(plainAnchor, false, false);
  dark.pack_start(darkAnchor, false, false);
  box.pack_start(dark, true, true);
  show(box);
  for (Gtk::Button* anchor : {&plainAnchor, &darkAnchor}) {
    SCOPED_TRACE(anchor->get_label());
    Gtk::Menu menu;
    for (const char* text : {"Upload", "Delete"}) menu.append(*Gtk::manage(new Gtk::MenuItem(text)));
    menu.attach_to_widget(*anchor);
    menu.show_all();
    menu.popup_at_widget(anchor, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
    ASSERT_TRUE(ut::iterateUntil([&] { return menu.get_mapped() && menu.get_allocated_height() > 20; }));
    ut::iterateUntil([] { return false; }, 100);
    EXPECT_GE(popupMenuTextContrast(menu, anchor->get_label()), 4.5);
    // The item under the pointer too: its highlight keeps its text readable.
    auto items = menu.get_children();
    ASSERT_EQ(items.size(), 2u);
    menu.select_item(*dynamic_cast<Gtk::MenuItem*>(items[0]));
    ut::iterateUntil([] { return false; }, 100);
    EXPECT_GE(popupMenuTextContrast(menu, anchor->get_label() + "-highlighted", items[0]), 4.5);
    // Each item is a row 56 high, 12 of padding on the left and 36 on the right, room for a trailing mark.
    for (Gtk::Widget* child : items) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(child);
      ASSERT_NE(item, nullptr);
      EXPECT_GE(item->get_allocated_height(), 56) << item->get_label();
      auto style = item->get_style_context();
      const Gtk::Border padding = style->get_padding(style->get_state());
      EXPECT_EQ(padding.get_left(), 12) << item->get_label();
      EXPECT_EQ(padding.get_right(), 36) << item->get_label();
      EXPECT_EQ(padding.get_top(), 0) << item->get_label();
    }
    menu.popdown();
    menu.detach();
    run();
  }
}

// Every kind of menu a screen pops up stands on the theme's menu fill, with its vertical padding and none at the
// sides, and a dark menu without the toolkit's light frame: context menus, anchored pop-ups marked as menus, and a
// combo box's list, in either theme.
TEST_F(SharedWidgetsTest, EveryKindOfMenuTakesTheThemesMenuStyle) {
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  Gtk::Box dark(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(dark.gobj()));
  Gtk::Button plainAnchor("Plain"), darkAnchor("Dark");
  Gtk::ComboBoxText plainCombo, darkCombo;
  for (auto* combo : {&plainCombo, &darkCombo})
    for (const char* text : {"Upload", "Delete"}) combo->append(text);
  box.pack_start(plainAnchor, false, false);
  box.pack_start(plainCombo, false, false);
  dark.pack_start(darkAnchor, false, false);
  dark.pack_start(darkCombo, false, false);
  box.pack_start(dark, true, true);
  show(box);

  struct Case {
    const char* what;
    Gtk::Button* anchor;
    Gtk::ComboBoxText* combo;
    const ThemeData& theme;
  };
  for (const Case& c : {Case{"main", &plainAnchor, &plainCombo, mainTheme()},
                        Case{"alternative", &darkAnchor, &darkCombo, altTheme()}}) {
    const MenuStyle expected = menuStyle(ThemeContext(c.theme));
    auto checkStyle = [&](Gtk::Widget& menu, Gtk::Widget& firstEntry, const std::string& kind) {
      SCOPED_TRACE(std::string(c.what) + " " + kind);
      // This also finds a frame of the toolkit around the menu, in either theme.
      testing::expectMenuStyle(menu, firstEntry, expected, std::string(c.what) + "-" + kind);
      // The text of its last entry, not under the pointer, reads on that fill.
      auto* entries = dynamic_cast<Gtk::Container*>(firstEntry.get_parent());
      ASSERT_NE(entries, nullptr);
      auto* last = dynamic_cast<Gtk::Bin*>(entries->get_children().back());
      ASSERT_TRUE(last && last->get_child());
      EXPECT_GE(popupMenuTextContrast(menu, std::string(c.what) + "-" + kind + "-last", last->get_child()), 4.5);
    };

    Gtk::Menu menu;
    for (const char* text : {"Upload", "Delete"}) menu.append(*Gtk::manage(new Gtk::MenuItem(text)));
    menu.attach_to_widget(*c.anchor);
    menu.show_all();
    menu.popup_at_widget(c.anchor, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
    ASSERT_TRUE(ut::iterateUntil([&] { return menu.get_mapped() && menu.get_allocated_height() > 20; }));
    ut::iterateUntil([] { return false; }, 100);
    checkStyle(menu, *menu.get_children().front(), "context-menu");
    menu.popdown();
    menu.detach();
    run();

    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    for (const char* text : {"Upload", "Delete"}) {
      auto* entry = Gtk::manage(new Gtk::Button(text));
      entry->set_relief(Gtk::RELIEF_NONE);
      column->pack_start(*entry, false, false);
    }
    column->show_all();
    Gtk::Popover* popup = host.showPopup(*c.anchor, column, std::nullopt, Gtk::POS_BOTTOM);
    ASSERT_NE(popup, nullptr);
    popup->get_style_context()->add_class("menu");
    ASSERT_TRUE(ut::iterateUntil([&] { return column->get_mapped(); }));
    ut::iterateUntil([] { return false; }, 100);
    checkStyle(*popup, *column->get_children().front(), "anchored-menu");
    host.closePopups();
    run();

    c.combo->popup();
    Gtk::Widget* list = nullptr;
    ASSERT_TRUE(ut::iterateUntil([&] {
      GtkWidget* popupMenu = nullptr;
      for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (w->get_mapped() && w != &window)
          if (auto* child = dynamic_cast<Gtk::Menu*>(w->get_child())) list = child, popupMenu = GTK_WIDGET(child->gobj());
      return popupMenu != nullptr && list->get_allocated_height() > 20;
    }));
    ut::iterateUntil([] { return false; }, 100);
    checkStyle(*list, *dynamic_cast<Gtk::Container*>(list)->get_children().front(), "combo-list");
    c.combo->popdown();
    run();
  }
}

TEST_F(SharedWidgetsTest, SnackBarsAndTheSideSheetOfTheWindowHost) {
  Gtk::Box content(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button start("Start");
  content.pack_start(start, false, false);
  show(content);

  FloatingSnackBar::showWithType(start, "Saved", SnackBarType::success);
  FloatingSnackBar::show(start, "Second");
  ASSERT_NE(host.currentSnackBar(), nullptr);
  EXPECT_EQ(host.queuedSnackBars(), 2u);
  auto* message = dynamic_cast<Gtk::Label*>(findByKey(*host.currentSnackBar(), "snack_bar_message"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->get_text(), "Saved");
  // Half of a 900 window is under 500: the snack bar keeps 500.
  ut::iterateUntil([&] { return host.currentSnackBar()->get_allocated_width() >= 500; });
  EXPECT_EQ(host.currentSnackBar()->get_allocated_width(), 500);
  ut::click(*findByKey(*host.currentSnackBar(), "snack_bar_close"));
  ASSERT_TRUE(ut::iterateUntil([&] { return host.queuedSnackBars() == 1; }));
  snackbarKey().attach(&host);
  FloatingSnackBar::showWithTypeGlobal("Offline");
  EXPECT_EQ(host.queuedSnackBars(), 2u);
  snackbarKey().detach(&host);
  FloatingSnackBar::showWithTypeGlobal("Nobody hears this");
  EXPECT_EQ(host.queuedSnackBars(), 2u);

  start.grab_focus();
  int dismissed = 0, confirmedBySheet = 0;
  auto* field = Gtk::manage(new Gtk::Entry());
  auto* save = Gtk::manage(new PrimaryButton("Save", [] {}));
  SideSheetOptions sheet;
  sheet.header = Gtk::manage(new Gtk::Label("New folder"));
  sheet.body = field;
  sheet.cancelAction = Gtk::manage(new SecondaryButton("Cancel", [] {}));
  sheet.confirmAction = save;
  sheet.closeButtonKey = "sheet_close";
  sheet.transitionDuration = 200;
  sheet.onDismiss = [&] { ++dismissed; };
  sheet.onConfirm = [&] { ++confirmedBySheet; };
  SideSheetHandle handle = showModalSideSheet(start, sheet);
  ASSERT_TRUE(ut::iterateUntil([&] { return field->get_mapped() && field->get_allocated_width() > 1; }));
  Gtk::Widget* panel = host.sideSheetPanel(handle.id);
  EXPECT_GE(panel->get_allocated_width(), 256);
  EXPECT_LE(panel->get_allocated_width(), 400);
  ASSERT_NE(window.get_focus(), nullptr);
  EXPECT_TRUE(host.sheetOf(*window.get_focus()).has_value()) << "focus moved into the sheet";
  // Focus sent back to the page returns to the sheet.
  start.grab_focus();
  ASSERT_NE(window.get_focus(), nullptr);
  EXPECT_TRUE(host.sheetOf(*window.get_focus()).has_value());
  // Enter inside the sheet is the sheet's confirm; in the field it is the field's.
  panel->set_can_focus(true);
  panel->grab_focus();
  ut::pressKey(window, GDK_KEY_KP_Enter);
  field->grab_focus();
  ut::pressKey(window, GDK_KEY_Return);
  EXPECT_EQ(confirmedBySheet, 1);
  ut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(ut::iterateUntil([&] { return handle.closed.isCompleted(); }));
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(host.openSideSheets(), 0u);
  EXPECT_TRUE(focused(&start));
}

// A header longer than the sheet stays on one line (cut with an ellipsis), whatever view holds its text; the
// scrim that closes the sheet has a name for assistive technologies.
TEST_F(SharedWidgetsTest, ASideSheetHeaderIsOneLineAndItsScrimIsNamed) {
  Gtk::Box content(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button start("Start");
  content.pack_start(start, false, false);
  show(content);
  const std::string longTitle = "Edit the tag that marks every defensive transition of the first team this season";
  struct Case {
    const char* name;
    bool wrapped;  // the title inside a row, as screens build their headers
  } cases[] = {{"label", false}, {"row", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* title = Gtk::manage(new Gtk::Label(longTitle));
    title->set_line_wrap(true);
    SideSheetOptions sheet;
    if (c.wrapped) {
      auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      row->pack_start(*title, true, true);
      sheet.header = row;
    } else {
      sheet.header = title;
    }
    sheet.body = Gtk::manage(new Gtk::Entry());
    sheet.transitionDuration = 1;
    SideSheetHandle handle = showModalSideSheet(start, sheet);
    ASSERT_TRUE(ut::iterateUntil([&] { return title->get_mapped() && title->get_allocated_width() > 1; }));
    Gtk::Widget* panel = host.sideSheetPanel(handle.id);
    ut::iterateUntil([&] { return title->get_layout()->is_ellipsized() && panel->get_allocated_width() <= 400; }, 30000);
    EXPECT_LE(panel->get_allocated_width(), 400) << "the sheet holds its width cap";
    EXPECT_EQ(title->get_layout()->get_line_count(), 1);
    EXPECT_TRUE(title->get_layout()->is_ellipsized());
    const auto png = (std::filesystem::temp_directory_path() / ("veltra-core-sheet-header-" + std::string(c.name) + ".png")).string();
    ASSERT_TRUE(ut::snapshot(window, png));
    Gtk::Widget* scrim = host.sideSheetScrim(handle.id);
    ASSERT_NE(scrim, nullptr);
    EXPECT_EQ(std::string(scrim->get_accessible()->get_name()), "Opinionated Material 3 Side Sheet Modal");
    handle.close();
    ASSERT_TRUE(ut::iterateUntil([&] { return handle.closed.isCompleted(); }));
  }
}

// The toolkit's warnings about widgets drawn before they were allocated, counted from here on (the writer stays for
// the program's run; every message still goes to the default writer).
int& unallocatedDrawings() {
  static int count = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_writer_func(
        [](GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
          for (gsize i = 0; i < n; ++i) {
            if (std::string(fields[i].key) != "MESSAGE" || fields[i].length >= 0) continue;
            if (std::string(static_cast<const char*>(fields[i].value)).find("negative dimensions") != std::string::npos) {
              ++count;
            }
          }
          return g_log_writer_default(level, fields, n, nullptr);
        },
        nullptr, nullptr);
  });
  return count;
}

// A module's header line: a title longer than its share of the line takes the room its actions leave unused, and
// is cut only when that is not enough; the middle keeps its share and the actions stay whole at the end; the line
// itself is allocated, so drawing it warns of nothing.
TEST_F(SharedWidgetsTest, ATopBarTitleTakesTheRoomItsActionsLeave) {
  struct Case {
    const char* title;
    bool cut;
  } cases[] = {
      {"Manage the tags of the club", false},
      {"Manage every tag that the first team, the academy and the scouts use across all seasons", true},
  };
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 16);
  std::vector<SharedTopBar*> bars;
  std::vector<Gtk::Widget*> middles, buttons;
  const int warnedBefore = unallocatedDrawings();
  for (const auto& c : cases) {
    auto* middle = Gtk::manage(new Gtk::Entry());
    auto* create = Gtk::manage(new Gtk::Button("Create"));
    auto* bar = Gtk::manage(new SharedTopBar(c.title, middle, {create}));
    column.pack_start(*bar, false, false);
    bars.push_back(bar);
    middles.push_back(middle);
    buttons.push_back(create);
  }
  show(column);
  ASSERT_TRUE(ut::iterateUntil([&] { return bars.back()->get_allocated_width() >= 880; }, 30000));
  ut::drain();
  for (std::size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(cases[i].title);
    SharedTopBar& bar = *bars[i];
    const int width = bar.get_allocated_width();
    int minimum = 0, natural = 0;
    bar.title().get_preferred_width(minimum, natural);
    // The title does not fit its fifth of the line; whether it fits beside the actions decides the cut.
    ASSERT_GT(natural, width / 5);
    EXPECT_EQ(bar.title().get_layout()->is_ellipsized(), cases[i].cut);
    if (!cases[i].cut) {
      EXPECT_GE(bar.title().get_allocated_width(), natural);
    }
    EXPECT_NEAR(middles[i]->get_allocated_width(), width * 2 / 5 - 8, 2) << "the middle keeps its share";
    int buttonMinimum = 0, buttonNatural = 0;
    buttons[i]->get_preferred_width(buttonMinimum, buttonNatural);
    EXPECT_GE(buttons[i]->get_allocated_width(), buttonNatural);
    int right = 0, y = 0;
    buttons[i]->translate_coordinates(bar, buttons[i]->get_allocated_width(), 0, right, y);
    EXPECT_EQ(right, width) << "the actions end the line";
    int titleEnd = 0, middleStart = 0;
    bar.title().translate_coordinates(bar, bar.title().get_allocated_width(), 0, titleEnd, y);
    middles[i]->translate_coordinates(bar, 0, 0, middleStart, y);
    EXPECT_EQ(middleStart - titleEnd, 8) << "a gap of 8 between title and middle";
  }
  const auto png = (std::filesystem::temp_directory_path() / "veltra-core-top-bars.png").string();
  ASSERT_TRUE(ut::snapshot(window, png));
  EXPECT_GT(ut::imageStats(png).distinctColours, 8);
  ut::iterateFrames(*bars.back());
  EXPECT_EQ(unallocatedDrawings(), warnedBefore) << "a top bar drawn with no size of its own";
}

// The icon of an icon button is 18 at the normal text size and grows with the user's text scale.
TEST_F(SharedWidgetsTest, IconButtonsScaleTheirIconWithTheText) {
  auto settings = Gtk::Settings::get_default();
  const int normalDpi = 96 * 1024;
  const int before = settings->property_gtk_xft_dpi();
  auto iconHeight = [&](double scale) {
    settings->property_gtk_xft_dpi() = static_cast<int>(normalDpi * scale);
    ut::drain();
    PrimaryIconButton primary("Create folder", outlinedIcon(0xE2CC), [] {});
    SecondaryIconButton secondary("Edit", [] {}, outlinedIcon(0xE3C9));
    std::vector<int> heights;
    for (Gtk::Button* b : std::initializer_list<Gtk::Button*>{&primary, &secondary}) {
      b->show_all();
      auto* row = dynamic_cast<Gtk::Box*>(b->get_child());
      EXPECT_NE(row, nullptr);
      if (!row) return std::vector<int>{};
      int minimum = 0, natural = 0;
      row->get_children().front()->get_preferred_height(minimum, natural);
      heights.push_back(natural);
    }
    return heights;
  };
  const auto normal = iconHeight(1.0);
  const auto larger = iconHeight(1.5);
  settings->property_gtk_xft_dpi() = before;
  ut::drain();
  ASSERT_EQ(normal.size(), 2u);
  ASSERT_EQ(larger.size(), 2u);
  for (std::size_t i = 0; i < normal.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(normal[i], 18);
    EXPECT_NEAR(static_cast<double>(larger[i]) / normal[i], 1.5, 0.15);
  }
}

TEST_F(SharedWidgetsTest, ButtonsBusyStateAndTheSegmentedPillFollowingTheChoice) {
  auto clock = std::make_shared<ui::FakeFrameClock>();
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  int presses = 0;
  PrimaryButton busy("Login", [&] { ++presses; }, true);
  PrimaryButton idle("Save");
  enum class View { week, month, year };
  std::vector<View> picked;
  SlidingSegmentedButton<View> views(
      {View::week, View::month, View::year}, View::week, [&](View v) { picked.push_back(v); },
      [](const View& v) { return v == View::week ? "Week" : v == View::month ? "Month" : "Year"; },
      [](const View& v) { return "view_" + std::to_string(static_cast<int>(v)); }, clock);
  column.pack_start(busy, false, false);
  column.pack_start(idle, false, false);
  column.pack_start(views, false, false);
  show(column);

  EXPECT_FALSE(busy.get_sensitive());
  ut::click(busy);
  EXPECT_EQ(presses, 0);
  busy.setLoading(false);
  EXPECT_TRUE(busy.get_sensitive());
  ut::click(busy);
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(idle.get_sensitive());

  auto settle = [&] {
    for (int i = 0; i < 5; ++i) {
      ut::drain();
      clock->advance(300);
    }
  };
  settle();
  int x = 0, y = 0;
  views.segment(0)->translate_coordinates(views, 0, 0, x, y);
  EXPECT_NEAR(views.pillWidth(), views.segment(0)->get_allocated_width(), 1);
  ut::click(*views.segment(2));
  ut::click(*views.segment(0));
  EXPECT_EQ(picked, (std::vector<View>{View::year, View::week}));
  // The button does not move by itself: the screen passes the choice back in.
  views.setSelectedValue(View::year);
  ut::drain();
  clock->pump();
  clock->advance(100);
  double halfway = views.pillLeft();
  settle();
  int yearX = 0;
  views.segment(2)->translate_coordinates(views, 0, 0, yearX, y);
  EXPECT_GT(views.pillLeft(), halfway);
  EXPECT_NEAR(views.pillWidth(), views.segment(2)->get_allocated_width(), 1);
  EXPECT_GT(views.pillLeft(), x + views.segment(0)->get_allocated_width());

  // Each segment keeps 16 beside and 8 above and below its label; the track keeps 4 around the segments.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Gtk::Button& segment = *views.segment(i);
    auto* label = dynamic_cast<Gtk::Label*>(segment.get_child());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(segment.get_allocated_width(), label->get_allocated_width() + 32);
    EXPECT_EQ(segment.get_allocated_height(), label->get_allocated_height() + 16);
  }
  EXPECT_EQ(views.get_allocated_height(), views.segment(0)->get_allocated_height() + 8);
  // The track is filled around the pill, and the pill in its own colour.
  const std::string shot = (std::filesystem::path(::testing::TempDir()) / "segmented_track.png").string();
  ASSERT_TRUE(ut::snapshot(views, shot));
  ut::PngPixels pixels(shot);
  ASSERT_TRUE(pixels.ok());
  const auto rgb = [](Color c) {
    return (static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) | c.blue();
  };
  const ColorScheme& scheme = mainTheme().colorScheme;
  const int middle = views.get_allocated_height() / 2;
  int firstX = 0;
  views.segment(0)->translate_coordinates(views, 0, 0, firstX, y);
  EXPECT_EQ(pixels.at(firstX + 4, middle), rgb(scheme.surfaceContainerLowest)) << "the track beside the first label";
  EXPECT_EQ(pixels.at(static_cast<int>(views.pillLeft()) + 4, middle), rgb(scheme.secondaryContainer)) << "the pill";
  EXPECT_EQ(pixels.at(static_cast<int>(views.pillLeft()) + 4, 1), rgb(scheme.surfaceContainerLowest))
      << "the track above the pill";
}

TEST_F(SharedWidgetsTest, ATooltipPanelStaysWhileThePointerIsOnItAndLeaves150MillisecondsAfter) {
  auto clock = std::make_shared<ui::FakeFrameClock>();
  // A host with a fake clock for the hide delay.
  window.remove();
  ui::OverlayHost timed(clock);
  window.add(timed);
  Gtk::Box row;
  auto* icon = Gtk::manage(new Gtk::Label("?"));
  TooltipPanel panel("<b>SUM</b>(values) adds the values", icon, 444);
  row.pack_start(panel, false, false);
  row.set_margin_top(300);
  timed.add(row);
  window.show_all();
  ASSERT_TRUE(ut::iterateUntil([&] { return panel.get_mapped() && panel.get_allocated_width() > 1; }));

  ut::hover(panel);
  ASSERT_TRUE(panel.isShown());
  ASSERT_TRUE(ut::iterateUntil([&] { return panel.panelWidget()->get_allocated_width() > 1; }));
  int px = 0, py = 0, ax = 0, ay = 0;
  panel.panelWidget()->translate_coordinates(timed, 0, 0, px, py);
  panel.translate_coordinates(timed, 0, 0, ax, ay);
  // Above the anchor, 4 pixels away, its left edge on the anchor's (or the margin).
  EXPECT_EQ(py + panel.panelWidget()->get_allocated_height(), ay - 4);
  EXPECT_EQ(px, std::max(ax, 8));

  GdkEvent* leave = gdk_event_new(GDK_LEAVE_NOTIFY);
  leave->crossing.window = GDK_WINDOW(g_object_ref(panel.get_window()->gobj()));
  leave->crossing.detail = GDK_NOTIFY_NONLINEAR;
  gdk_event_set_device(leave, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(panel.gobj()), leave);
  gdk_event_free(leave);
  clock->advance(100);
  EXPECT_TRUE(panel.isShown());
  // Into the panel within the delay: it stays.
  ut::hover(*panel.panelWidget());
  clock->advance(200);
  EXPECT_TRUE(panel.isShown());
  panel.scheduleHide();
  clock->advance(160);
  EXPECT_FALSE(panel.isShown());

  // On a touch screen a long press shows it, and its end hides it after the same delay.
  g_signal_emit_by_name(panel.longPress().gobj(), "pressed", 4.0, 4.0);
  EXPECT_TRUE(panel.isShown());
  g_signal_emit_by_name(panel.longPress().gobj(), "end", static_cast<GdkEventSequence*>(nullptr));
  clock->advance(100);
  EXPECT_TRUE(panel.isShown());
  clock->advance(60);
  EXPECT_FALSE(panel.isShown());
  window.remove();
}

// The information icon shows exactly while the name is cut, whatever the style it is given: the label draws in
// the style the overflow test measures.
TEST_F(SharedWidgetsTest, AnOverflowTextShowsItsIconExactlyWhileItsNameIsCut) {
  const std::string name = "Gymnasium booking, under-19s";
  for (ui::FontSpec style : {ui::FontSpec{"Montserrat", 24, 700}, ui::FontSpec{"Montserrat", 11, 400}}) {
    const double measured = ui::measureText(name, style).width;
    for (double share : {0.5, 0.9, 1.1, 1.3}) {
      const int width = static_cast<int>(measured * share);
      SCOPED_TRACE(std::to_string(style.sizePx) + " px, " + std::to_string(width) + " wide");
      // The row gets what the spacer beside it leaves of the window's 900.
      Gtk::Box line(Gtk::ORIENTATION_HORIZONTAL);
      OverflowTextTooltip text(name, style);
      Gtk::Label spacer;
      spacer.set_size_request(900 - width, -1);
      line.pack_start(text, true, true);
      line.pack_start(spacer, false, false);
      show(line);
      ASSERT_TRUE(ut::iterateUntil([&] { return text.get_allocated_width() == width; })) << text.get_allocated_width();
      ut::iterateFrames(window, 3);
      EXPECT_EQ(text.isOverflowing(), share < 1);
      EXPECT_EQ(text.label().get_layout()->is_ellipsized(), share < 1);
      host.remove();
      ut::drain();
    }
  }
}

// The field's hint is drawn in the large body style and the on-surface-variant colour while it is empty, focused or
// not, and goes with the first character.
TEST_F(SharedWidgetsTest, ASearchFieldsHintIsInTheLargeBodyStyleAndTheOnSurfaceVariantColour) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  Gtk::Button elsewhere("Elsewhere");
  SearchWidget field(SearchWidgetStyle::outlined, [](const std::string&) {}, true, *texts);
  column.pack_start(elsewhere, false, false);
  column.pack_start(field, false, false);
  show(column);
  EXPECT_EQ(field.hint(), "Search");
  const Color variant = mainTheme().colorScheme.onSurfaceVariantOrOnSurface();
  const TextStyle& body = mainTheme().textTheme.bodyLarge;
  // The ink of "Search" in the large body style.
  auto probe = field.entry().create_pango_layout("Search");
  Pango::FontDescription font;
  font.set_family(body.fontFamily);
  font.set_absolute_size(body.fontSize * PANGO_SCALE);
  font.set_weight(static_cast<Pango::Weight>(body.fontWeight));
  probe->set_font_description(font);
  Pango::Rectangle ink, logical;
  probe->get_pixel_extents(ink, logical);
  // Rows of the entry that hold pixels of the hint's colour, and how many such pixels there are.
  auto hintInk = [&](const std::string& name) {
    ut::drain();
    const std::string shot = (std::filesystem::path(::testing::TempDir()) / (name + ".png")).string();
    EXPECT_TRUE(ut::snapshot(field.entry(), shot));
    ut::PngPixels pixels(shot);
    int top = -1, bottom = -1, count = 0;
    for (int y = 0; y < field.entry().get_allocated_height(); ++y) {
      for (int x = 0; x < field.entry().get_allocated_width(); ++x) {
        const std::uint32_t p = pixels.at(x, y);
        const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
        if (std::abs(r - variant.red()) + std::abs(g - variant.green()) + std::abs(b - variant.blue()) > 30) continue;
        ++count;
        if (top < 0) top = y;
        bottom = y;
      }
    }
    return std::array<int, 2>{count, count ? bottom - top + 1 : 0};
  };
  elsewhere.grab_focus();
  const auto unfocused = hintInk("search-hint");
  EXPECT_GT(unfocused[0], 20) << "the hint in on-surface-variant";
  EXPECT_NEAR(unfocused[1], ink.get_height(), 2) << "the hint as tall as the large body style writes it";
  field.entry().grab_focus();
  EXPECT_GT(hintInk("search-hint-focused")[0], 20) << "still shown while the field has the focus";
  field.entry().set_text("a");
  // What is left near that colour is the edge of the typed letter.
  EXPECT_LT(hintInk("search-hint-typed")[0], unfocused[0] / 4) << "gone with the first character";
}

TEST_F(SharedWidgetsTest, SearchFieldsReportEveryEditAndClearOnce) {
  auto clock = std::make_shared<ui::FakeFrameClock>();
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 8);
  auto text = std::make_shared<TextController>();
  SearchBarWidget bar(text, *texts);
  std::vector<std::string> changes;
  SearchWidget outlined(SearchWidgetStyle::outlined, [&](const std::string& t) { changes.push_back(t); }, true,
                        *texts);
  SearchWidget collapsed(SearchWidgetStyle::collapsed, [](const std::string&) {}, false, *texts, {}, clock);
  Gtk::Button elsewhere("Elsewhere");
  column.pack_start(bar, false, false);
  column.pack_start(outlined, false, false);
  column.pack_start(collapsed, false, false);
  column.pack_start(elsewhere, false, false);
  show(column);

  EXPECT_EQ(bar.entry().get_placeholder_text(), "Search");
  EXPECT_FALSE(bar.clearButton().get_visible());
  bar.entry().grab_focus();
  ut::pressKey(window, GDK_KEY_a);
  EXPECT_EQ(text->text(), "a");
  EXPECT_TRUE(bar.clearButton().get_visible());
  ut::click(bar.clearButton());
  EXPECT_EQ(text->text(), "");
  EXPECT_FALSE(bar.clearButton().get_visible());
  // 720 at most, aligned to the end of what it is offered (900 minus nothing).
  ut::iterateUntil([&] { return bar.entry().get_allocated_width() > 1; });

  outlined.entry().grab_focus();
  ut::pressKey(window, GDK_KEY_u);
  ut::pressKey(window, GDK_KEY_9);
  EXPECT_EQ(changes, (std::vector<std::string>{"u", "u9"}));
  ASSERT_TRUE(outlined.clearButton().get_visible());
  ut::click(outlined.clearButton());
  EXPECT_EQ(changes, (std::vector<std::string>{"u", "u9", ""}));
  EXPECT_EQ(outlined.entry().get_text(), "");

  // The collapsed field widens when tapped, stays wide while it holds text, shrinks when left empty; it takes
  // that width on screen, not the width of what holds it.
  auto shownWidth = [&](int expected) {
    ut::iterateUntil([&] { return collapsed.get_allocated_width() == expected; });
    return collapsed.get_allocated_width();
  };
  EXPECT_EQ(collapsed.collapsedWidth(), 40);
  EXPECT_EQ(shownWidth(40), 40);
  ut::click(collapsed.entry());
  clock->pump();
  clock->advance(320);
  EXPECT_EQ(collapsed.collapsedWidth(), 200);
  EXPECT_EQ(shownWidth(200), 200);
  collapsed.entry().set_text("ab");
  elsewhere.grab_focus();
  clock->advance(320);
  EXPECT_EQ(collapsed.collapsedWidth(), 200);
  collapsed.entry().grab_focus();
  collapsed.entry().set_text("");
  elsewhere.grab_focus();
  clock->pump();
  clock->advance(320);
  EXPECT_EQ(collapsed.collapsedWidth(), 40);
  EXPECT_EQ(shownWidth(40), 40);
  EXPECT_FALSE(collapsed.clearButton().get_visible());
  // Its cursor is drawn in the on-surface-variant colour.
  GdkRGBA* caret = nullptr;
  GtkStyleContext* entryStyle = collapsed.entry().get_style_context()->gobj();
  gtk_style_context_get(entryStyle, gtk_style_context_get_state(entryStyle), "caret-color", &caret, nullptr);
  ASSERT_NE(caret, nullptr);
  const Color variant = mainTheme().colorScheme.onSurfaceVariantOrOnSurface();
  EXPECT_EQ(static_cast<int>(caret->red * 255 + 0.5), variant.red());
  EXPECT_EQ(static_cast<int>(caret->green * 255 + 0.5), variant.green());
  EXPECT_EQ(static_cast<int>(caret->blue * 255 + 0.5), variant.blue());
  gdk_rgba_free(caret);
}

}  // namespace
}  // namespace veltra::core

namespace veltra::core {
namespace {

// The colour the widget's style gives a property in a state, as 0-255 channels.
std::array<int, 4> styleColour(Gtk::Widget& w, const char* property, GtkStateFlags state = GTK_STATE_FLAG_NORMAL) {
  GtkStyleContext* context = w.get_style_context()->gobj();
  gtk_style_context_save(context);
  gtk_style_context_set_state(context, state);
  GdkRGBA* c = nullptr;
  gtk_style_context_get(context, state, property, &c, nullptr);
  gtk_style_context_restore(context);
  std::array<int, 4> out{static_cast<int>(c->red * 255 + 0.5), static_cast<int>(c->green * 255 + 0.5),
                         static_cast<int>(c->blue * 255 + 0.5), static_cast<int>(c->alpha * 255 + 0.5)};
  gdk_rgba_free(c);
  return out;
}

std::array<int, 4> channels(Color c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

// The toolkit marks label-only buttons "text-button" itself; filled and outlined buttons keep their look, and the
// alternative theme's rules stay inside its subtree.
TEST_F(SharedWidgetsTest, LabelButtonsKeepTheirLookInEachTheme) {
  ASSERT_NE(channels(mainTheme().colorScheme.primary), channels(altTheme().colorScheme.primary));
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL), alt(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(alt.gobj()));
  struct Case {
    const char* cssClass;
    bool inAlt;
  };
  const Case cases[] = {{"primary-button", false}, {"primary-button", true}, {"secondary-button", false},
                        {"text-button", false}, {"text-button", true}};
  std::vector<std::unique_ptr<Gtk::Button>> buttons;
  for (const auto& c : cases) {
    buttons.push_back(std::make_unique<Gtk::Button>("Create"));
    buttons.back()->get_style_context()->add_class(c.cssClass);
    (c.inAlt ? alt : box).pack_start(*buttons.back(), false, false);
  }
  box.pack_start(alt, false, false);
  show(box);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::string(c.cssClass) + (c.inAlt ? " (alternative theme)" : ""));
    Gtk::Button& b = *buttons[i];
    ASSERT_TRUE(b.get_style_context()->has_class("text-button")) << "the toolkit's own mark";
    const ColorScheme& scheme = (c.inAlt ? altTheme() : mainTheme()).colorScheme;
    auto background = styleColour(b, "background-color");
    if (std::string(c.cssClass) == "primary-button") {
      EXPECT_EQ(background, channels(scheme.primary));
    } else {
      EXPECT_EQ(background[3], 0) << "no fill";
    }
    if (std::string(c.cssClass) == "secondary-button") {
      EXPECT_EQ(styleColour(b, "border-top-color"), channels(mainTheme().colorScheme.outline));
    }
    if (std::string(c.cssClass) != "primary-button") {
      EXPECT_EQ(styleColour(b, "outline-color", GTK_STATE_FLAG_FOCUSED), channels(scheme.primary));
    }
  }
}

// Typed text stays readable on the dark page: an entry takes the text colour of the theme it lies in.
TEST_F(SharedWidgetsTest, EntriesTypeInTheColourOfTheirTheme) {
  ASSERT_NE(channels(mainTheme().colorScheme.onSurface), channels(altTheme().colorScheme.onSurface));
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL), alt(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(alt.gobj()));
  Gtk::Entry plain, dark;
  plain.set_text("Training");
  dark.set_text("Training");
  box.pack_start(plain, false, false);
  alt.pack_start(dark, false, false);
  box.pack_start(alt, false, false);
  show(box);
  EXPECT_EQ(styleColour(plain, "color"), channels(mainTheme().colorScheme.onSurface));
  EXPECT_EQ(styleColour(dark, "color"), channels(altTheme().colorScheme.onSurface));
}

// A drop-down is a field framed as an entry on its page, in either theme: what lies beside it shows inside its frame.
TEST_F(SharedWidgetsTest, DropDownsAreFramedFieldsOnTheirPage) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL), alt(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(alt.gobj()));
  Gtk::ComboBoxText plain, dark;
  for (auto* combo : {&plain, &dark}) {
    combo->append("Document");
    combo->set_active(0);
    combo->set_margin_start(8);
    combo->set_margin_top(8);
    combo->set_margin_bottom(8);
  }
  box.pack_start(plain, false, false);
  alt.pack_start(dark, false, false);
  box.pack_start(alt, false, false);
  show(box);
  const auto png = (std::filesystem::path(::testing::TempDir()) / "drop_downs_on_their_pages.png").string();
  ASSERT_TRUE(ut::snapshot(box, png));
  ut::PngPixels pixels(png);
  auto rgb = [](Color c) { return std::uint32_t{c.red()} << 16 | std::uint32_t{c.green()} << 8 | c.blue(); };
  for (auto [combo, theme] : {std::pair<Gtk::ComboBoxText*, const ThemeData*>{&plain, &mainTheme()},
                              std::pair<Gtk::ComboBoxText*, const ThemeData*>{&dark, &altTheme()}}) {
    SCOPED_TRACE(theme == &mainTheme() ? "main" : "alternative");
    int x = 0, y = 0;
    ASSERT_TRUE(combo->translate_coordinates(box, 0, 0, x, y));
    const int middle = y + combo->get_allocated_height() / 2;
    EXPECT_EQ(pixels.at(x + 4, middle), pixels.at(x - 4, middle)) << "inside the frame, and beside it";
    EXPECT_EQ(pixels.at(x, middle), rgb(theme->inputBorderColor)) << "the frame";
    EXPECT_EQ(styleColour(*combo->get_child(), "color"), channels(theme->colorScheme.onSurface)) << "its text";
    // Disabled, its text fades.
    combo->set_sensitive(false);
    EXPECT_EQ(styleColour(*combo->get_child(), "color", GTK_STATE_FLAG_INSENSITIVE),
              channels(withOpacityExt(theme->colorScheme.onSurface, 0.38)))
        << "its text, disabled";
  }
}

TEST_F(SharedWidgetsTest, DialogsTakeTheThemeOfTheWidgetThatOpensThem) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL), alt(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(alt.gobj()));
  Gtk::Button plainAnchor("Plain"), altAnchor("Dark");
  box.pack_start(plainAnchor, false, false);
  alt.pack_start(altAnchor, false, false);
  box.pack_start(alt, false, false);
  // The shortcut help opens in the theme of the part of the page that holds the focus.
  KeyboardShortcutsProvider provider(std::make_shared<KeyboardShortcutsService>(makeEventBroker()), texts);
  provider.add(box);
  show(provider);
  // The main theme keeps the modal frame's light fill; under the alternative theme the dialog is dark.
  const std::array<int, 4> mainBackground{255, 255, 255, 255};
  const auto altBackground = channels(altTheme().dialogBackground);
  ASSERT_NE(mainBackground, altBackground);
  struct Case {
    const char* what;
    bool fromAlt;
    bool input;
    bool help = false;
  };
  for (Case c : {Case{"input, main theme", false, true}, Case{"input, alternative theme", true, true},
                 Case{"confirm, main theme", false, false}, Case{"confirm, alternative theme", true, false},
                 Case{"shortcut help, main theme", false, false, true},
                 Case{"shortcut help, alternative theme", true, false, true}}) {
    SCOPED_TRACE(c.what);
    Gtk::Widget& anchor = c.fromAlt ? static_cast<Gtk::Widget&>(altAnchor) : plainAnchor;
    platform::async::Future<std::optional<bool>> answer;
    if (c.help) {
      ASSERT_TRUE(ut::iterateUntil([&] { return provider.helpDialog() == nullptr; }));
      anchor.grab_focus();
      provider.showHelpDialog();
    } else if (c.input) {
      GenericInputDialogOptions options;
      options.title = "Rename";
      options.confirmLabel = "Save";
      options.cancelLabel = "Cancel";
      options.fields.push_back({"Name", 10, std::make_shared<TextController>("Squad"), {}});
      answer = GenericInputDialog::show(anchor, options);
    } else {
      ConfirmDialogOptions options;
      options.title = "Delete folder?";
      options.message = "The folder and its links are removed.";
      options.cancelLabel = "Cancel";
      options.confirmLabel = "Delete";
      answer = showConfirmDialog(anchor, options);
    }
    ASSERT_TRUE(ut::iterateUntil([&] { return openDialogs().size() == 1; }));
    auto* dialog = openDialogs().front();
    EXPECT_EQ(styleColour(*dialog, "background-color"), c.fromAlt ? altBackground : mainBackground);
    // Its buttons speak in the theme's font, as the rest of the window does.
    Gtk::Button* firstButton = nullptr;
    ut::eachMapped(*dialog, [&](Gtk::Widget& w) {
      if (!firstButton) firstButton = dynamic_cast<Gtk::Button*>(&w);
    });
    ASSERT_NE(firstButton, nullptr);
    ASSERT_NE(firstButton->get_child(), nullptr);
    EXPECT_EQ(firstButton->get_child()->get_pango_context()->get_font_description().get_family(),
              mainTheme().fontFamily);
    // Its texts follow: light on the dark fill.
    if (c.fromAlt) {
      EXPECT_EQ(styleColour(*dialog, "color"), channels(altTheme().colorScheme.onSurface));
    }
    if (c.help) {
      ut::iterateFrames(*dialog, 3);
      ASSERT_TRUE(ut::snapshot(*dialog, (std::filesystem::path(::testing::TempDir()) /
                                         (std::string("shortcut_help_") + (c.fromAlt ? "alt" : "main") + ".png"))
                                            .string()));
    }
    ut::pressKey(*dialog, GDK_KEY_Escape);
    if (!c.help) ASSERT_TRUE(ut::iterateUntil([&] { return answer.isCompleted(); }));
    ASSERT_TRUE(ut::iterateUntil([&] { return openDialogs().empty(); }));
  }
}

// A module's landing page lies in the subtree of the module that shows it: on the dark page its fills are dark too,
// or the theme's light texts stand on a light page.
TEST_F(SharedWidgetsTest, LandingPagesTakeTheThemeOfWhereTheyLie) {
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL), alt(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(alt.gobj()));
  auto page = [&] {
    ModuleInitialPageOptions options;
    options.title = "Exercises";
    options.sidePanelContent = Gtk::manage(new Gtk::Label("Projects"));
    options.content = Gtk::manage(new Gtk::Label("Create project"));
    options.onCreate = [] { return platform::async::Future<void>::value(); };
    return Gtk::manage(new ModuleInitialPage(options, *texts));
  };
  ModuleInitialPage* plain = page();
  ModuleInitialPage* dark = page();
  box.pack_start(*plain, true, true);
  alt.pack_start(*dark, true, true);
  box.pack_start(alt, true, true);
  show(box);
  for (bool inAlt : {false, true}) {
    SCOPED_TRACE(inAlt ? "alternative theme" : "main theme");
    const ColorScheme& scheme = (inAlt ? altTheme() : mainTheme()).colorScheme;
    ModuleInitialPage& p = inAlt ? *dark : *plain;
    EXPECT_EQ(styleColour(p, "background-color"), channels(scheme.surface));
    EXPECT_EQ(styleColour(p.sidePanel(), "background-color"), channels(scheme.surfaceContainerLowOrSurface()));
    EXPECT_EQ(styleColour(p.mainArea(), "color"), channels(scheme.onSurface));
    ASSERT_NE(p.createButton(), nullptr);
    EXPECT_EQ(styleColour(*p.createButton()->get_child(), "color"), channels(scheme.onPrimary)) << "the + on its fill";
  }
  ASSERT_NE(channels(mainTheme().colorScheme.surface), channels(altTheme().colorScheme.surface));
}

// The full-page statement and the too-narrow page shown inside a module under the alternative theme: their fills and
// the statement's picture are that theme's, not the main theme's light ones.
TEST_F(SharedWidgetsTest, MessageScreensTakeTheThemeOfWhereTheyLie) {
  setAssetsRoot(VELTRA_SOURCE_ASSETS_DIR);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL), alt(Gtk::ORIENTATION_VERTICAL);
  applyAltTheme(GTK_WIDGET(alt.gobj()));
  GenericMessageScreenOptions options;
  options.title = "Oops!";
  options.message = "Nothing here.";
  auto* plain = Gtk::manage(new GenericMessageScreen(options, *texts));
  auto* dark = Gtk::manage(new GenericMessageScreen(options, *texts));
  auto* plainNarrow = Gtk::manage(new UnsupportedScreen(*texts));
  auto* darkNarrow = Gtk::manage(new UnsupportedScreen(*texts));
  box.pack_start(*plain, false, false);
  box.pack_start(*plainNarrow, false, false);
  alt.pack_start(*dark, false, false);
  alt.pack_start(*darkNarrow, false, false);
  box.pack_start(alt, false, false);
  show(box);
  ASSERT_NE(channels(mainTheme().colorScheme.onPrimary), channels(altTheme().colorScheme.onPrimary));
  ASSERT_NE(channels(mainTheme().colorScheme.primary), channels(altTheme().colorScheme.primary));
  for (bool inAlt : {false, true}) {
    SCOPED_TRACE(inAlt ? "alternative theme" : "main theme");
    const ColorScheme& scheme = (inAlt ? altTheme() : mainTheme()).colorScheme;
    GenericMessageScreen& screen = inAlt ? *dark : *plain;
    EXPECT_EQ(styleColour(screen.area(), "background-color"), channels(scheme.onPrimary));
    ASSERT_NE(screen.illustration(), nullptr) << "the picture is among the assets";
    EXPECT_EQ(channels(screen.illustration()->color()), channels(scheme.primary));
    EXPECT_NE(styleColour(screen.firstLine(), "color"), styleColour(screen.area(), "background-color"));
    EXPECT_EQ(styleColour(inAlt ? *darkNarrow : *plainNarrow, "background-color"), channels(scheme.surface));
  }
  // Moved out of the dark subtree, the picture takes the main theme again.
  dark->reference();
  alt.remove(*dark);
  box.pack_start(*dark, false, false);
  dark->unreference();
  run();
  EXPECT_EQ(channels(dark->illustration()->color()), channels(mainTheme().colorScheme.primary));
}

}  // namespace
}  // namespace veltra::core
