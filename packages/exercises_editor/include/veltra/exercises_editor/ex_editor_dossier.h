#pragma once
// The module's list of projects, taken from the dossier: beside the home's content, and alone in the editor
// screen's drawer; and the editor screen's frame that holds the drawer over the editing body.

#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/exercises_editor/exercise_actions.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/platform/async/stream.h"

namespace veltra::dossier {
class DossierServicePrivate;
namespace module_divider {
class ModuleDividerDossierView;
}
}  // namespace veltra::dossier

namespace veltra::core {
class StackWithDrawer;
}

namespace veltra::exercises_editor {

class ExEditorView;

struct ProjectListDependencies {
  std::shared_ptr<dossier::DossierServicePrivate> dossier;
  // The dossier's and the core's texts, for the panel.
  std::shared_ptr<const core::LoadedLocalizations> texts;
  std::shared_ptr<const ExercisesEditorLocalizations> editorTexts;
  // The delete action of each row; none offers no action.
  std::shared_ptr<const ExerciseActionsDependencies> actions;
  // Opens the home in project creation.
  std::function<void()> createProject;
};

// The projects beside `detail` (the home) or alone (the drawer, `detail` null). Choosing a project shows its
// summary beside the list, or opens it in the editor when there is no detail; the list is read again on every
// state of the container and hidden while a project is being created.
class DossierWidget : public Gtk::Box {
 public:
  DossierWidget(std::shared_ptr<ExEditorBloc> bloc, ProjectListDependencies dependencies, Gtk::Widget* detail);
  ~DossierWidget() override;

  dossier::module_divider::ModuleDividerDossierView* view() const { return view_; }
  // The list is hidden for a project being created.
  bool creating() const { return creating_; }

 private:
  void build();

  std::shared_ptr<ExEditorBloc> bloc_;
  ProjectListDependencies deps_;
  Gtk::Widget* detail_;
  dossier::module_divider::ModuleDividerDossierView* view_ = nullptr;
  bool creating_ = false;
  platform::async::StreamSubscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The drawer of the editor screen: the module's title, the open project's name and the list of projects.
class ExEditorDrawer : public Gtk::Box {
 public:
  ExEditorDrawer(std::shared_ptr<ExEditorBloc> bloc, ProjectListDependencies dependencies);
  ~ExEditorDrawer() override;
  const Gtk::Label& projectName() const { return name_; }
  DossierWidget& list() { return *list_; }

 private:
  Gtk::Label title_;
  Gtk::Label name_;
  DossierWidget* list_;
  platform::async::StreamSubscription subscription_;
};

// The editor screen's bar, 62 pixels high, dark on the left and lighter to the right.
class AppBarEdExWidget : public Gtk::DrawingArea {
 public:
  static constexpr int kHeight = 62;
  explicit AppBarEdExWidget(std::string title);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string title_;
};

// The editor screen of one project: a progress indicator while it loads, the editing body once loaded, the
// deleted-project notice once it is gone, and the drawer with the list of projects that the body's "Dossier"
// tile opens.
class ExEditorWidget : public Gtk::Box {
 public:
  ExEditorWidget(std::shared_ptr<ExEditorBloc> bloc, ProjectListDependencies dependencies);
  ~ExEditorWidget() override;

  // Opens the drawer with true, closes it with false, and toggles it without a value.
  void update(std::optional<bool> value = std::nullopt);
  bool drawerOpen() const { return drawerOpen_; }
  // "loading", "editor" or "deleted".
  std::string shownBody() const;
  ExEditorView& editor() { return *editor_; }
  core::StackWithDrawer& frame() { return *frame_; }
  ExEditorDrawer* drawer() const;
  // Failed deletions told on screen so far.
  int failuresShown() const { return failuresShown_; }

 private:
  void onState(const ExEditorState& state);

  std::shared_ptr<ExEditorBloc> bloc_;
  ProjectListDependencies deps_;
  Gtk::Stack* body_ = nullptr;
  ExEditorView* editor_ = nullptr;
  core::StackWithDrawer* frame_ = nullptr;
  bool drawerOpen_ = false;
  std::optional<Tsid> shownProject_;
  bool openDeleted_ = false;
  // The failure of the previous state, so a repeated state tells it once.
  std::optional<Message> lastFailure_;
  int failuresShown_ = 0;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::exercises_editor
