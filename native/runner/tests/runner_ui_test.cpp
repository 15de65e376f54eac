#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "my_application.h"
#include "runner_host.h"
#include "veltra/platform/embedding/multi_window.h"
#include "veltra/platform/embedding/view.h"
#include "veltra/platform/messaging/method_channel.h"
#include "veltra/platform/ui/cut_theme.h"

namespace {

namespace embedding = veltra::platform::embedding;

GtkWidget* findByName(GtkWidget* widget, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = findByName(GTK_WIDGET(c->data), name);
  g_list_free(children);
  return found;
}

// Turns the main loop until the condition holds; a bound on the turns keeps a broken start from hanging the test.
template <class Pred>
bool iterateUntil(Pred pred) {
  for (int i = 0; i < 1000000 && !pred(); ++i) g_main_context_iteration(nullptr, FALSE);
  return pred();
}

std::string windowTitle(GtkWindow* window) {
  if (const char* t = gtk_window_get_title(window)) return t;
  GtkWidget* bar = gtk_window_get_titlebar(window);
  if (bar && GTK_IS_HEADER_BAR(bar)) return gtk_header_bar_get_title(GTK_HEADER_BAR(bar));
  return {};
}

// The shell's first screens: the splash, or the page that says the start-up failed (this test's folder has no
// configuration beside it).
bool showsTheShell(embedding::View* view) {
  GtkWidget* root = GTK_WIDGET(view->gobj());
  return iterateUntil([&] { return findByName(root, "veltra-splash") || findByName(root, "veltra-startup-failure"); });
}


// An application registers on the session bus once per process, so each test needs a process of its own (as ctest
// runs them).
struct RunnerUiTest : ::testing::Test {
  static void SetUpTestSuite() {
    // Tests run side by side on one session bus; each process is its own application.
    std::string id = "app.veltra.RunnerTest" + std::to_string(getpid());
    g_setenv("VELTRA_APPLICATION_ID", id.c_str(), TRUE);
    gtk_init(nullptr, nullptr);
    veltra::platform::ui::testing::useCutTheme();
  }

  MyApplication* app = nullptr;
  ~RunnerUiTest() override {
    if (app) {
      if (GtkWindow* w = my_application_main_window(app)) gtk_widget_destroy(GTK_WIDGET(w));
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_object_unref(app);
    }
  }

  // Starts the application as main() would, with the command line given; answers its main window.
  GtkWindow* launch(std::vector<std::string> args, const char* library, MyApplicationHost host, guint shownAnywayAfterMs) {
    app = my_application_new();
    my_application_set_window_shown_anyway_after(app, shownAnywayAfterMs);
    my_application_set_library_path(app, library);
    my_application_set_host(app, host);
    std::vector<char*> argv{const_cast<char*>("veltra")};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar** arguments = argv.data();
    int status = -1;
    G_APPLICATION_GET_CLASS(app)->local_command_line(G_APPLICATION(app), &arguments, &status);
    EXPECT_EQ(status, 0);
    return my_application_main_window(app);
  }

  // Starts the application and waits until its view runs.
  embedding::View* start(std::vector<std::string> args, const char* library = VELTRA_TEST_APP_LIBRARY) {
    // The window comes first; its view once the host is loaded.
    EXPECT_NE(launch(std::move(args), library, {nullptr, veltra_runner_host_attach, nullptr}, 0), nullptr);
    iterateUntil([&] { return my_application_main_view(app) != nullptr; });
    embedding::View* view = my_application_main_view(app);
    if (!view) return nullptr;
    EXPECT_TRUE(iterateUntil([&] { return view->started(); }));
    return view;
  }
};

TEST_F(RunnerUiTest, MainWindowHasItsTitleAndSizeAndPassesTheArgumentsOn) {
  embedding::View* view = start({"--route", "two words", "{\"k\":1}"});
  ASSERT_NE(view, nullptr);
  GtkWindow* window = my_application_main_window(app);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(windowTitle(window).rfind("Veltra - Plan to Achieve", 0), 0u) << windowTitle(window);
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_TRUE(iterateUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(window)); }));
  EXPECT_EQ(view->arguments(), (std::vector<std::string>{"--route", "two words", "{\"k\":1}"}));
  EXPECT_TRUE(showsTheShell(view));
}

