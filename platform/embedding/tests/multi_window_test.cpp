#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include "veltra/platform/async/test_support.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/embedding/view.h"
#include "veltra/platform/messaging/method_channel.h"
#include "veltra/platform/ui/cut_theme.h"

namespace veltra::platform::embedding {
namespace {

using messaging::List;
using messaging::Map;
using messaging::MethodCall;
using messaging::MethodChannel;
using messaging::MethodResult;
using messaging::Value;

using ProbeMessenger = std::shared_ptr<messaging::BinaryMessenger>* (*)(const char*);

template <class Pred>
bool iterateUntil(Pred pred) {
  for (int i = 0; i < 1000000 && !pred(); ++i) g_main_context_iteration(nullptr, FALSE);
  return pred();
}

// Two windows of a probe library, talking through the component as the application library would.
struct MultiWindowTest : ::testing::Test {
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    platform::ui::testing::useCutTheme();
    ensureGtkmm();
  }

  GtkWidget* mainWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  View* mainView = nullptr;
  ProbeMessenger probe = nullptr;

  MultiWindowTest() {
    auto& component = MultiWindow::instance();
    component.setLibraryPath(VELTRA_PROBE_APP_LIBRARY);
    mainView = Gtk::make_managed<View>(Project{{"main"}, VELTRA_PROBE_APP_LIBRARY});
    gtk_container_add(GTK_CONTAINER(mainWindow), GTK_WIDGET(mainView->gobj()));
    multi_window_plugin_register_with_registrar(mainView->registry().registrarForPlugin("MultiWindow").get());
    EXPECT_TRUE(iterateUntil([&] { return mainView->started(); }));
    probe = reinterpret_cast<ProbeMessenger>(dlsym(RTLD_DEFAULT, "probe_messenger"));
    if (!probe) {
      void* handle = dlopen(VELTRA_PROBE_APP_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
      if (handle) probe = reinterpret_cast<ProbeMessenger>(dlsym(handle, "probe_messenger"));
    }
  }
  ~MultiWindowTest() override {
    gtk_widget_destroy(mainWindow);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  MethodChannel channelOf(const char* firstArgument) {
    auto* messenger = probe ? probe(firstArgument) : nullptr;
    return MethodChannel(messenger ? *messenger : nullptr, kMultiWindowChannel);
  }

  Value call(MethodChannel channel, std::string method, Value args = {}) {
    auto future = channel.invoke(std::move(method), std::move(args));
    EXPECT_TRUE(iterateUntil([&] { return future.isCompleted(); }));
    return future.result();
  }
};

TEST_F(MultiWindowTest, WindowsAreCreatedListedCalledAndClosedThroughTheChannel) {
  async::testing::failOnUnhandledErrors();
  async::Loop loop;
  loop.attach();
  async::Loop::Scope scope(loop);
  ASSERT_NE(probe, nullptr);
  MethodChannel host = channelOf("main");

  std::vector<std::string> createdFor;
  MultiWindow::instance().addWindowCreatedCallback([&](PluginRegistry& registry) {
    createdFor.push_back(registry.registrarForPlugin("Probe")->view()->arguments().front());
  });

  const std::string payload = R"({"type":"multiWindow"})";
  Value id = call(host, "createWindow", Map{{"arguments", payload}});
  ASSERT_TRUE(id.is<std::string>());
  EXPECT_EQ(createdFor, std::vector<std::string>{payload});
  View* secondaryView = MultiWindow::instance().viewOf(id.as<std::string>());
  ASSERT_NE(secondaryView, nullptr);
  ASSERT_TRUE(iterateUntil([&] { return secondaryView->started(); }));
  MethodChannel secondary = channelOf(payload.c_str());

  EXPECT_EQ(call(secondary, "currentWindow"), Value(Map{{"windowId", id}, {"arguments", payload}}));
  EXPECT_EQ(call(host, "getAllWindows"),
            Value(List{Map{{"windowId", kMainWindowId}, {"arguments", ""}}, Map{{"windowId", id}, {"arguments", payload}}}));

  // A call between windows reaches the other window's library with the caller's id, and its answer comes back.
  host.setMethodCallHandler([](const MethodCall& c, MethodResult r) {
    r.success(Map{{"method", c.method}, {"received", c.arguments}});
  });
  Value answer = call(secondary, "invokeMethod", Map{{"windowId", kMainWindowId}, {"method", "ping"}, {"arguments", "hi"}});
  EXPECT_EQ(answer, Value(Map{{"method", "ping"}, {"received", Map{{"fromWindowId", id}, {"arguments", "hi"}}}}));

  auto unknown = secondary.invoke("invokeMethod", Map{{"windowId", "99"}, {"method", "ping"}});
  ASSERT_TRUE(iterateUntil([&] { return unknown.isCompleted(); }));
  try {
    unknown.result();
    ADD_FAILURE() << "expected an error";
  } catch (const messaging::PlatformException& e) {
    EXPECT_EQ(e.code(), "WINDOW_NOT_FOUND");
  }

  EXPECT_EQ(call(host, "closeWindow", Map{{"windowId", kMainWindowId}}), Value(false));
  EXPECT_EQ(call(host, "closeWindow", Map{{"windowId", id}}), Value(true));
  EXPECT_EQ(MultiWindow::instance().viewOf(id.as<std::string>()), nullptr);
  EXPECT_EQ(call(host, "getAllWindows"), Value(List{Map{{"windowId", kMainWindowId}, {"arguments", ""}}}));
  host.setMethodCallHandler({});
  loop.detach();
}


// An application that shows two text fields, as a form would.
struct TwoFields final : AppInstance {};
AppInstance* startTwoFields(const AppContext* context) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  for (const char* name : {"first", "second"}) {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_name(name);
    box->pack_start(*entry, false, false);
  }
  context->root->add(*box);
  box->show_all();
  return new TwoFields();
}

// The view is focusable, so that the window has a focus before the application shows anything; Tab still moves
// from field to field through the application's widgets, and past the last back to the first.
TEST(ViewFocus, TabMovesThroughTheApplicationsFields) {
  gtk_init(nullptr, nullptr);
  ensureGtkmm();
  Gtk::Window window;
  auto* view = Gtk::make_managed<View>(Project{{}, "", &startTwoFields});
  window.add(*view);
  view->start();
  window.show_all();
  view->grab_focus();
  auto focused = [&] {
    Gtk::Widget* f = window.get_focus();
    return f ? std::string(f->get_name()) : std::string("nothing");
  };
  struct Step {
    Gtk::DirectionType direction;
    const char* lands;
  } steps[] = {{Gtk::DIR_TAB_FORWARD, "first"},
               {Gtk::DIR_TAB_FORWARD, "second"},
               {Gtk::DIR_TAB_FORWARD, "first"},
               {Gtk::DIR_TAB_BACKWARD, "second"}};
  for (const auto& step : steps) {
    // What the window does with Tab: the focus moves, and starts again from the first when nothing takes it.
    if (!window.child_focus(step.direction)) {
      window.unset_focus();
      window.child_focus(step.direction);
    }
    EXPECT_EQ(focused(), step.lands);
  }
  window.remove();
}

}  // namespace
}  // namespace veltra::platform::embedding
