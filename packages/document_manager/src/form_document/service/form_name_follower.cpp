#include "veltra/document_manager/form_document/service/form_name_follower.h"

#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

struct FormNameFollower::State {
  platform::tsid::Tsid formId;
  Rename rename;
  std::function<void(const std::string&)> onStored;
  std::deque<std::string> pending;
  bool running = false;
  bool alive = true;
  platform::async::Future<void> draining;

  // One rename at a time, in the order asked.
  static platform::async::Future<void> drain(std::shared_ptr<State> s) {
    static const platform::logging::Logger logger("FormBloc");
    while (!s->pending.empty()) {
      std::string name = std::move(s->pending.front());
      s->pending.pop_front();
      bool stored = false;
      std::optional<std::string> error;
      try {
        stored = co_await s->rename(s->formId, name);
      } catch (const std::exception& e) {
        error = e.what();
      }
      if (!s->alive) break;
      if (stored) {
        s->onStored(name);
      } else {
        logger.warning(kFailedToUpdateFormName, error);
      }
    }
    s->running = false;
  }
};

FormNameFollower::FormNameFollower(platform::async::Stream<std::string> requests, platform::tsid::Tsid formId,
                                   Rename rename, std::function<void(const std::string&)> onStored)
    : state_(std::make_shared<State>()) {
  state_->formId = formId;
  state_->rename = std::move(rename);
  state_->onStored = std::move(onStored);
  std::weak_ptr<State> weak = state_;
  subscription_ = requests.listen([weak](std::string name) {
    auto s = weak.lock();
    if (!s || !s->alive) return;
    s->pending.push_back(std::move(name));
    if (s->running) return;
    s->running = true;
    s->draining = State::drain(s);
  });
}

FormNameFollower::~FormNameFollower() {
  state_->alive = false;
  state_->pending.clear();
  subscription_.cancel().ignore();
}

}  // namespace veltra::document_manager
