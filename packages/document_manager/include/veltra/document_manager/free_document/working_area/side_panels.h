#pragma once
// The left panel of the free-document frame: while a template is edited its data sources (a row to add one, a
// hint, one draggable entry per data source with a menu to edit or delete it); while an instance is presented the
// documents made from the template and a button to make one more. Both read the editor's state and send it
// events; narrower than 100 they show nothing, so a collapsed panel is blank.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/document_manager/free_document/working_area/delete_actions.h"

namespace veltra::document_manager::working_area {

inline constexpr double kSidePanelMinimumWidth = 100;

// What the data-source dialog hands back when it saves.
struct DataSourceSave {
  std::string name;
  std::vector<Tsid> tableList;
  std::string moduleDSName;
  Tsid rootTableId;
  std::optional<Tsid> dsId;
};
// The data-source dialog of the setup screens: the data sources already there and the one edited (none for a new
// one); `save` is called once when the user saves.
using DataSourceDialog = std::function<void(Gtk::Widget& anchor, std::vector<DMDataSource> existing,
                                            std::optional<DMDataSource> edited, std::function<void(DataSourceSave)> save)>;

struct SidePanelHooks {
  DataSourceDialog editDataSource{};
  DeleteActionsContext deletions{};
  // The hint's stored choice, asked once per panel (hidden until it answers), and keeping a close; none shows
  // the hint and keeps a close for this panel only.
  std::function<platform::async::Future<bool>()> hintVisible{};
  std::function<void()> hideHint{};
};

enum class DMDataSourcesActions { edit, delete_ };
std::string dataSourceActionLabel(DMDataSourcesActions action, bool portuguese);

// "Drag the data source" and how, until the user hides it.
class AddDataViewHint : public Gtk::Box {
 public:
  AddDataViewHint(bool portuguese, std::function<void()> onHide);
  CompactIconButton& hideButton() { return hide_; }

 private:
  CompactIconButton hide_;
};

// One data source's menu: edit, then delete in the error colour. A fresh popover each time it opens.
class DMDataSourceMenuButton : public Gtk::Button {
 public:
  DMDataSourceMenuButton(TemplateFormatBloc& editor, DMDataSource source, SidePanelHooks* hooks);
  ~DMDataSourceMenuButton() override;
  bool menuOpen() const { return menu_ != nullptr; }
  // The entry of the open menu; none while it is closed.
  Gtk::Button* option(DMDataSourcesActions action) const;
  void choose(DMDataSourcesActions action);

 private:
  void toggle();
  platform::async::Future<void> run(DMDataSourcesActions action);
  TemplateFormatBloc& editor_;
  DMDataSource source_;
  SidePanelHooks* hooks_;
  Gtk::Popover* menu_ = nullptr;
  std::vector<Gtk::Button*> options_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A left panel that follows the editor's state and builds its content again on each change or width.
class EditorSidePanel : public Gtk::Box {
 public:
  ~EditorSidePanel() override;
  void setWidth(double width);
  // What shows: nothing when too narrow.
  bool contentShown() const { return content_ != nullptr; }

 protected:
  explicit EditorSidePanel(TemplateFormatBloc& editor);
  // Called once by the concrete panel's constructor: the current state, then each new one.
  void follow();
  virtual void onState(const TemplateFormatState& state) = 0;
  virtual void rebuild() = 0;
  // Takes the content out; it is deleted on the next turn.
  void dropContent();

  TemplateFormatBloc& editor_;
  double width_ = 300;
  Gtk::Box* content_ = nullptr;
  // Reset first when the panel goes, so late callbacks of its rows do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 private:
  platform::async::StreamSubscription subscription_;
};

class DsSidePanel : public EditorSidePanel {
 public:
  DsSidePanel(TemplateFormatBloc& editor, SidePanelHooks hooks = {});
  bool hintShown() const;
  AddDataViewHint* hint() const { return dynamic_cast<AddDataViewHint*>(hint_); }
  std::size_t entryCount() const { return entries_.size(); }
  bool closingDivider() const { return closingDivider_; }
  Gtk::Button* addButton() const { return add_; }
  DMDataSourceMenuButton* menuButton(std::size_t index) const;
  std::string entryName(std::size_t index) const;

 private:
  void onState(const TemplateFormatState& state) override;
  void rebuild() override;

  SidePanelHooks hooks_;
  std::vector<DMDataSource> sources_;
  bool hintHidden_ = false;
  Gtk::Widget* hint_ = nullptr;
  Gtk::Button* add_ = nullptr;
  std::vector<std::pair<Gtk::Label*, DMDataSourceMenuButton*>> entries_;
  bool closingDivider_ = false;
};

class InstancesSidePanel : public EditorSidePanel {
 public:
  explicit InstancesSidePanel(TemplateFormatBloc& editor);
  // The rows below the header, one per instance in the editor's order.
  std::size_t instanceCount() const { return rows_.size(); }
  std::string instanceName(std::size_t index) const;
  void tapInstance(std::size_t index);
  Gtk::Button* addButton() const { return add_; }

 private:
  void onState(const TemplateFormatState& state) override;
  void rebuild() override;

  std::vector<std::pair<Tsid, std::string>> instances_;
  Gtk::Button* add_ = nullptr;
  std::vector<Gtk::Button*> rows_;
};

}  // namespace veltra::document_manager::working_area
