#pragma once
// The screens editor's page: the invitation to create the first screen, or the top bar (screen chooser, save and
// discard, "Add Screen", the appearance, visibility and more menus) over the preview of the selected screen, whose
// leaves hold their placed elements and whose boundaries are dragged to resize; and the unsaved-changes dialog.

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "veltra/apps_builder/screens/screens_bloc.h"
#include "veltra/apps_builder/shared/editor_bloc_provider.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::apps_builder {

// Save, discard or cancel; closing the dialog otherwise is cancel.
Future<UnsavedChangesChoice> showUnsavedChangesDialog(Gtk::Widget& context, std::string message,
                                                      const AppsBuilderLocalizations& texts);
// The guard with that dialog; false also when the view (`alive` expired) went away meanwhile.
Future<bool> settleUnsavedChanges(Gtk::Widget& context, std::weak_ptr<bool> alive,
                                  std::shared_ptr<UnsavedChangesEditor> editor, std::string message,
                                  const AppsBuilderLocalizations& texts);
Future<bool> settleUnsavedScreenChanges(Gtk::Widget& context, std::weak_ptr<bool> alive, std::shared_ptr<ScreensBloc> bloc,
                                        const AppsBuilderLocalizations& texts);

class ScreensPage;

// The screens editor's container: a ScreensBloc on the service, with ScreensInit added at once.
class ScreensBlocProvider : public EditorBlocProvider<ScreensBloc> {
 public:
  ScreensBlocProvider(std::shared_ptr<ScreensServicePrivate> service, const MakeChild& child,
                      std::shared_ptr<EditorHandle<ScreensBloc>> handle);
};

// The page of "/screens": the editor's first view under its container's provider.
class ScreensView : public Gtk::Box {
 public:
  ScreensView(std::shared_ptr<ScreensServicePrivate> service, std::shared_ptr<EditorHandle<ScreensBloc>> handle,
              platform::locator::Locator* locator, core::Locale locale);
  const std::shared_ptr<ScreensBloc>& bloc() const { return provider_->bloc(); }
  std::weak_ptr<bool> alive() const { return provider_->alive(); }

 private:
  ScreensBlocProvider* provider_ = nullptr;
};

}  // namespace veltra::apps_builder