TEST_F(RunnerUiTest, WithoutArgumentsTheLibraryStartsAsTheMainWindow) {
  embedding::View* view = start({});
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->arguments().empty());
  EXPECT_TRUE(showsTheShell(view));
  EXPECT_EQ(findByName(GTK_WIDGET(view->gobj()), "veltra-root-arguments"), nullptr);
}

TEST_F(RunnerUiTest, SecondaryWindowsGetTheirArgumentAndCloseOnRequest) {
  embedding::View* main = start({});
  ASSERT_NE(main, nullptr);
  auto& component = embedding::MultiWindow::instance();
  const std::string payload = R"({"type":"multiWindow","entries":[]})";
  std::string id = component.createWindow(payload);
  embedding::View* secondary = component.viewOf(id);
  ASSERT_NE(secondary, nullptr);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(secondary->gobj()));
  EXPECT_FALSE(gtk_widget_get_visible(window)) << "secondary windows start hidden";
  ASSERT_TRUE(iterateUntil([&] { return secondary->started(); }));
  // The window's start-up reads its argument: a pop-out without entries has no route to open and stops there.
  EXPECT_TRUE(iterateUntil([&] { return findByName(GTK_WIDGET(secondary->gobj()), "veltra-startup-failure") != nullptr; }));
  EXPECT_FALSE(gtk_widget_get_visible(window)) << "a window that cannot start is never shown";

  auto windows = component.windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].argument, "");
  EXPECT_EQ(windows[1].id, id);
  EXPECT_EQ(windows[1].argument, payload);

  close_secondary_window(secondary);
  EXPECT_EQ(component.viewOf(id), nullptr);
  EXPECT_EQ(component.windows().size(), 1u);
  // A view without a window around it is left alone.
  close_secondary_window(nullptr);
  EXPECT_NE(my_application_main_window(app), nullptr);
}

// The window waits unshown for the application to show it with its first screen: the host's preparation runs once,
// then the view exists and starts the library; a start that shows nothing gets its window shown after the delay.
struct FirstFrameWork {
  static inline MyApplication* app = nullptr;
  static inline int runs = 0;
  static inline bool windowShown = false;
  static inline bool viewExisted = true;
  static void run() {
    ++runs;
    GtkWindow* window = my_application_main_window(app);
    windowShown = window && gtk_widget_get_visible(GTK_WIDGET(window));
    viewExisted = my_application_main_view(app) != nullptr;
  }
};

TEST_F(RunnerUiTest, TheWindowWaitsUnshownWhileTheDeferredWorkRunsOnceAndItsViewStarts) {
  GtkWindow* window = launch({}, VELTRA_TEST_APP_LIBRARY, {FirstFrameWork::run, veltra_runner_host_attach, nullptr}, 60000);
  FirstFrameWork::app = app;
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(gtk_widget_get_realized(GTK_WIDGET(window)));
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(window)), nullptr);
  EXPECT_EQ(my_application_main_view(app), nullptr);
  EXPECT_EQ(FirstFrameWork::runs, 0);

  ASSERT_TRUE(iterateUntil([&] { return my_application_main_view(app) != nullptr; }));
  embedding::View* view = my_application_main_view(app);
  EXPECT_EQ(FirstFrameWork::runs, 1);
  EXPECT_FALSE(FirstFrameWork::windowShown);
  EXPECT_FALSE(FirstFrameWork::viewExisted);
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(window)), GTK_WIDGET(view->gobj()));
  EXPECT_TRUE(iterateUntil([&] { return view->started(); }));
  EXPECT_TRUE(showsTheShell(view));

  // A second activation brings the window to the front and sets nothing up again.
  g_application_activate(G_APPLICATION(app));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(FirstFrameWork::runs, 1);
  EXPECT_EQ(my_application_main_view(app), view);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

// A library whose view shows nothing of its own.
TEST_F(RunnerUiTest, AStartThatShowsNoScreenHasItsWindowShownAfterTheDelay) {
  GtkWindow* window = launch({}, VELTRA_PROBE_APP_LIBRARY, {nullptr, veltra_runner_host_attach, nullptr}, 50);
  ASSERT_NE(window, nullptr);
  gint64 started = g_get_monotonic_time();
  EXPECT_TRUE(iterateUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(window)); }));
  EXPECT_GE(g_get_monotonic_time() - started, 40 * 1000);
}

