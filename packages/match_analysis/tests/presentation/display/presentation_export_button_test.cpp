// The video export from the presentation's header inside a workspace: the button opens the configuration dialog,
// a folder picked there and a typed name start an export in a second window of the process (its own loop, calls
// between the two windows posted to the other's loop as the multi-window transport does), which renders the
// presentation, reports back and closes; the workspace tells "Video exported" and the file is in the folder.

#include <gdk/gdkkeysyms.h>

#include <map>

#include <nlohmann/json.hpp>

#include "presentation_screen_fixture.h"
#include "veltra/assets_manager/folder_picker.h"
#include "veltra/match_analysis/project_management/workspace_view.h"
#include "veltra/match_analysis/testing/function_ref.h"
#include "veltra/match_analysis/video_export_window.h"
#include "video_export/window/export_dialog.h"

namespace veltra::match_analysis::presentation::testing {
namespace {

namespace async = platform::async;
using platform::messaging::Value;

// Two windows of one process: the workspace's ("1", on the fixture's loop) and the export window each launch
// makes ("2", "3", ..., each on a loop of its own driven by the toolkit's main context).
class TwoWindows {
 public:
  class Port final : public ExportWindowsPort {
   public:
    Port(TwoWindows* hub, std::string id, async::Loop* loop) : hub_(hub), id_(std::move(id)), loop_(loop) {}
    async::Future<std::string> ownId() override { return async::Future<std::string>::value(id_); }
    async::Future<std::optional<std::string>> hostId() override {
      return async::Future<std::optional<std::string>>::value(std::optional<std::string>("1"));
    }
    async::Future<std::string> createHidden(std::string argument) override {
      if (!hub_) return async::Future<std::string>::failWith(std::runtime_error("The windows have gone"));
      return async::Future<std::string>::value(hub_->openExportWindow(std::move(argument)));
    }
    async::Future<Value> call(std::string windowId, std::string method, Value arguments) override {
      if (!hub_) return async::Future<Value>::failWith(std::runtime_error("The windows have gone"));
      return hub_->deliver(id_, windowId, std::move(method), std::move(arguments));
    }
    // The hub goes before the workspace that holds this port.
    void detach() { hub_ = nullptr; }
    void addHandler(std::string method, Handler handler) override { handlers[method] = std::move(handler); }
    void onWindowGone(std::function<void(const std::string&)> listener) override { gone = std::move(listener); }

    std::map<std::string, Handler> handlers;
    std::function<void(const std::string&)> gone;
    async::Loop* loop() const { return loop_; }

   private:
    TwoWindows* hub_;
    std::string id_;
    async::Loop* loop_;
  };

  class Chrome final : public ExportWindowChrome {
   public:
    Chrome(TwoWindows* hub, std::string id) : hub_(hub), id_(std::move(id)) {}
    async::Future<void> setTitle(std::string) override { return async::Future<void>::value(); }
    async::Future<void> setPreventClose(bool) override { return async::Future<void>::value(); }
    async::Future<void> showWhenReady(int width, int height, bool, std::string title) override {
      if (auto* w = hub_->windowOf(id_)) {
        w->gtk.set_title(title);
        w->gtk.resize(width, height);
        w->gtk.show_all();
      }
      return async::Future<void>::value();
    }
    async::Future<void> close() override {
      hub_->closeExportWindow(id_);
      return async::Future<void>::value();
    }
    void setCloseListener(std::function<void()>) override {}

   private:
    TwoWindows* hub_;
    std::string id_;
  };

  struct ExportWindow {
    std::string id;
    std::unique_ptr<async::Loop> loop;
    std::shared_ptr<Port> port;
    Gtk::Window gtk;
    bool open = true;
  };

  explicit TwoWindows(async::Loop& mainLoop) : main(std::make_shared<Port>(this, "1", &mainLoop)) {}
  ~TwoWindows() {
    main->detach();
    for (auto& w : windows_) {
      w->port->detach();
      if (w->open) w->gtk.hide();
      w->loop->detach();
    }
  }

  ExportWindow* windowOf(const std::string& id) {
    for (auto& w : windows_) {
      if (w->id == id && w->open) return w.get();
    }
    return nullptr;
  }
  std::vector<std::string> arguments;
  std::vector<std::string> failures;
  std::shared_ptr<Port> main;

