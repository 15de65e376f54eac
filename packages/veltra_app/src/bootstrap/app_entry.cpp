// The application library's entry: one instance per window, on that window's event loop and messenger.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include "veltra/platform/async/loop.h"
#include "veltra/platform/embedding/app_entry.h"
#include "veltra/platform/messaging/messenger.h"

namespace veltra::app {

namespace embedding = platform::embedding;

namespace {

std::string describeArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return "Main window";
  std::string text = "Window arguments:";
  for (const auto& a : arguments) text += "\n" + a;
  return text;
}

// Until the application shell takes over, a window shows its title and what it was started with.
class RootApp final : public embedding::AppInstance {
 public:
  explicit RootApp(const embedding::AppContext& context)
      : messenger_(context.messenger), arguments_(context.arguments) {
    loop_.attach();
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box_->set_name("veltra-root");
    box_->set_valign(Gtk::ALIGN_CENTER);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_markup("<big><b>Veltra</b></big>");
    title->set_name("veltra-root-title");
    auto* args = Gtk::make_managed<Gtk::Label>(describeArguments(arguments_));
    args->set_name("veltra-root-arguments");
    args->set_selectable(true);
    box_->pack_start(*title, Gtk::PACK_SHRINK);
    box_->pack_start(*args, Gtk::PACK_SHRINK);
    // The container may destroy the box first (when the window goes); forget it then.
    box_->add_destroy_notify_callback(&box_, [](void* slot) -> void* {
      *static_cast<Gtk::Box**>(slot) = nullptr;
      return nullptr;
    });
    context.root->add(*box_);
    box_->show_all();
    root_ = context.root;
  }

  ~RootApp() override {
    if (box_) {
      box_->remove_destroy_notify_callback(&box_);
      if (box_->get_parent() == root_) root_->remove(*box_);
    }
    loop_.detach();
  }

 private:
  platform::async::Loop loop_;
  std::shared_ptr<platform::messaging::BinaryMessenger> messenger_;
  std::vector<std::string> arguments_;
  Gtk::Container* root_ = nullptr;
  Gtk::Box* box_ = nullptr;
};

}  // namespace

}  // namespace veltra::app

extern "C" __attribute__((visibility("default"))) veltra::platform::embedding::AppInstance* veltra_app_start(
    const veltra::platform::embedding::AppContext* context) {
  if (!context || !context->root) return nullptr;
  Gtk::Main::init_gtkmm_internals();
  return new veltra::app::RootApp(*context);
}
