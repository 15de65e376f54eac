// The field a data view's name is edited in, on its own in a real window: what it answers for each way of ending
// (the save button, Enter, the focus leaving, the cancel button), the rule's messages in both languages, and its
// look: 200 wide, 16 px icons, the medium body text and no border whether focused or not.

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/widgets/document_dataview_selector/document_dataview_selector.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace dne_ut = platform::ui::testing;

// The absolute size a glyph label draws its icon at, in pixels; none when it sets none.
std::optional<double> dneIconSize(Gtk::Widget& root) {
  if (auto* icon = dynamic_cast<core::IconLabel*>(&root)) {
    PangoAttrList* attrs = gtk_label_get_attributes(icon->gobj());
    if (!attrs) return std::nullopt;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    std::optional<double> size;
    if (auto* font = reinterpret_cast<PangoAttrFontDesc*>(pango_attr_iterator_get(it, PANGO_ATTR_FONT_DESC)))
      if (pango_font_description_get_size_is_absolute(font->desc))
        size = static_cast<double>(pango_font_description_get_size(font->desc)) / PANGO_SCALE;
    pango_attr_iterator_destroy(it);
    return size;
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto size = dneIconSize(*child)) return size;
  return std::nullopt;
}

struct NameEditWindow : ::testing::Test {
  static void SetUpTestSuite() { dne_ut::initToolkit(); }
  ~NameEditWindow() override { close(); }
  void open(bool portuguese = false) {
    close();
    answers.clear();
    edit = std::make_unique<DataViewNameEditMode>(DataViewNameEditOptions{
        .name = "Squad list",
        .onDone = [this](std::optional<std::string> n) { answers.push_back(std::move(n)); },
        .portuguese = portuguese});
    box.pack_start(*edit, Gtk::PACK_SHRINK);
    box.pack_start(other, Gtk::PACK_SHRINK);
    if (!window.get_child()) window.add(box);
    window.show_all();
    dne_ut::activate(window);
    dne_ut::iterateFrames(window, 2);
  }
  void close() {
    if (!edit) return;
    box.remove(*edit);
    box.remove(other);
    edit.reset();
    dne_ut::drain();
  }
  Gtk::Entry& entry() { return edit->field().entry(); }

  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button other{"elsewhere"};
  std::unique_ptr<DataViewNameEditMode> edit;
  std::vector<std::optional<std::string>> answers;
};

TEST_F(NameEditWindow, EachWayOfEndingAnswersOnceWithTheTrimmedNameOrNone) {
  enum class End { save, enter, focusLeaves, cancel };
  struct Case {
    const char* what;
    std::string typed;
    End end;
    bool portuguese;
    std::string message;                 // shown instead of an answer; empty when the field answers
    std::optional<std::string> answer;   // what it answers
  };
  const std::vector<Case> cases{
      {"three letters with blanks, saved", "  abc  ", End::save, false, "", "abc"},
      {"a name, by Enter", " Under-19 squad ", End::enter, false, "", "Under-19 squad"},
      {"a name, the focus leaving", "First team ", End::focusLeaves, false, "", "First team"},
      {"two letters with blanks", "  ab  ", End::save, false, "Min 3 characters", std::nullopt},
      {"two letters, in Portuguese", "ab", End::enter, true, "Mín 3 caracteres", std::nullopt},
      {"two letters of two bytes each", "çã", End::save, true, "Mín 3 caracteres", std::nullopt},
      {"empty", "", End::save, false, "Required", std::nullopt},
      {"blanks only, in Portuguese", "   \t", End::enter, true, "Obrigatório", std::nullopt},
      {"a valid name cancelled", "Reserves", End::cancel, false, "", std::nullopt},
  };
  for (const auto& c : cases) {
    open(c.portuguese);
    EXPECT_EQ(entry().get_text(), "Squad list") << c.what;
    entry().set_text(c.typed);
    switch (c.end) {
      case End::save: dne_ut::click(edit->field().confirmButton()); break;
      case End::enter:
        entry().grab_focus();
        dne_ut::pressKey(window, GDK_KEY_Return);
        break;
      case End::focusLeaves:
        entry().grab_focus();
        dne_ut::drain();
        other.grab_focus();
        break;
      case End::cancel: dne_ut::click(edit->field().cancelButton()); break;
    }
    dne_ut::drain();
    dne_ut::iterateFrames(window, 2);
    if (!c.message.empty()) {
      EXPECT_TRUE(answers.empty()) << c.what;
      EXPECT_EQ(edit->field().errorText(), c.message) << c.what;
      continue;
    }
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_EQ(answers.front(), c.answer) << c.what;
    // A field that has answered answers nothing more, however it is left afterwards.
    dne_ut::click(edit->field().cancelButton());
    dne_ut::click(edit->field().confirmButton());
    dne_ut::drain();
    EXPECT_EQ(answers.size(), 1u) << c.what;
  }
}

TEST_F(NameEditWindow, ItIs200WideTakes75CharactersAndShowsNoBorderFocusedOrNot) {
  open();
  EXPECT_EQ(edit->get_allocated_width(), DataViewNameEditMode::kWidth);
  EXPECT_EQ(dneIconSize(edit->field().confirmButton()), std::optional<double>(16));
  EXPECT_EQ(dneIconSize(edit->field().cancelButton()), std::optional<double>(16));

  auto style = entry().get_style_context();
  const double bodySize = core::mainTheme().textTheme.bodyMedium.fontSize;
  for (const auto& [what, focused] : std::vector<std::pair<const char*, bool>>{{"focused", true}, {"not focused", false}}) {
    if (focused) entry().grab_focus();
    else other.grab_focus();
    dne_ut::drain();
    ASSERT_EQ(entry().has_focus(), focused) << what;
    const auto border = style->get_border(style->get_state());
    EXPECT_EQ(border.get_top() + border.get_bottom() + border.get_left() + border.get_right(), 0) << what;
    const auto font = style->get_font(style->get_state());
    EXPECT_NEAR(static_cast<double>(font.get_size()) / PANGO_SCALE * (font.get_size_is_absolute() ? 1 : 96.0 / 72.0),
                bodySize, 0.1)
        << what;
  }
  // Leaving the field saved it: a fresh one for typing.
  open();
  entry().set_text(std::string(75, 'x'));
  entry().grab_focus();
  entry().set_position(-1);
  dne_ut::pressKey(window, GDK_KEY_y);
  dne_ut::drain();
  EXPECT_EQ(entry().get_text(), std::string(75, 'x'));
  EXPECT_TRUE(dne_ut::snapshot(*edit, ::testing::TempDir() + "data_view_name_edit.png"));
}

}  // namespace
}  // namespace veltra::document_manager
