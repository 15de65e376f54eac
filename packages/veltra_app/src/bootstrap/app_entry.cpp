// The application library's entry: one instance per window, on that window's event loop and messenger.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bootstrap/shell_window.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/embedding/app_entry.h"
#include "veltra/platform/messaging/messenger.h"

namespace veltra::app {

namespace embedding = platform::embedding;

namespace {

bool isSecondaryArgument(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && !arguments.front().empty() && arguments.front().front() == '{';
}

// VELTRA_DATA_DIR points the shell at another data folder than the one beside the executable.
std::optional<std::string> dataFolderOverride() {
  const char* dir = std::getenv("VELTRA_DATA_DIR");
  if (!dir || !*dir) return std::nullopt;
  return std::string(dir);
}

core::AssetReader folderReader(std::string folder) {
  return [folder](const std::string& assetPath) -> std::string {
    std::string relative = assetPath.rfind("assets/", 0) == 0 ? assetPath.substr(7) : assetPath;
    std::ifstream in(std::filesystem::path(folder) / relative, std::ios::binary);
    if (!in) throw core::ConfigurationError("Cannot read asset " + folder + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
}

class ShellApp final : public embedding::AppInstance {
 public:
  explicit ShellApp(const embedding::AppContext& context) : root_(context.root) {
    loop_.attach();
    if (isSecondaryArgument(context.arguments)) {
      startSecondary(context);
      return;
    }
    core::installTheme(gdk_screen_get_default());
    ShellEnvironment env;
    env.messenger = context.messenger;
    env.root = context.root;
    env.arguments = context.arguments;
    if (auto folder = dataFolderOverride()) {
      core::setAssetsRoot(*folder);
      env.assets = folderReader(*folder);
    }
    env.exitProcess = [](int code) { std::exit(code); };
    shell_ = ShellWindow::create(std::move(env));
    platform::async::unawaited(ShellWindow::runMainWindow(shell_));
  }

  ~ShellApp() override {
    if (shell_) shell_->detach();
    shell_.reset();
    if (label_) {
      label_->remove_destroy_notify_callback(&label_);
      if (label_->get_parent() == root_) root_->remove(*label_);
    }
    loop_.detach();
  }

 private:
  // Until the secondary start-up is built, a secondary window shows what it was started with.
  void startSecondary(const embedding::AppContext& context) {
    label_ = Gtk::make_managed<Gtk::Label>("Window arguments:\n" + context.arguments.front());
    label_->set_name("veltra-root-arguments");
    label_->add_destroy_notify_callback(&label_, [](void* slot) -> void* {
      *static_cast<Gtk::Label**>(slot) = nullptr;
      return nullptr;
    });
    context.root->add(*label_);
    label_->show();
  }

  platform::async::Loop loop_;
  Gtk::Container* root_ = nullptr;
  std::shared_ptr<ShellWindow> shell_;
  Gtk::Label* label_ = nullptr;
};

}  // namespace

}  // namespace veltra::app

extern "C" __attribute__((visibility("default"))) veltra::platform::embedding::AppInstance* veltra_app_start(
    const veltra::platform::embedding::AppContext* context) {
  if (!context || !context->root) return nullptr;
  Gtk::Main::init_gtkmm_internals();
  return new veltra::app::ShellApp(*context);
}
