#pragma once
// What the shell's display tests read off a widget tree: the texts shown and the widgets of a kind; and what
// they start the shell with: a fresh preferences folder and the staged assets.

#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/core/shared/application_mode/application_modes.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/platform/async/function_ref.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::app::screens {

// Every text of the visible labels below a widget, in tree order.
inline void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (!widget.get_visible()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) collectTexts(*child, out);
  }
}

inline bool shows(Gtk::Widget& widget, const std::string& text) {
  std::vector<std::string> texts;
  collectTexts(widget, texts);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

template <class T>
T* findWidget(Gtk::Widget& widget) {
  if (auto* found = dynamic_cast<T*>(&widget)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (auto* child : container->get_children()) {
      if (auto* found = findWidget<T>(*child)) return found;
    }
  }
  return nullptr;
}

// An empty folder of this run for the preferences (device id, locale); GLib reads the variable once, before the
// first test.
inline std::string freshUserData(const std::string& name) {
  // Removed when the test program ends, so repeated runs leave no databases behind in the temporary folder.
  struct RemovedAtExit {
    std::vector<std::string> dirs;
    ~RemovedAtExit() {
      std::error_code ignored;
      for (const auto& d : dirs) std::filesystem::remove_all(d, ignored);
    }
  };
  static RemovedAtExit removed;
  std::string dir = std::filesystem::temp_directory_path() / ("veltra-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  removed.dirs.push_back(dir);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  return dir;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no file " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shipped assets of `stageDataDir`; whatever the build's flavour, the development configuration, which
// points at this machine only, pointed at `base`, with `appVersion` in place of the shipped one when given.
inline core::AssetReader stagedAssets(std::string stageDataDir, std::string base,
                                      std::optional<nlohmann::json> appVersion = std::nullopt) {
  return [stageDataDir, base, appVersion](const std::string& path) {
    std::string relative = path.rfind("assets/", 0) == 0 ? path.substr(7) : path;
    bool configuration = relative.rfind("configs/", 0) == 0;
    if (configuration) relative = "configs/configs_dev.json";
    std::string text = readFile(stageDataDir + "/" + relative);
    if (!configuration) return text;
    if (appVersion) {
      auto config = nlohmann::json::parse(text);
      config["appVersion"] = *appVersion;
      text = config.dump();
    }
    for (auto at = text.find("http://127.0.0.1:8080"); at != std::string::npos; at = text.find("http://127.0.0.1:8080", at)) {
      text.replace(at, 21, base);
      at += base.size();
    }
    return text;
  };
}

// The window is free once the synchronisation after sign-in has ended and no other began right after it (its
// lock's dialog would take every click and key); false when that did not happen within a minute.
inline bool synchronisationsAfterSignInEnded(platform::async::FunctionRef<bool()> unlocked) {
  namespace ui = platform::ui::testing;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    ui::iterateUntil(unlocked, 1000);
    if (unlocked() && !ui::iterateUntil([&] { return !unlocked(); }, 300)) return true;
  }
  return false;
}

}  // namespace veltra::app::screens
