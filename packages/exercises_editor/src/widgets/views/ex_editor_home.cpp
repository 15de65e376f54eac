#include "veltra/exercises_editor/ex_editor_home.h"

#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/frame.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cctype>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::exercises_editor {

using platform::ui::connectHandler;

namespace {

constexpr int kNameLimit = 150;
constexpr double kConesHeader = 48;
constexpr std::uint32_t kConesHeaderColor = 0xFF137B99;
constexpr std::uint32_t kExercisesCountIcon = 0xE1E6;

std::string trimmed(const std::string& s) {
  auto b = std::find_if_not(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
  auto e = std::find_if_not(s.rbegin(), s.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  return b < e ? std::string(b, e) : std::string();
}

void styled(Gtk::Widget& w, const char* cssClass) { w.get_style_context()->add_class(cssClass); }

}  // namespace

// ---- provider --------------------------------------------------------------------------------------------------

Offset editorPaddingOffset(Size screen, Size constraints, double topInset) {
  return {screen.width - constraints.width, screen.height - constraints.height - topInset + 60};
}

ExEditorBlocProvider::ExEditorBlocProvider(ExEditorBloc::Dependencies dependencies, Options options,
                                           ChildBuilder child)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      dependencies_(std::move(dependencies)),
      options_(options),
      child_(std::move(child)) {
  set_hexpand(true);
  set_vexpand(true);
}

ExEditorBlocProvider::~ExEditorBlocProvider() {
  pending_.disconnect();
  if (bloc_ && !bloc_->isClosed()) bloc_->close().ignore();
}

void ExEditorBlocProvider::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  if (bloc_ || pending_.connected() || allocation.get_width() <= 1 || allocation.get_height() <= 1) return;
  double screenWidth = allocation.get_width(), screenHeight = allocation.get_height();
  if (auto* top = get_toplevel(); top && top->get_is_toplevel()) {
    screenWidth = top->get_allocated_width();
    screenHeight = top->get_allocated_height();
  }
  const Size constraints{static_cast<double>(allocation.get_width()), static_cast<double>(allocation.get_height())};
  const Offset padding = editorPaddingOffset(Size{screenWidth, screenHeight}, constraints);
  // Children are added once the layout in progress is over.
  pending_ = Glib::signal_idle().connect([this, padding, constraints] {
    create(padding, constraints.height, constraints.width);
    return false;
  });
}

void ExEditorBlocProvider::create(Offset padding, double height, double width) {
  bloc_ = std::make_shared<ExEditorBloc>(padding, dependencies_, height, width);
  if (options_.projectId) bloc_->add<ExEditorInitializer>(options_.includeInactive, *options_.projectId);
  else bloc_->add<ProjectsInitial>(options_.newProject);
  if (!child_) return;
  if (Gtk::Widget* c = child_(bloc_)) {
    c->set_hexpand(true);
    c->set_vexpand(true);
    pack_start(*c, Gtk::PACK_EXPAND_WIDGET);
    c->show();
  }
}

// ---- setup form ------------------------------------------------------------------------------------------------

std::optional<std::string> projectNameError(const std::string& name, const ExercisesEditorLocalizations& texts) {
  if (g_utf8_strlen(trimmed(name).c_str(), -1) < 3) return texts.minimum3Characters();
  return std::nullopt;
}

ProjectSetupForm::ProjectSetupForm(std::shared_ptr<ExEditorBloc> bloc,
                                   std::shared_ptr<const ExercisesEditorLocalizations> texts, Confirm confirmCancel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16),
      bloc_(std::move(bloc)),
      texts_(std::move(texts)),
      confirmCancel_(std::move(confirmCancel)) {
  set_name("ex_project_setup_form");
  set_border_width(24);
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  back_.set_name("ex_project_create_back");
  back_.set_image_from_icon_name("go-previous-symbolic");
  back_.set_relief(Gtk::RELIEF_NONE);
  connectHandler(back_.signal_clicked(), [this] { onCancel(); });
  title->pack_start(back_, Gtk::PACK_SHRINK);
  auto* heading = Gtk::make_managed<Gtk::Label>(texts_->createProject());
  heading->set_line_wrap(true);
  heading->set_xalign(0);
  styled(*heading, "headline-large");
  title->pack_start(*heading, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* label = Gtk::make_managed<Gtk::Label>(texts_->defineAProjectName() + "*");
  label->set_xalign(0);
  styled(*label, "title-medium");
  pack_start(*label, Gtk::PACK_SHRINK);
  name_.set_name("ex_project_create_name");
  name_.set_placeholder_text(texts_->projectName());
  name_.set_max_length(kNameLimit);
  connectHandler(name_.signal_changed(), [this] { onChange(); });
  connectHandler(name_.signal_activate(), [this] { onCreate(); });
  // The form is there to be typed into: its one field takes the keys as it shows.
  connectHandler(name_.signal_map(), [this] { name_.grab_focus(); });
  pack_start(name_, Gtk::PACK_SHRINK);
  error_.set_name("ex_project_create_error");
  error_.set_xalign(0);
  error_.set_text(texts_->mandatoryField() + "*");
  pack_start(error_, Gtk::PACK_SHRINK);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_valign(Gtk::ALIGN_END);
  actions->set_vexpand(true);
  std::string cancelText = texts_->cancel();
  if (!cancelText.empty()) cancelText[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cancelText[0])));
  cancel_.set_label(cancelText);
  cancel_.set_name("ex_project_create_cancel");
  cancel_.set_relief(Gtk::RELIEF_NONE);
  connectHandler(cancel_.signal_clicked(), [this] { onCancel(); });
  create_.set_label(texts_->create());
  create_.set_name("ex_project_create_confirm");
  styled(create_, "primary-button");
  create_.set_sensitive(false);
  connectHandler(create_.signal_clicked(), [this] { onCreate(); });
  actions->pack_start(cancel_, Gtk::PACK_SHRINK);
  actions->pack_start(create_, Gtk::PACK_SHRINK);
  pack_start(*actions, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

ProjectSetupForm::~ProjectSetupForm() { *alive_ = false; }

void ProjectSetupForm::onChange() {
  const auto error = projectNameError(name_.get_text(), *texts_);
  error_.set_text(error ? *error : texts_->mandatoryField() + "*");
  const bool now = !error.has_value();
  if (now == valid_) return;
  valid_ = now;
  create_.set_sensitive(valid_);
}

void ProjectSetupForm::onCreate() {
  if (!valid_ || !std::holds_alternative<ProjectCreation>(bloc_->state())) return;
  // The name as typed; the container applies the creation rule.
  bloc_->add<CreateExEditor>(std::string(name_.get_text()));
}

void ProjectSetupForm::onCancel() {
  auto back = [bloc = bloc_] {
    if (!bloc->isClosed()) bloc->add<ProjectsInitial>(false);
  };
  if (name_.get_text().empty() || !confirmCancel_) {
    back();
    return;
  }
  auto alive = alive_;
  confirmCancel_(*this).then([alive, back](bool confirmed) {
    // The form may have left the screen while the question was open.
    if (confirmed && *alive) back();
  }).ignore();
}

// ---- summary ---------------------------------------------------------------------------------------------------

ProjectSummaryWidget::ProjectSummaryWidget(const ExEditor& project,
                                           std::shared_ptr<const ExercisesEditorLocalizations> texts,
                                           std::function<void(Tsid)> openProject)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  set_name("ex_project_summary");
  set_border_width(24);
  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  auto* name = Gtk::make_managed<Gtk::Label>(project.name);
  name->set_name("ex_project_summary_name");
  name->set_line_wrap(true);
  name->set_xalign(0);
  styled(*name, "headline-large");
  title->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  open_.set_label(texts->openProject());
  open_.set_name("ex_project_open");
  styled(open_, "primary-button");
  open_.set_valign(Gtk::ALIGN_CENTER);
  const Tsid id = project.id;
  connectHandler(open_.signal_clicked(), [openProject, id] {
    if (openProject) openProject(id);
  });
  title->pack_start(open_, Gtk::PACK_SHRINK);
  pack_start(*title, Gtk::PACK_SHRINK);

  const int n = static_cast<int>(project.exercisesIds.size());
  // A flat card on the home's (alternative) theme: its high surface container, the icon and caption in its outline.
  const auto& scheme = core::altTheme().colorScheme;
  card_.set_name("ex_project_exercises_card");
  card_.set_border_width(16);
  core::addWidgetCss(card_, "box { background-color: " + core::cssColor(scheme.surfaceContainerHigh) +
                                "; border-radius: 12px; }");
  icon_ = Gtk::make_managed<core::IconLabel>(kExercisesCountIcon, 38, scheme.outline);
  icon_->set_xalign(0);
  card_.pack_start(*icon_, Gtk::PACK_SHRINK);
  count_.set_text(texts->exercisesCount(n));
  count_.set_name("ex_project_exercises_count");
  count_.set_xalign(0);
  styled(count_, "title-large");
  card_.pack_start(count_, Gtk::PACK_SHRINK);
  caption_.set_text(n < 1 ? texts->noExercisesYet() : texts->totalNumberOfExercises());
  caption_.set_xalign(0);
  styled(caption_, "label-medium");
  core::addWidgetCss(caption_, "label { color: " + core::cssColor(scheme.outline) + "; }");
  card_.pack_start(caption_, Gtk::PACK_SHRINK);
  pack_start(card_, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  show_all();
}

// ---- home ------------------------------------------------------------------------------------------------------

ExEditorHomeWidget::ExEditorHomeWidget(Dependencies dependencies, bool newProject)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      deps_(std::move(dependencies)),
      provider_(deps_.bloc, ExEditorBlocProvider::Options{std::nullopt, false, newProject},
                [this](std::shared_ptr<ExEditorBloc> bloc) { return build(std::move(bloc)); }) {
  set_name("ex_home");
  core::applyAltTheme(GTK_WIDGET(gobj()));
  pack_start(provider_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

ExEditorHomeWidget::~ExEditorHomeWidget() { subscription_.cancel().ignore(); }

Gtk::Widget* ExEditorHomeWidget::build(std::shared_ptr<ExEditorBloc> bloc) {
  bloc_ = bloc;
  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  stack_->set_transition_duration(150);
  auto* prompt = Gtk::make_managed<Gtk::Label>(deps_.texts->createOrSelectAProject());
  prompt->set_name("ex_no_project");
  styled(*prompt, "headline-large");
  stack_->add(*prompt, "prompt");
  auto* loading = Gtk::make_managed<Gtk::Spinner>();
  loading->set_halign(Gtk::ALIGN_CENTER);
  loading->set_valign(Gtk::ALIGN_CENTER);
  loading->start();
  stack_->add(*loading, "loading");
  stack_->show_all();
  subscription_ = bloc->stream().listen([this](ExEditorState s) { onState(s); });
  Gtk::Widget* shown = stack_;
  if (deps_.projectList)
    if (Gtk::Widget* list = deps_.projectList(bloc, *stack_)) shown = list;
  return shown;
}

void ExEditorHomeWidget::onState(const ExEditorState& state) {
  const std::optional<ExEditorState> previous = last_;
  last_ = state;
  if (const auto* failed = std::get_if<UnableToDeleteProject>(&state)) {
    const auto* before = previous ? std::get_if<UnableToDeleteProject>(&*previous) : nullptr;
    if (failed->message && (!before || !(before->message == failed->message))) {
      ++failuresShown_;
      try {
        core::FloatingSnackBar::showWithType(*this, failed->message->text, core::SnackBarType::error);
      } catch (const std::logic_error&) {
        core::FloatingSnackBar::showWithTypeGlobal(failed->message->text);
      }
    }
    return;
  }
  // A deletion leaves what is shown as it was.
  if (std::holds_alternative<ProjectDeleted>(state)) return;
  if (previous && previous->index() == state.index() && *previous == state) return;
  auto replace = [&](Gtk::Widget* next, const char* name) {
    if (auto* old = stack_->get_child_by_name(name)) stack_->remove(*old);
    if (std::string(name) == "form") form_ = nullptr;
    if (std::string(name) == "summary") summary_ = nullptr;
    stack_->add(*next, name);
    next->show_all();
    stack_->set_visible_child(name);
  };
  if (std::holds_alternative<ProjectCreation>(state)) {
    if (std::string(stack_->get_visible_child_name()) == "form" && form_) return;
    auto* form = Gtk::make_managed<ProjectSetupForm>(bloc_, deps_.texts, deps_.confirmCancel);
    replace(form, "form");
    form_ = form;
    form->nameField().grab_focus();
  } else if (std::holds_alternative<ExEditorLoading>(state)) {
    stack_->set_visible_child("loading");
  } else if (const auto* summary = std::get_if<ProjectSummary>(&state)) {
    auto* view = Gtk::make_managed<ProjectSummaryWidget>(summary->model.exEditor, deps_.texts, deps_.openProject);
    replace(view, "summary");
    summary_ = view;
  } else {
    stack_->set_visible_child("prompt");
  }
}

std::string ExEditorHomeWidget::shownContent() const {
  if (!stack_) return "";
  return stack_->get_visible_child_name();
}

bool ExEditorHomeWidget::settled() const { return stack_ && !stack_->get_transition_running(); }

// ---- cones summary ---------------------------------------------------------------------------------------------

double conesRowHeight(double boxHeight, int colours, double innerSpacing) {
  if (colours <= 0) return 24;
  return std::max(24.0, (boxHeight - kConesHeader - 2 * innerSpacing) / colours);
}

ConesByColorWidget::ConesByColorWidget(std::vector<std::pair<std::uint32_t, int>> counts, int width, int height,
                                       std::shared_ptr<const ExercisesEditorLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  constexpr double kSpacing = 8;
  set_name("ex_cones_by_color");
  set_size_request(width, height);
  styled(*this, "ex-cones-summary");
  // Shown in documents, on the main theme.
  const auto& scheme = core::mainTheme().colorScheme;
  header_.set_text(counts.size() == 1 ? texts->cone() : texts->cones());
  header_.set_name("ex_cones_header");
  header_.set_xalign(0);
  header_.set_size_request(width, static_cast<int>(kConesHeader));
  styled(header_, "label-large");
  core::addWidgetCss(header_, "label { background-color: " + core::cssHex(kConesHeaderColor) + "; color: " +
                                  core::cssColor(scheme.onPrimary) +
                                  "; font-weight: 600; padding: 0 12px; border-radius: 12px 12px 0 0; }");
  pack_start(header_, Gtk::PACK_SHRINK);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_name("ex_cones_list");
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_overlay_scrolling(true);
  scroll->set_size_request(width, std::max(0, height - static_cast<int>(kConesHeader)));
  const std::string edge = "1px solid " + core::cssColor(scheme.surfaceContainer);
  core::addWidgetCss(*scroll, "scrolledwindow { border-left: " + edge + "; border-right: " + edge +
                                  "; border-bottom: " + edge + "; border-top: none; border-radius: 0 0 12px 12px; }");
  const std::string divider =
      "separator { background-color: " + core::cssColor(scheme.surfaceContainerLowOrSurface()) + "; }";
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  list->set_border_width(static_cast<unsigned>(kSpacing));
  rows_ = static_cast<int>(counts.size());
  rowHeight_ = conesRowHeight(height, rows_, kSpacing);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const auto [colour, n] = counts[i];
    if (i > 0) {
      auto* line = Gtk::make_managed<Gtk::Separator>();
      core::addWidgetCss(*line, divider);
      list->pack_start(*line, Gtk::PACK_SHRINK);
    }
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->set_size_request(-1, static_cast<int>(rowHeight_));
    auto* square = Gtk::make_managed<Gtk::DrawingArea>();
    square->set_size_request(16, 16);
    square->set_valign(Gtk::ALIGN_CENTER);
    connectHandler(square->signal_draw(), [colour](const Cairo::RefPtr<Cairo::Context>& cr) {
      cr->set_source_rgba(((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                          ((colour >> 24) & 0xFF) / 255.0);
      cr->rectangle(0, 0, 16, 16);
      cr->fill();
      return true;
    });
    row->pack_start(*square, Gtk::PACK_SHRINK);
    auto* number = Gtk::make_managed<Gtk::Label>(std::to_string(n));
    number->set_name("ex_cones_count_" + std::to_string(i));
    number->set_halign(Gtk::ALIGN_END);
    styled(*number, "label-medium");
    row->pack_end(*number, Gtk::PACK_SHRINK);
    list->pack_start(*row, Gtk::PACK_SHRINK);
  }
  scroll->add(*list);
  pack_start(*scroll, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace veltra::exercises_editor
