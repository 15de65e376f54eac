// The data-source dialog over live data views of real user tables on an encrypted file: the types step by
// pointer, Escape sending nothing, and a new single entry created through the columns step.

#include <gtest/gtest.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_setup/columns_body.h"
#include "veltra/document_manager/free_document/widgets/create_dv_dialogs/ds_dialog.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "../template_format_live_view_fixture.h"

namespace veltra::document_manager {
namespace {

namespace ut = platform::ui::testing;
namespace async = platform::async;

Gtk::Widget* dvdFind(GtkWidget* root, const std::string& name) {
  if (gtk_widget_get_name(root) == name) return Glib::wrap(root);
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::string* name;
    Gtk::Widget* found = nullptr;
  } search{&name};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (!s->found) s->found = dvdFind(child, *s->name);
      },
      &search);
  return search.found;
}

Gtk::Widget* dvdShown(const std::string& name) {
  GList* all = gtk_window_list_toplevels();
  Gtk::Widget* found = nullptr;
  for (GList* w = all; w && !found; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data))) found = dvdFind(GTK_WIDGET(w->data), name);
  g_list_free(all);
  return found;
}

template <class W>
W& dvdNamed(const std::string& name) {
  auto* w = dynamic_cast<W*>(dvdShown(name));
  if (!w) throw std::runtime_error("not shown: " + name);
  return *w;
}

ColumnsBody* dvdColumnsBody(Gtk::Widget& root) {
  if (auto* body = dynamic_cast<ColumnsBody*>(&root)) return body;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (auto* child : c->get_children())
      if (auto* found = dvdColumnsBody(*child)) return found;
  return nullptr;
}

class DsDialogOnLiveData : public live_testing::LiveViewEditorTest {
 protected:
  static void SetUpTestSuite() { ut::initToolkit(); }
  DsDialogOnLiveData() {
    shell.add(host_);
    shell.set_default_size(1200, 900);
    shell.show_all();
    ut::activate(shell);
    ut::drain();
  }
  ~DsDialogOnLiveData() override {
    while (auto* left = dvdShown("dm_ds_dialog")) left->get_toplevel()->hide();
    shell.hide();
    ut::drain();
  }
  async::Future<void> open() {
    async::Loop::Scope scope(host.loop);
    DsDialogInputs inputs;
    inputs.documentCoordinateId = documentCoordinate;
    inputs.dataSource = dataSource;
    inputs.position = Point{120, 160};
    DsDialogServices services;
    services.dataSources = std::make_shared<live_testing::LiveOneSource>(source);
    services.references = references;
    auto closed = showDsDialog(host_, *editor, inputs, services);
    ut::iterateWithUntil([this] { return host.loop.runOnce(); }, [] { return dvdShown("dm_ds_dialog") != nullptr; });
    return closed;
  }
  bool until(platform::async::FunctionRef<bool()> done) {
    return ut::iterateWithUntil([this] { return host.loop.runOnce(); }, done);
  }
  void clickNamed(const std::string& name) {
    async::Loop::Scope scope(host.loop);
    ut::click(*dvdShown(name));
    ut::drain();
  }
  Gtk::Window& dialog() { return *static_cast<Gtk::Window*>(dvdShown("dm_ds_dialog")->get_toplevel()); }

  Gtk::Window shell;
  platform::ui::OverlayHost host_;
};

TEST_F(DsDialogOnLiveData, TheTypesStepFollowsItsRulesByPointerAndEscapeSendsNothing) {
  auto closed = open();
  auto& next = dvdNamed<Gtk::Button>("dm_dataview_next");
  auto& read = dvdNamed<Gtk::RadioButton>("dm_dataview_mode_view");
  auto& write = dvdNamed<Gtk::RadioButton>("dm_dataview_mode_write");
  EXPECT_FALSE(next.get_sensitive());
  EXPECT_FALSE(read.get_active() || write.get_active());
  clickNamed("dm_dataview_display_entry");
  clickNamed("dm_dataview_source_all");
  EXPECT_TRUE(read.get_active());
  EXPECT_FALSE(write.get_sensitive());
  EXPECT_TRUE(next.get_sensitive());
  clickNamed("dm_dataview_source_single");
  EXPECT_TRUE(write.get_active());
  EXPECT_FALSE(read.get_sensitive());
  // A list over players and their clubs only reads all data.
  clickNamed("dm_dataview_display_list");
  EXPECT_TRUE(read.get_active());
  EXPECT_TRUE(dvdNamed<Gtk::RadioButton>("dm_dataview_source_all").get_active());
  EXPECT_FALSE(write.get_sensitive());
  EXPECT_TRUE(ut::snapshot(dialog(), "/tmp/h79b-shots/ds_dialog_types.png"));
  {
    async::Loop::Scope scope(host.loop);
    ut::pressKey(dialog(), GDK_KEY_Escape);
  }
  ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
  run([] { return async::Future<void>::value(); });
  EXPECT_EQ(model().templateDocument.dmDataViews.keys().size(), 0u);
  EXPECT_EQ(count("SELECT id FROM document_manager__free_doc_data_views"), 0);
}

