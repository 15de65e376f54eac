#include "veltra/platform/embedding/multi_window.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "veltra/platform/embedding/view.h"
#include "veltra/platform/messaging/method_channel.h"

namespace veltra::platform::embedding {

using messaging::List;
using messaging::Map;
using messaging::MethodCall;
using messaging::MethodChannel;
using messaging::MethodResponse;
using messaging::MethodResult;
using messaging::Value;

struct MultiWindow::Entry {
  std::string id;
  std::string argument;
  View* view = nullptr;
  GtkWidget* window = nullptr;  // null for the main window, which the executable owns
  std::shared_ptr<bool> alive;
};

MultiWindow& MultiWindow::instance() {
  static MultiWindow component;
  return component;
}

void MultiWindow::addWindowCreatedCallback(WindowCreatedCallback callback) {
  if (callback) callbacks_.push_back(std::move(callback));
}

namespace {

Value infoValue(const WindowInfo& info) {
  return Map{{"windowId", info.id}, {"arguments", info.argument}};
}

void onWindowDestroyed(GtkWidget*, gpointer data) {
  auto* alive = static_cast<std::shared_ptr<bool>*>(data);
  **alive = false;
}

void onViewDestroyed(GtkWidget*, gpointer view) { MultiWindow::instance().forget(static_cast<View*>(view)); }

void deleteAliveFlag(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<bool>*>(data); }

}  // namespace

std::string MultiWindow::createWindow(const std::string& argument) {
  ensureGtkmm();
  auto* entry = new Entry;
  entry->id = std::to_string(nextId_++);
  entry->argument = argument;
  entry->alive = std::make_shared<bool>(true);
  entry->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(entry->window), 1280, 800);
  // The application keeps running while a secondary window is open.
  if (!entries_.empty() && entries_.front()->view) {
    if (auto* top = gtk_widget_get_toplevel(GTK_WIDGET(entries_.front()->view->gobj())); GTK_IS_WINDOW(top)) {
      if (auto* app = gtk_window_get_application(GTK_WINDOW(top))) {
        gtk_application_add_window(app, GTK_WINDOW(entry->window));
      }
    }
  }
  auto* view = Gtk::make_managed<View>(Project{{argument}, libraryPath_, entry_});
  entry->view = view;
  gtk_container_add(GTK_CONTAINER(entry->window), GTK_WIDGET(view->gobj()));
  view->show();
  entries_.push_back(entry);
  g_signal_connect_data(entry->window, "destroy", G_CALLBACK(onWindowDestroyed),
                        new std::shared_ptr<bool>(entry->alive), deleteAliveFlag, GConnectFlags{});
  attach(*view);
  for (auto& callback : std::vector<WindowCreatedCallback>(callbacks_)) callback(view->registry());
  return entry->id;
}

bool MultiWindow::closeWindow(const std::string& id) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](Entry* e) { return e->id == id && *e->alive; });
  if (it == entries_.end() || !(*it)->window) return false;
  gtk_widget_destroy((*it)->window);
  return true;
}

std::vector<WindowInfo> MultiWindow::windows() const {
  std::vector<WindowInfo> out;
  for (auto* e : entries_) {
    if (*e->alive) out.push_back({e->id, e->argument});
  }
  return out;
}

View* MultiWindow::viewOf(const std::string& id) const {
  for (auto* e : entries_) {
    if (e->id == id && *e->alive) return e->view;
  }
  return nullptr;
}

std::string MultiWindow::idOf(const View* view) const {
  for (auto* e : entries_) {
    if (e->view == view && *e->alive) return e->id;
  }
  return {};
}

void MultiWindow::forget(const View* view) {
  for (auto* e : entries_) {
    if (e->view == view) *e->alive = false;
  }
  std::erase_if(entries_, [](Entry* e) {
    if (*e->alive) return false;
    delete e;
    return true;
  });
}

void MultiWindow::attach(View& view) {
  if (idOf(&view).empty()) {
    auto* entry = new Entry;
    entry->id = kMainWindowId;
    entry->view = &view;
    entry->alive = std::make_shared<bool>(true);
    entries_.insert(entries_.begin(), entry);
  }
  // The view tells the component when it goes, so its id is never handed out for a dead view.
  if (!g_object_get_data(G_OBJECT(view.gobj()), "veltra-multi-window")) {
    g_object_set_data(G_OBJECT(view.gobj()), "veltra-multi-window", this);
    g_signal_connect(view.gobj(), "destroy", G_CALLBACK(onViewDestroyed), &view);
  }

  MethodChannel channel(view.messenger(), kMultiWindowChannel);
  channel.setMethodCallHandler([this, v = &view](const MethodCall& call, MethodResult result) {
    const Value& args = call.arguments;
    if (call.method == "createWindow") {
      auto argument = args.findString("arguments");
      return result.success(createWindow(argument ? *argument : std::string()));
    }
    if (call.method == "currentWindow") {
      std::string id = idOf(v);
      for (const auto& w : windows()) {
        if (w.id == id) return result.success(infoValue(w));
      }
      return result.error("WINDOW_NOT_FOUND", "The window is gone");
    }
    if (call.method == "getAllWindows") {
      List list;
      for (const auto& w : windows()) list.push_back(infoValue(w));
      return result.success(std::move(list));
    }
    if (call.method == "invokeMethod") {
      auto id = args.findString("windowId");
      auto method = args.findString("method");
      if (!id || !method) return result.error("INVALID_ARGUMENTS", "windowId and method must be strings");
      View* target = viewOf(*id);
      if (!target) return result.error("WINDOW_NOT_FOUND", "No window with id " + *id);
      const Value* forwarded = args.find("arguments");
      // The receiving window learns who called it.
      Value delivered = Map{{"fromWindowId", idOf(v)}, {"arguments", forwarded ? *forwarded : Value()}};
      MethodChannel(target->messenger(), kMultiWindowChannel)
          .invokeMethod(*method, std::move(delivered),
                        [result](MethodResponse response) mutable { result.respond(response); });
      return;
    }
    if (call.method == "closeWindow") {
      auto id = args.findString("windowId");
      if (!id) return result.error("INVALID_ARGUMENTS", "windowId must be a string");
      return result.success(closeWindow(*id));
    }
    result.notImplemented();
  });
}

}  // namespace veltra::platform::embedding

extern "C" void multi_window_plugin_register_with_registrar(veltra::platform::embedding::PluginRegistrar* registrar) {
  if (!registrar) return;
  if (auto* view = registrar->view()) veltra::platform::embedding::MultiWindow::instance().attach(*view);
}
