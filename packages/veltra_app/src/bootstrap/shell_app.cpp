#include "bootstrap/shell_app.h"

#include <gtkmm/container.h>
#include <gtkmm/main.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/messaging/messenger.h"

namespace veltra::app {

namespace embedding = platform::embedding;

namespace {

ShellEnvironmentHook& environmentHook() {
  static ShellEnvironmentHook hook;
  return hook;
}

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
  explicit ShellApp(const embedding::AppContext& context) {
    loop_.attach();
    bool secondary = isSecondaryArgument(context.arguments);
    if (!secondary) core::installTheme(gdk_screen_get_default());
    ShellEnvironment env;
    env.messenger = context.messenger;
    env.root = context.root;
    env.arguments = context.arguments;
    if (auto folder = dataFolderOverride()) {
      core::setAssetsRoot(*folder);
      env.assets = folderReader(*folder);
    }
    env.exitProcess = [](int code) { std::exit(code); };
    if (environmentHook()) environmentHook()(env);
    platform::async::Loop::Scope scope(loop_);
    shell_ = ShellWindow::create(std::move(env));
    if (secondary) platform::async::unawaited(ShellWindow::runSecondaryWindow(shell_));
    else platform::async::unawaited(ShellWindow::runMainWindow(shell_));
  }

  ~ShellApp() override {
    {
      platform::async::Loop::Scope scope(loop_);
      if (shell_) shell_->detach();
      shell_.reset();
    }
    loop_.detach();
  }

  const std::shared_ptr<ShellWindow>& shell() const { return shell_; }
  platform::async::Loop& loop() { return loop_; }

 private:
  platform::async::Loop loop_;
  std::shared_ptr<ShellWindow> shell_;
};

}  // namespace

void setShellEnvironmentHook(ShellEnvironmentHook hook) { environmentHook() = std::move(hook); }

embedding::AppInstance* startShellApp(const embedding::AppContext* context) {
  if (!context || !context->root) return nullptr;
  Gtk::Main::init_gtkmm_internals();
  return new ShellApp(*context);
}

std::shared_ptr<ShellWindow> shellOf(const embedding::AppInstance* instance) {
  auto* app = dynamic_cast<const ShellApp*>(instance);
  return app ? app->shell() : nullptr;
}

platform::async::Loop* loopOf(embedding::AppInstance* instance) {
  auto* app = dynamic_cast<ShellApp*>(instance);
  return app ? &app->loop() : nullptr;
}

}  // namespace veltra::app