 private:
  std::string openExportWindow(std::string argument) {
    arguments.push_back(argument);
    auto w = std::make_unique<ExportWindow>();
    w->id = std::to_string(2 + windows_.size());
    w->loop = std::make_unique<async::Loop>();
    w->loop->attach();
    w->port = std::make_shared<Port>(this, w->id, w->loop.get());
    VideoExportWindowEnvironment env;
    env.argument = std::move(argument);
    env.windows = w->port;
    env.chrome = std::make_shared<Chrome>(this, w->id);
    env.portuguese = false;
    auto* gtk = &w->gtk;
    env.show = [gtk](Gtk::Widget* content) {
      gtk->add(*content);
      gtk->set_default_size(460, 228);
    };
    // The window starts on its own loop once made, as a secondary window does.
    w->loop->post([env]() mutable { async::unawaited(VideoExportWindowApp::run(std::move(env))); });
    std::string id = w->id;
    windows_.push_back(std::move(w));
    return id;
  }
  void closeExportWindow(const std::string& id) {
    auto* w = windowOf(id);
    if (!w) return;
    w->open = false;
    w->gtk.hide();
    auto mainPort = main;
    main->loop()->post([mainPort, id] {
      if (mainPort->gone) mainPort->gone(id);
    });
  }
  async::Future<Value> deliver(const std::string& from, const std::string& to, std::string method, Value arguments) {
    // What the export windows tell the launching window of a failure, so that a test stops at once on one.
    if (to == "1" && method == "exportMessage") {
      const std::string* type = arguments.findString("type");
      const std::string* reason = arguments.findString("reason");
      if (type && *type == "error") failures.push_back(reason ? *reason : "an export failure without a reason");
    }
    Port* target = to == "1" ? main.get() : nullptr;
    if (auto* w = windowOf(to)) target = w->port.get();
    if (!target) return async::Future<Value>::failWith(std::runtime_error("No window with id " + to));
    async::Completer<Value> answer;
    target->loop()->post([target, answer, method, from, arguments]() mutable {
      auto it = target->handlers.find(method);
      if (it == target->handlers.end()) {
        answer.complete(Value());
        return;
      }
      it->second(from, arguments).onComplete([answer](const async::Future<Value>& r) mutable {
        if (r.hasError()) {
          answer.completeError(r.errorPtr());
        } else {
          answer.complete(r.result());
        }
      });
    });
    return answer.future();
  }

  std::vector<std::unique_ptr<ExportWindow>> windows_;
};

// The desktop's chooser, answering with the folder the user picks.
class PickedFolder final : public assets_manager::FolderPickerService {
 public:
  explicit PickedFolder(std::string folder) : folder_(std::move(folder)) {}
  async::Future<std::optional<std::string>> pickDirectory(std::string title, Gtk::Window* parent) override {
    titles.push_back(title);
    parents.push_back(parent);
    return async::Future<std::optional<std::string>>::value(std::optional<std::string>(folder_));
  }
  std::vector<std::string> titles;
  std::vector<Gtk::Window*> parents;

