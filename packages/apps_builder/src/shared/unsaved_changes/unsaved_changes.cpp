#include "veltra/apps_builder/shared/unsaved_changes.h"

#include "veltra/core/shared/app_configurations/app_configurations.h"
#include "veltra/platform/locator/locator.h"

namespace veltra::apps_builder {

Future<bool> settleUnsavedChangesWith(std::shared_ptr<UnsavedChangesEditor> editor, std::function<bool()> stillShown,
                                      std::function<Future<UnsavedChangesChoice>()> ask) {
  if (editor->isSaving()) co_await editor->whenNotSaving();
  if (stillShown && !stillShown()) co_return false;
  if (!editor->hasChanges()) co_return true;
  auto asking = ask();
  auto choice = co_await asking;
  switch (choice) {
    case UnsavedChangesChoice::save: {
      auto saving = editor->save();
      co_return co_await saving;
    }
    case UnsavedChangesChoice::discard:
      editor->discard();
      co_return true;
    case UnsavedChangesChoice::cancel:
      break;
  }
  co_return false;
}

SnackbarMessage snackbarMessage(const std::optional<core::Locale>& configured,
                                std::function<std::string(const AppsBuilderLocalizations&)> textOf,
                                core::SnackBarType type) {
  return SnackbarMessage{textOf(*appsBuilderTextsFor(configured)), std::chrono::system_clock::now(), type};
}

core::Locale appsBuilderShownLocale(platform::locator::Locator& locator) {
  if (!locator.isRegistered<core::AppConfigurations>()) return core::Locale("en", "GB");
  return core::LocaleProvider::instance().resolve(locator.get<core::AppConfigurations>()->localeOrDefault());
}

}  // namespace veltra::apps_builder
