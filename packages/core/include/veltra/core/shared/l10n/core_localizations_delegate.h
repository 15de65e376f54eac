#pragma once
// Apart from localization.h: its base names the texts' class by typeid, which needs the class complete.

#include <memory>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"

namespace veltra::core {

class CoreLocalizationsDelegate final : public LocalizationsDelegate<CoreLocalizations> {
 public:
  bool isSupported(const Locale& locale) const override;
  // Already completed: the texts are compiled in.
  platform::async::Future<std::shared_ptr<const CoreLocalizations>> load(const Locale& locale) const override;
};

}  // namespace veltra::core