 private:
  std::string folder_;
};

class PresentationExport : public PresentationScreen {
 protected:
  // Like `live`, with room for a whole export on a loaded machine.
  void longLive(match_analysis::testing::FunctionRef<bool()> done, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + 300s;
    async::Loop::Scope scope(host.loop);
    auto last = std::chrono::steady_clock::now();
    async::testing::IdlePause pause;
    while (!done()) {
      pump();
      auto now = std::chrono::steady_clock::now();
      host.loop.advance(std::chrono::duration_cast<async::Duration>(now - last));
      last = now;
      ASSERT_LT(now, deadline) << "waited in vain for: " << what;
      pause.after(host.loop.runOnce() || gtk_events_pending());
    }
    pump();
  }
  fs::path folder = PresentationClips::get().folder / "exports";
};

TEST_F(PresentationExport, TheHeadersButtonExportsThePresentationInASecondWindow) {
  fs::create_directories(folder);
  openContent(std::vector<PlayableVideoCutPtr>{playable(cutA), playable(cutB)});
  close();
  WorkspaceContainer::open(project);
  live([&] { return bloc->state().stage == WorkspaceStage::playVideo; }, "the workspace");
  TwoWindows windows(host.loop);
  auto picker = std::make_shared<PickedFolder>(folder.string());
  MAProjectManagementView* workspace = nullptr;
  {
    async::Loop::Scope scope(host.loop);
    workspace = new MAProjectManagementView(bloc, host.broker);
    video_export::VideoExportServices services;
    services.windows = windows.main;
    services.folderPicker = picker;
    workspace->videoExport = services;
  }
  showWithShortcuts(workspace);
  send(StartPresentation{});
  auto shown = [&] { return dynamic_cast<PresentationView*>(workspace->stage()); };
  live([&] { return shown() && shown()->content() && shown()->content()->controller()->isInitialized(); },
       "the presentation on the workspace's stage");
  auto& header = shown()->content()->header();
  auto* button = dynamic_cast<video_export::VideoExportButton*>(header.exportButton());
  ASSERT_NE(button, nullptr) << "the header's export button";
  live([&] { return button->get_mapped() && button->get_allocated_width() > 1; }, "the button on screen");
  EXPECT_EQ(button->get_tooltip_text(), "Export video");
  // Between the cuts library and save, as the header lays them out.
  int libraryX = 0, buttonX = 0, saveX = 0, y = 0;
  header.cutsLibraryButton().translate_coordinates(header, 0, 0, libraryX, y);
  button->translate_coordinates(header, 0, 0, buttonX, y);
  header.saveButton().translate_coordinates(header, 0, 0, saveX, y);
  EXPECT_LT(libraryX, buttonX);
  EXPECT_LT(buttonX, saveX);
  std::string headerPng = (fs::path(::testing::TempDir()) / "presentation_header_export.png").string();
  ASSERT_TRUE(uit::snapshot(header, headerPng));
  RecordProperty("screenshot", headerPng);

  uit::click(*button);
  live([&] { return button->openDialog() && button->openDialog()->selectButton().get_mapped() &&
                    button->openDialog()->selectButton().get_allocated_width() > 1; },
       "the configuration dialog");
  auto* dialog = button->openDialog();
  uit::click(dialog->selectButton());
  live([&] { return dialog->folderLabel().get_text() == folder.string(); }, "the picked folder");
  ASSERT_EQ(picker->titles, std::vector<std::string>{"Select destination folder..."});
  EXPECT_EQ(picker->parents[0], dialog) << "the chooser stays above the dialog";
  dialog->nameField().set_text(" match export ");
  dialog->nameField().grab_focus();
  uit::pressKey(*dialog, GDK_KEY_Return);
  live([&] { return !windows.arguments.empty(); }, "the export window made");
  auto* exportWindow = windows.windowOf("2");
  ASSERT_NE(exportWindow, nullptr);
  live(
      [&] {
        return !windows.failures.empty() || !windows.windowOf("2") ||
               uit::showsText(windows.windowOf("2")->gtk, "Exporting video...");
      },
      "the export window's progress");

  bool told = false;
  std::string failure;
  longLive(
      [&] {
        told = told || uit::showsText(window, "Video exported");
        if (!windows.failures.empty()) {
          failure = windows.failures.back();
        } else if (uit::showsText(window, "Video export failed")) {
          failure = "the button told a failed export";
        } else if (uit::showsText(window, "Export cancelled")) {
          failure = "the button told a cancelled export";
        }
        return !failure.empty() || (told && !windows.windowOf("2"));
      },
      "the export's snack bar and its window closed");
  ASSERT_TRUE(failure.empty()) << failure;
  fs::path output = folder / "match export.mp4";
  ASSERT_TRUE(fs::exists(output));
  EXPECT_GT(fs::file_size(output), 1000u);
  // The presentation's two cuts, in its order, each read from its video.
  auto argument = nlohmann::json::parse(windows.arguments[0]);
  ASSERT_EQ(argument["segments"].size(), 2u);
  EXPECT_EQ(argument["segments"][0]["end"].get<std::int64_t>() - argument["segments"][0]["start"].get<std::int64_t>(),
            2000);
  EXPECT_EQ(argument["mainWindowId"], "1");
  EXPECT_EQ(argument["output_path"], output.string());
}

}  // namespace
}  // namespace veltra::match_analysis::presentation::testing