// Over the default 1280x720 window: the columns step is designed taller than that window, which put Add below the
// screen's edge.
TEST_F(DsDialogOnLiveData, ANewSingleEntryThatWritesIsCreatedFromTheColumnsStep) {
  shell.resize(1280, 720);
  ASSERT_TRUE(until([&] { return shell.get_height() == 720; }));
  auto closed = open();
  clickNamed("dm_dataview_display_entry");
  clickNamed("dm_dataview_source_single");
  clickNamed("dm_dataview_next");
  ColumnsBody* body = nullptr;
  ASSERT_TRUE(until([&] {
    body = dvdShown("dm_ds_dialog") ? dvdColumnsBody(dialog()) : nullptr;
    return body && body->initialized();
  }));
  EXPECT_TRUE(ut::showsText(dialog(), "Column"));
  EXPECT_TRUE(ut::showsText(dialog(), "Write mode"));
  {
    // The write and view cards side by side, 24 apart, each half of the 1097 of the step's header less the gap,
    // framed by a 1-pixel outline-variant line with corners of 12.
    auto* write = core::findByKey(dialog(), "action_type_card_write");
    auto* view = core::findByKey(dialog(), "action_type_card_view");
    ASSERT_NE(write, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(ut::showsText(*view, "View mode"));
    EXPECT_TRUE(ut::showsText(*view, "Select the fields you want to view in the data source, you will only view "
                                     "information about the fields"));
    // Shown cards are laid out on a later frame: a width of 1 is not yet theirs.
    const int half = (1097 - 24) / 2;
    EXPECT_TRUE(until([&] { return write->get_allocated_width() == half && view->get_allocated_width() == half; }));
    EXPECT_EQ(write->get_allocated_width(), half);
    EXPECT_EQ(view->get_allocated_width(), half);
    int writeX = 0, viewX = 0, y = 0;
    ASSERT_TRUE(write->translate_coordinates(dialog(), 0, 0, writeX, y));
    ASSERT_TRUE(view->translate_coordinates(dialog(), 0, 0, viewX, y));
    EXPECT_EQ(viewX - (writeX + write->get_allocated_width()), 24);
    GtkStyleContext* style = write->get_style_context()->gobj();
    const GtkStateFlags state = gtk_style_context_get_state(style);
    GdkRGBA* border = nullptr;
    int radius = 0;
    gtk_style_context_get(style, state, "border-top-color", &border, "border-radius", &radius, nullptr);
    ASSERT_NE(border, nullptr);
    const core::Color variant = core::mainTheme().colorScheme.outlineVariant;
    EXPECT_EQ(static_cast<int>(border->red * 255 + 0.5), variant.red());
    EXPECT_EQ(static_cast<int>(border->green * 255 + 0.5), variant.green());
    EXPECT_EQ(static_cast<int>(border->blue * 255 + 0.5), variant.blue());
    gdk_rgba_free(border);
    EXPECT_EQ(radius, 12);
  }
  // The modes' descriptions wrap in their cards: the step's frame keeps its width (the dialog's 1145 pixels less
  // its margins), and a 1280 wide window holds the dialog.
  ut::drain();
  EXPECT_LE(dvdShown("dm_ds_dialog")->get_allocated_width(), 1145 - 32);
  // Writing preselects the mandatory columns, so Add may be pressed at once.
  ASSERT_TRUE(until([&] { return body->applyButton().get_sensitive(); }));
  EXPECT_TRUE(ut::showsText(body->applyButton(), "Add"));
  EXPECT_LE(dialog().get_height(), 720);
  {
    int x = 0, y = 0;
    ASSERT_TRUE(body->applyButton().translate_coordinates(dialog(), 0, 0, x, y));
    EXPECT_LE(y + body->applyButton().get_allocated_height(), dialog().get_height()) << "Add below the dialog's edge";
  }
  EXPECT_TRUE(ut::snapshot(dialog(), "/tmp/h79b-shots/ds_dialog_columns.png"));
  {
    async::Loop::Scope scope(host.loop);
    ut::click(body->applyButton());
  }
  ASSERT_TRUE(until([&] { return closed.isCompleted(); }));
  ASSERT_TRUE(until([&] { return !model().templateDocument.dmDataViews.keys().empty(); }));
  const auto& created = model().templateDocument.dmDataViews.values().front();
  EXPECT_FALSE(created.readOnly());
  EXPECT_FALSE(created.allData());
  EXPECT_EQ(created.dmDataSourceId, dataSource.id);
  ASSERT_TRUE(until([&] { return count("SELECT id FROM document_manager__free_doc_data_views") == 1; }));
}

}  // namespace
}  // namespace veltra::document_manager
