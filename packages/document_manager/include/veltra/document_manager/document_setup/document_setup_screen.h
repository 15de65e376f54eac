#pragma once
// The main area of the document home while a template is open or being created: a header (the creation title, or
// the template's name, creation line and "Open"), the template's information and its instantiation locations,
// and while creating a footer with "Cancel" and "Create".

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/document_setup/doc_manager_view.h"

namespace Gtk {
class Button;
class ScrolledWindow;
class Spinner;
}

namespace veltra::document_manager {

class BaseInfoForm;

// "Created at <date> • <type> • <format>".
std::string templateCreationLine(const DraftDocument& document, const DocumentSetupTexts& texts,
                                 const core::Locale& locale);

class DocumentSetupScreen : public Gtk::Box {
 public:
  DocumentSetupScreen(std::shared_ptr<DocumentSetupBloc> bloc, std::shared_ptr<const core::LoadedLocalizations> texts,
                      DocumentHomeHooks hooks, bool creationMode, std::string name,
                      OrderedMap<DMDataSource> dataSources);
  ~DocumentSetupScreen() override;

  bool creationMode() const { return creationMode_; }
  bool stacked() const { return stacked_; }
  Gtk::Button* createButton() const { return create_; }
  Gtk::Button* cancelButton() const { return cancel_; }
  Gtk::Button* openButton() const { return open_; }
  Gtk::Box& informationBlock() const { return *information_; }
  Gtk::Box& instantiationBlock() const { return *instantiation_; }
  // What the information block is shown in: it scrolls by itself only beside the instantiation block.
  Gtk::ScrolledWindow& informationScroller() const { return *informationScroller_; }
  Gtk::ScrolledWindow& bodyScroller() const { return *scroller_; }
  BaseInfoForm* baseInfo() const { return baseInfo_; }
  // False once the stored template turned out to be one the user may only view: what would change it is put away.
  bool mayChange() const { return mayChange_; }
  // Opens the template's editor; when it comes back changed the template is read again.
  void openEditor(const DraftDocument& document);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void show(const DocumentSetupState& state);
  void arrange(bool stacked);
  void place(bool stacked);
  void informationHeightChanged(const Gtk::Allocation& allocation);
  void setDataSourceListHeight(std::optional<double> blockHeight);
  void buildInstantiation();
  void pressCreate();
  void cancelCreation();
  // While creating, Escape in the window asks to cancel as the Cancel button does.
  void watchEscape();
  void askRights();
  void offerChangesOnlyIfAllowed(bool allowed);

  std::shared_ptr<DocumentSetupBloc> bloc_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  DocumentHomeHooks hooks_;
  bool creationMode_;
  std::string name_;
  OrderedMap<DMDataSource> dataSources_;
  platform::async::StreamSubscription states_;
  class Body;
  Body* body_ = nullptr;
  Gtk::Box* information_ = nullptr;
  Gtk::Box* instantiation_ = nullptr;
  // Holds the instantiation block: beside the information it scrolls by itself, so that a chooser opening in it
  // never makes the screen taller than the window.
  Gtk::ScrolledWindow* instantiationScroller_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::ScrolledWindow* informationScroller_ = nullptr;
  Gtk::Widget* dataSourceList_ = nullptr;
  int lastInformationHeight_ = 0;
  Gtk::Button* create_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  Gtk::Button* open_ = nullptr;
  Gtk::Label* title_ = nullptr;  // edit mode: the template's name
  Gtk::Spinner* saving_ = nullptr;
  BaseInfoForm* baseInfo_ = nullptr;
  bool mayChange_ = true;
  bool stacked_ = false;
  bool wantStacked_ = false;
  bool arrangePending_ = false;
  sigc::connection escape_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
