#include "widgets/root_view.h"

#include <mutex>
#include <set>

#include "veltra/authentication_controller/idle_detector.h"
#include "veltra/core/shared/configs/configurations_service.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/platform/logging/logging.h"
#include "widgets/shell_css.h"

namespace veltra::app {

std::chrono::minutes lockTimeoutOf(const nlohmann::json& values, const void* warnKey) {
  std::string problem;
  auto group = values.is_object() ? values.find("pinCode") : values.end();
  if (!values.is_object() || group == values.end() || !group->is_object()) {
    problem = "Missing Configuration Key pinCode";
  } else {
    auto found = group->find("lockTimeoutMinutes");
    if (found != group->end() && found->is_number_integer() && found->get<std::int64_t>() > 0) {
      return std::chrono::minutes(found->get<std::int64_t>());
    }
    problem = "\"pinCode\"/\"lockTimeoutMinutes\" is not a positive whole number";
  }
  // Warn once per configuration, not at every layout pass.
  static std::mutex mutex;
  static std::set<const void*> warned;
  std::lock_guard lock(mutex);
  if (warned.insert(warnKey).second) {
    platform::logging::Logger("RootWidget")
        .warning("No idle time-out in the configuration (" + problem + "); locking after " +
                 std::to_string(kDefaultLockTimeoutMinutes) + " minutes");
  }
  return std::chrono::minutes(kDefaultLockTimeoutMinutes);
}

std::chrono::minutes lockTimeout(const core::ConfigurationsService* configurations) {
  static const nlohmann::json kNone = nlohmann::json::object();
  return lockTimeoutOf(configurations ? configurations->values() : kNone, configurations);
}

RootWidget::RootWidget(RailContext rail, std::function<std::chrono::milliseconds()> idleTimeout,
                       std::function<void()> onIdle, std::shared_ptr<const core::LoadedLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), idleTimeout_(std::move(idleTimeout)), texts_(std::move(texts)) {
  set_name("veltra-root-view");
  rail_ = Gtk::make_managed<CustomNavigationRail>(std::move(rail));
  pack_start(*rail_, false, false);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_->set_hexpand(true);
  content_->set_vexpand(true);
  // Only the content counts as activity: the rail lies outside the detector.
  idle_ = Gtk::make_managed<authentication_controller::IdleDetector>(idleTimeout_(), *content_, std::move(onIdle));
  idle_->set_hexpand(true);
  pack_start(*idle_, true, true);
  show_all();
}

RootWidget::~RootWidget() = default;

void RootWidget::refreshIdleTimeout() { idle_->timer().setTimeout(idleTimeout_()); }

void RootWidget::setPage(Gtk::Widget* page) {
  refreshIdleTimeout();
  if (guard_) {
    discardWidget(guard_);
    guard_ = nullptr;
  }
  page_ = page;
  if (!page) return;
  auto* guard = Gtk::make_managed<core::AdaptiveScreenSupport>(800, page, *texts_);
  guard->set_hexpand(true);
  guard->set_vexpand(true);
  content_->pack_start(*guard, true, true);
  guard->show_all();
  guard_ = guard;
}

}  // namespace veltra::app
