#include "veltra/exercises_editor/ex_editor_dossier.h"

#include <glibmm/markup.h>
#include <gtkmm/spinner.h>

#include <utility>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/progress_and_drawer.h"
#include "veltra/dossier/module_divider_view.h"
#include "veltra/exercises_editor/ex_editor_view.h"

namespace veltra::exercises_editor {

namespace {

namespace md = dossier::module_divider;

constexpr std::uint32_t kInfoGlyph = 0xE88E;
constexpr int kDrawerWidth = 388;

// The row's delete action; the dossier's menu gives no view, so the question is asked over the list itself.
core::ActionModel deleteAction(std::shared_ptr<const ExerciseActionsDependencies> deps, Gtk::Widget* list,
                               std::shared_ptr<bool> alive) {
  auto generic = std::make_shared<DeleteExerciseGenericAction>(deps);
  std::weak_ptr<bool> listAlive = alive;
  return core::ActionModel(
      core::IconData{0xE92E, core::kOutlinedSymbolsFont, std::nullopt},
      core::IconData{0xE92E, core::kOutlinedSymbolsFont, std::nullopt}, core::ArtifactActionType::menuAnchor,
      ExerciseActionFactory::deleteId, [generic](const core::Locale& l) { return generic->name(l); },
      [generic, list, listAlive](Tsid id, std::optional<std::string> name, core::ViewContext* context,
                                 std::optional<Tsid>, std::optional<core::MetadataMap>) {
        if (!context && !listAlive.expired()) context = list;
        return generic->callback(id, std::move(name), context);
      },
      std::nullopt);
}

}  // namespace

DossierWidget::DossierWidget(std::shared_ptr<ExEditorBloc> bloc, ProjectListDependencies dependencies,
                             Gtk::Widget* detail)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bloc_(std::move(bloc)), deps_(std::move(dependencies)), detail_(detail) {
  set_name(detail_ ? "ex_home_dossier" : "ex_drawer_dossier");
  // The detail moves into each new panel, so it must outlive the one it is in.
  if (detail_) detail_->reference();
  // A deletion from a row goes through the container, which reports its failure on screen.
  attachEditor(*this, bloc_);
  creating_ = std::holds_alternative<ProjectCreation>(bloc_->state());
  build();
  std::weak_ptr<bool> alive = alive_;
  subscription_ = bloc_->stream().listen([this, alive](ExEditorState state) {
    if (alive.expired()) return;
    const bool creating = std::holds_alternative<ProjectCreation>(state);
    if (creating == creating_) return;
    creating_ = creating;
    build();
  });
}

DossierWidget::~DossierWidget() {
  alive_.reset();
  subscription_.cancel().ignore();
  if (detail_) detail_->unreference();
}

void DossierWidget::build() {
  if (detail_)
    if (auto* parent = dynamic_cast<Gtk::Container*>(detail_->get_parent())) parent->remove(*detail_);
  if (view_) remove(*view_);  // managed: goes with its removal
  view_ = nullptr;
  md::ModuleDividerDossierOptions o;
  o.moduleName = "exercises_editor";
  o.artifactTypes = {"project"};
  o.isCreatingArtifact = creating_;
  auto bloc = bloc_;
  const bool summary = detail_ != nullptr;
  o.onArtifactSelected = [bloc, summary](Tsid id) {
    if (bloc->isClosed()) return;
    if (summary)
      bloc->add<ShowProjectSummary>(id);
    else
      bloc->add<ChangeExEditor>(id);
  };
  if (deps_.actions) o.artifactActions.push_back(deleteAction(deps_.actions, this, alive_));
  auto create = deps_.createProject;
  o.onCreate = [create] {
    if (create) create();
    return Future<void>::value();
  };
  o.createButtonKey = "ex_create_project";
  o.searchFieldKey = "ex_project_search";
  o.controllerFactory = [bloc](std::shared_ptr<md::ModuleDividerBloc> divider)
      -> std::unique_ptr<md::ModuleDividerControllerInterface> {
    return std::make_unique<md::SourceBlocModuleDividerController<ExEditorBloc>>("EEProjectsModuleDividerController",
                                                                                 bloc, std::move(divider));
  };
  o.expandSidePanel = !summary;
  if (summary && deps_.editorTexts) o.moduleTitle = deps_.editorTexts->exerciseEditor();
  o.mainContent = detail_ ? detail_ : Gtk::make_managed<Gtk::Box>();
  view_ = Gtk::make_managed<md::ModuleDividerDossierView>(deps_.dossier, std::move(o), deps_.texts);
  pack_start(*view_, true, true);
  view_->show_all();
}

ExEditorDrawer::ExEditorDrawer(std::shared_ptr<ExEditorBloc> bloc, ProjectListDependencies dependencies)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
  set_name("ex_editor_drawer");
  title_.set_text(dependencies.editorTexts ? dependencies.editorTexts->exerciseEditor() : "");
  title_.get_style_context()->add_class("headline-small");
  title_.set_halign(Gtk::ALIGN_START);
  title_.set_margin_start(16);
  title_.set_margin_top(16);
  name_.set_name("ex_editor_drawer_project");
  name_.set_halign(Gtk::ALIGN_START);
  name_.set_margin_start(16);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  auto italic = [this](const ExEditorState& state) {
    const auto* model = modelOf(state);
    name_.set_markup("<i>" + Glib::Markup::escape_text(model ? model->exEditor.name : std::string()) + "</i>");
  };
  italic(bloc->state());
  pack_start(title_, false, false);
  pack_start(name_, false, false);
  list_ = Gtk::make_managed<DossierWidget>(bloc, std::move(dependencies), nullptr);
  pack_start(*list_, true, true);
  subscription_ = bloc->stream().listen([italic](ExEditorState state) { italic(state); });
}

