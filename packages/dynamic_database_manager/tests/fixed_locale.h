#pragma once
// Application configurations that hold a locale set by the test.

#include <veltra/core/shared/app_configurations/app_configurations.h>

#include <optional>

namespace veltra::dynamic_database_manager::test_support {

class FixedLocale : public core::AppConfigurations {
 public:
  explicit FixedLocale(std::optional<core::Locale> locale) : locale_(std::move(locale)) {}
  std::optional<core::Locale> locale() const override { return locale_; }
  void setLocale(const core::Locale& locale) override { locale_ = locale; }
  void applyFromPeer(const core::CrossWindowChange&) override {}
  ListenerId addListener(std::function<void()>) override { return 0; }
  void removeListener(ListenerId) override {}

 private:
  std::optional<core::Locale> locale_;
};

}  // namespace veltra::dynamic_database_manager::test_support