// With a library that lets the test speak for each window: what a secondary window's logic can reach.
TEST_F(RunnerUiTest, SecondaryWindowsGetThePluginsAndACloseChannelThatAnyCallCloses) {
  namespace messaging = veltra::platform::messaging;
  embedding::View* main = start({"main"}, VELTRA_PROBE_APP_LIBRARY);
  ASSERT_NE(main, nullptr);
  using ProbeMessenger = std::shared_ptr<messaging::BinaryMessenger>* (*)(const char*);
  void* handle = dlopen(VELTRA_PROBE_APP_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto probe = reinterpret_cast<ProbeMessenger>(dlsym(handle, "probe_messenger"));
  ASSERT_NE(probe, nullptr);

  auto& component = embedding::MultiWindow::instance();
  const std::string payload = R"({"type":"videoExport"})";
  std::string id = component.createWindow(payload);
  embedding::View* secondary = component.viewOf(id);
  ASSERT_NE(secondary, nullptr);
  ASSERT_TRUE(iterateUntil([&] { return secondary->started(); }));
  ASSERT_NE(probe(payload.c_str()), nullptr);
  auto messenger = *probe(payload.c_str());
  auto mainMessenger = *probe("main");

  auto answer = [&](std::shared_ptr<messaging::BinaryMessenger> m, const char* channel, const char* method,
                    messaging::Value args) {
    std::optional<messaging::MethodResponse> got;
    messaging::MethodChannel(std::move(m), channel).invokeMethod(method, std::move(args), [&](messaging::MethodResponse r) {
      got = std::move(r);
    });
    EXPECT_TRUE(iterateUntil([&] { return got.has_value(); }));
    return got.value_or(messaging::MethodResponse::notImplemented());
  };
  using Kind = messaging::MethodResponse::Kind;
  messaging::Value free = messaging::Map{{"type", "free"}};
  EXPECT_EQ(answer(messenger, "storage_meter", "getDiskSpace", free).kind, Kind::Success);
  EXPECT_EQ(answer(messenger, "vesk", "config", messaging::Map{{"configParam", "x"}}).kind, Kind::Success);
  EXPECT_EQ(answer(messenger, "veltra/multi_window", "currentWindow", {}).kind, Kind::Success);
  // Only secondary windows have a close channel.
  EXPECT_EQ(answer(mainMessenger, "Veltra/secondary_close", "close", {}).kind, Kind::NotImplemented);
  EXPECT_NE(my_application_main_window(app), nullptr);

  auto closed = answer(messenger, "Veltra/secondary_close", "anything at all", {});
  EXPECT_EQ(closed.kind, Kind::Success);
  EXPECT_TRUE(closed.result.isNull());
  EXPECT_EQ(component.viewOf(id), nullptr);
  EXPECT_NE(my_application_main_window(app), nullptr);
}

// Two starts of the program on one session: the second hands over to the first and ends with 0.
TEST(SingleInstance, ASecondStartBringsTheFirstToTheFrontAndExitsWithZero) {
  std::string id = "app.veltra.SingleInstance" + std::to_string(getpid());
  // An empty data folder: the start-up stops at its configuration, without asking any backend.
  std::string data = std::filesystem::temp_directory_path() / ("veltra-single-" + std::to_string(getpid()));
  std::filesystem::create_directories(data);
  std::string firstLog = data + "/first.log";
  auto spawn = [&](const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("VELTRA_APPLICATION_ID", id.c_str(), 1);
      setenv("VELTRA_DATA_DIR", data.c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      FILE* out = freopen(log.c_str(), "w", stderr);
      (void)out;
      execl(VELTRA_EXECUTABLE, VELTRA_EXECUTABLE, static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  auto onBus = [&] {
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", id.c_str()),
                                                            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply, "(b)", &owned);
    return owned == TRUE;
  };
  auto readLog = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  pid_t first = spawn(firstLog);
  ASSERT_GT(first, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!onBus() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(onBus()) << readLog(firstLog);

  pid_t second = spawn(data + "/second.log");
  int status = -1;
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(second, &status, WNOHANG) == second) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) kill(second, SIGKILL);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(readLog(data + "/second.log").find("App is already running, exiting"), std::string::npos);
  while (readLog(firstLog).find("App is focused") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(readLog(firstLog).find("App is focused"), std::string::npos) << readLog(firstLog);
  kill(first, SIGTERM);
  waitpid(first, &status, 0);
  std::filesystem::remove_all(data);
}

}  // namespace
