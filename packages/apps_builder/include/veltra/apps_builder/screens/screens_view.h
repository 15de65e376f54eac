#pragma once
// The screens editor's page: the invitation to create the first screen, or the top bar (screen chooser, save and
// discard, "Add Screen", the appearance, visibility and more menus) over the preview of the selected screen, whose
// leaves hold their placed elements and whose boundaries are dragged to resize; and the unsaved-changes dialog.

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "veltra/apps_builder/screens/screens_bloc.h"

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

// Makes the editor's state container, publishes it in the handle while the page lives and closes it after.
class ScreensView : public Gtk::Box {
 public:
  ScreensView(std::shared_ptr<ScreensServicePrivate> service, std::shared_ptr<EditorHandle<ScreensBloc>> handle,
              platform::locator::Locator* locator, core::Locale locale);
  ~ScreensView() override;
  const std::shared_ptr<ScreensBloc>& bloc() const { return bloc_; }
  std::weak_ptr<bool> alive() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::shared_ptr<ScreensBloc> bloc_;
  std::shared_ptr<EditorHandle<ScreensBloc>> handle_;
  ScreensPage* page_ = nullptr;
};

}  // namespace veltra::apps_builder
