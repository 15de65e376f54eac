#pragma once
// The window's locale held in memory: nothing is stored or sent to other windows.

#include <functional>
#include <map>
#include <optional>

#include "veltra/core/shared/app_configurations/app_configurations.h"

namespace veltra::data_importer::testing {

class FakeAppConfigurations final : public core::AppConfigurations {
 public:
  std::optional<core::Locale> locale() const override { return locale_; }
  void setLocale(const core::Locale& locale) override {
    locale_ = locale;
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners) listener();
  }
  void applyFromPeer(const core::CrossWindowChange&) override {}
  ListenerId addListener(std::function<void()> listener) override {
    listeners_[next_] = std::move(listener);
    return next_++;
  }
  void removeListener(ListenerId id) override { listeners_.erase(id); }

  std::size_t listenerCount() const { return listeners_.size(); }

 private:
  std::optional<core::Locale> locale_;
  std::map<ListenerId, std::function<void()>> listeners_;
  ListenerId next_ = 1;
};

}  // namespace veltra::data_importer::testing