ExEditorDrawer::~ExEditorDrawer() { subscription_.cancel().ignore(); }

ExEditorWidget::ExEditorWidget(std::shared_ptr<ExEditorBloc> bloc, ProjectListDependencies dependencies)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bloc_(std::move(bloc)), deps_(std::move(dependencies)) {
  set_name("ex_editor_screen");
  core::applyAltTheme(GTK_WIDGET(gobj()));
  body_ = Gtk::make_managed<Gtk::Stack>();
  body_->set_hexpand(true);
  body_->set_vexpand(true);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_size_request(48, 48);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  body_->add(*spinner, "loading");
  editor_ = Gtk::make_managed<ExEditorView>(bloc_, [this](std::optional<bool> value) { update(value); });
  body_->add(*editor_, "editor");
  auto* notice = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  notice->set_name("ex_project_deleted");
  notice->set_halign(Gtk::ALIGN_CENTER);
  notice->set_valign(Gtk::ALIGN_CENTER);
  const auto& scheme = core::altTheme().colorScheme;
  notice->pack_start(*Gtk::make_managed<core::IconLabel>(kInfoGlyph, 64, scheme.outline), false, false);
  if (deps_.editorTexts) {
    notice->pack_start(*core::styledText(deps_.editorTexts->projectDeleted(), "headline-small"), false, false);
    auto* message = core::styledText(deps_.editorTexts->projectDeletedMessage(), "body-large");
    message->set_justify(Gtk::JUSTIFY_CENTER);
    notice->pack_start(*message, false, false);
  }
  body_->add(*notice, "deleted");
  core::StackWithDrawer::Options options;
  options.drawerColor = scheme.surfaceContainerLowOrSurface();
  auto held = bloc_;
  options.isDismissible = [held](Gtk::Widget&) { return modelOf(held->state()) != nullptr; };
  options.onShowChanged = [this](bool value) { update(value); };
  options.drawerWidth = kDrawerWidth;
  auto deps = deps_;
  frame_ = Gtk::make_managed<core::StackWithDrawer>(
      body_, [held, deps]() -> Gtk::Widget* { return Gtk::make_managed<ExEditorDrawer>(held, deps); }, false,
      std::move(options));
  auto* bar = Gtk::make_managed<AppBarEdExWidget>(deps_.editorTexts ? deps_.editorTexts->exerciseEditor() : "");
  pack_start(*bar, false, false);
  pack_start(*frame_, true, true);
  show_all();
  onState(bloc_->state());
  subscription_ = bloc_->stream().listen([this](ExEditorState state) { onState(state); });
}

AppBarEdExWidget::AppBarEdExWidget(std::string title) : title_(std::move(title)) {
  set_name("ex_app_bar");
  set_size_request(-1, kHeight);
}

bool AppBarEdExWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  auto gradient = Cairo::LinearGradient::create(0, 0, w, 0);
  gradient->add_color_stop_rgb(0, 0x13 / 255.0, 0x13 / 255.0, 0x17 / 255.0);
  gradient->add_color_stop_rgb(1, 0x44 / 255.0, 0x44 / 255.0, 0x45 / 255.0);
  cr->set_source(gradient);
  cr->paint();
  cr->set_source_rgb(1, 1, 1);
  cr->select_font_face("sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_BOLD);
  cr->set_font_size(18);
  cr->move_to(10, h / 2 + 6);
  cr->show_text(title_);
  return true;
}

ExEditorWidget::~ExEditorWidget() { subscription_.cancel().ignore(); }

void ExEditorWidget::update(std::optional<bool> value) {
  drawerOpen_ = value.value_or(!drawerOpen_);
  frame_->setShow(drawerOpen_);
}

ExEditorDrawer* ExEditorWidget::drawer() const {
  auto* box = dynamic_cast<Gtk::Container*>(frame_->drawer());
  if (!box) return nullptr;
  for (auto* child : box->get_children())
    if (auto* drawer = dynamic_cast<ExEditorDrawer*>(child)) return drawer;
  return nullptr;
}

std::string ExEditorWidget::shownBody() const { return body_->get_visible_child_name(); }

void ExEditorWidget::onState(const ExEditorState& state) {
  // A project that cannot be deleted from the drawer is told here; the body stays as it was.
  const auto* failed = std::get_if<UnableToDeleteProject>(&state);
  const std::optional<Message> before = std::exchange(lastFailure_, failed ? failed->message : std::nullopt);
  if (failed && failed->message && !(before && before->createdAt == failed->message->createdAt)) {
    ++failuresShown_;
    try {
      core::FloatingSnackBar::showWithType(*this, failed->message->text, core::SnackBarType::error);
    } catch (const std::logic_error&) {
      core::FloatingSnackBar::showWithTypeGlobal(failed->message->text);
    }
  }
  if (const auto* deleted = std::get_if<ProjectDeleted>(&state)) {
    // Another project deleted from the drawer leaves the open one on screen.
    if (deleted->projectId != shownProject_) return;
    openDeleted_ = true;
    body_->set_visible_child("deleted");
    return;
  }
  // The container starts again after deleting the open project; the notice stays until another one loads.
  if (std::holds_alternative<ExEditorInitial>(state) && openDeleted_) return;
  if (std::holds_alternative<UnableToDeleteProject>(state)) return;
  if (std::holds_alternative<ExEditorInitial>(state) || std::holds_alternative<ExEditorLoading>(state)) {
    body_->set_visible_child("loading");
    return;
  }
  if (const auto* model = modelOf(state)) {
    openDeleted_ = false;
    shownProject_ = model->exEditor.id;
    body_->set_visible_child("editor");
    return;
  }
  body_->set_visible_child("deleted");
}

}  // namespace veltra::exercises_editor
