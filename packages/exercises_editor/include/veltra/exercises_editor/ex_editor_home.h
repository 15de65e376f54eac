#pragma once
// The module's home and what places the editor's state container above a screen: the container provider, the
// project setup form, the summary of the selected project, and the cone counts offered to other modules.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include "veltra/exercises_editor/ex_editor_bloc.h"
#include "veltra/exercises_editor/exercises_editor_registration.h"
#include "veltra/platform/async/stream.h"

namespace veltra::exercises_editor {

// Where the editor's area sits in the window: the room left of it, and above it less the top inset plus the
// editor's 60-pixel top menu.
Offset editorPaddingOffset(Size screen, Size constraints, double topInset = 0);

// Makes the editor's state container for the views below it at its first layout, with the measures of that
// layout, and sends it its first event; the container ends with the provider.
class ExEditorBlocProvider : public Gtk::Box {
 public:
  struct Options {
    std::optional<Tsid> projectId;
    bool includeInactive = false;
    bool newProject = false;
  };
  using ChildBuilder = std::function<Gtk::Widget*(std::shared_ptr<ExEditorBloc>)>;
  ExEditorBlocProvider(ExEditorBloc::Dependencies dependencies, Options options, ChildBuilder child);
  ~ExEditorBlocProvider() override;

  // None until the first layout.
  const std::shared_ptr<ExEditorBloc>& bloc() const { return bloc_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void create(Offset padding, double height, double width);

  ExEditorBloc::Dependencies dependencies_;
  Options options_;
  ChildBuilder child_;
  std::shared_ptr<ExEditorBloc> bloc_;
  sigc::connection pending_;
};

// "Minimum 3 characters" for a name shorter than 3 once trimmed; none when it passes.
std::optional<std::string> projectNameError(const std::string& name, const ExercisesEditorLocalizations& texts);

// The form that creates a project: "Create" is enabled only while the name passes.
class ProjectSetupForm : public Gtk::Box {
 public:
  // What to ask before cancelling a form that holds text; true goes back.
  using Confirm = std::function<Future<bool>(Gtk::Widget& context)>;
  ProjectSetupForm(std::shared_ptr<ExEditorBloc> bloc, std::shared_ptr<const ExercisesEditorLocalizations> texts,
                   Confirm confirmCancel);
  ~ProjectSetupForm() override;

  Gtk::Entry& nameField() { return name_; }
  Gtk::Button& createButton() { return create_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& backButton() { return back_; }
  const Gtk::Label& errorLabel() const { return error_; }
  bool valid() const { return valid_; }

 private:
  void onChange();
  void onCreate();
  void onCancel();

  std::shared_ptr<ExEditorBloc> bloc_;
  std::shared_ptr<const ExercisesEditorLocalizations> texts_;
  Confirm confirmCancel_;
  Gtk::Button back_;
  Gtk::Entry name_;
  Gtk::Label error_;
  Gtk::Button cancel_;
  Gtk::Button create_;
  bool valid_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The selected project: its name, "Open project" and the number of its exercises.
class ProjectSummaryWidget : public Gtk::Box {
 public:
  ProjectSummaryWidget(const ExEditor& project, std::shared_ptr<const ExercisesEditorLocalizations> texts,
                       std::function<void(Tsid)> openProject);
  Gtk::Button& openButton() { return open_; }
  const Gtk::Label& countLabel() const { return count_; }
  const Gtk::Label& captionLabel() const { return caption_; }
  const Gtk::Box& exercisesCard() const { return card_; }
  // The icon above the count, in the theme's outline colour.
  const Gtk::Label& exercisesIcon() const { return *icon_; }

 private:
  Gtk::Button open_;
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label* icon_ = nullptr;
  Gtk::Label count_;
  Gtk::Label caption_;
};

// The module's home: the content that follows the container (the prompt, the setup form, a loading view or the
// selected project's summary), inside the module's project list when one is given.
class ExEditorHomeWidget : public Gtk::Box {
 public:
  struct Dependencies {
    ExEditorBloc::Dependencies bloc;
    std::shared_ptr<const ExercisesEditorLocalizations> texts;
    // Opens the editor of a project.
    std::function<void(Tsid)> openProject;
    ProjectSetupForm::Confirm confirmCancel;
    // The list of projects around the content; none shows the content alone.
    std::function<Gtk::Widget*(std::shared_ptr<ExEditorBloc>, Gtk::Widget& content)> projectList;
  };
  ExEditorHomeWidget(Dependencies dependencies, bool newProject);
  ~ExEditorHomeWidget() override;

  ExEditorBlocProvider& provider() { return provider_; }
  // The content shown now: "prompt", "form", "loading" or "summary".
  std::string shownContent() const;
  // No change of content is still fading in.
  bool settled() const;
  ProjectSetupForm* form() { return form_; }
  ProjectSummaryWidget* summary() { return summary_; }
  // Error snack bars shown for failed deletions.
  int failuresShown() const { return failuresShown_; }

 private:
  Gtk::Widget* build(std::shared_ptr<ExEditorBloc> bloc);
  void onState(const ExEditorState& state);

  Dependencies deps_;
  ExEditorBlocProvider provider_;
  std::shared_ptr<ExEditorBloc> bloc_;
  Gtk::Stack* stack_ = nullptr;
  ProjectSetupForm* form_ = nullptr;
  ProjectSummaryWidget* summary_ = nullptr;
  std::optional<ExEditorState> last_;
  int failuresShown_ = 0;
  platform::async::StreamSubscription subscription_;
};

// The cones some exercises need, one row per colour in the given order, headed "Cone" or "Cones".
class ConesByColorWidget : public Gtk::Box {
 public:
  ConesByColorWidget(std::vector<std::pair<std::uint32_t, int>> counts, int width, int height,
                     std::shared_ptr<const ExercisesEditorLocalizations> texts);
  const Gtk::Label& header() const { return header_; }
  double rowHeight() const { return rowHeight_; }
  int rows() const { return rows_; }

 private:
  Gtk::Label header_;
  double rowHeight_ = 0;
  int rows_ = 0;
};

// Row height of the cones summary: the list's height shared by the colours, never under 24.
double conesRowHeight(double boxHeight, int colours, double innerSpacing);

}  // namespace veltra::exercises_editor
