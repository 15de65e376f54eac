#include "veltra/match_analysis/project_setup/home_content.h"

#include "veltra/match_analysis/project_setup/project_summary.h"
#include "veltra/match_analysis/project_setup/videos_table.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/match_analysis/shortcuts/ma_intents.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/markup.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

namespace veltra::match_analysis {

namespace {

struct HomeTexts {
  const char *createOrSelect, *createNew, *createProject, *defineName, *projectName, *mandatory, *uploadVideos,
      *addFiles, *filesListing, *noFiles, *cancel, *create, *cancelTitle, *cancelMessage, *nameExists, *createdWith;
};
const HomeTexts& homeTexts(bool pt) {
  static const HomeTexts en{"Create or select a project",
                            "Create a new project.",
                            "Create project",
                            "Define a project name",
                            "Project name",
                            "Mandatory field",
                            "Upload videos",
                            "Add Files",
                            "Files listing",
                            "No files have been added yet",
                            "Cancel",
                            "Create",
                            "Are you sure you want to cancel?",
                            "All videos will be lost and the project will not be created",
                            "The name ",
                            " already exists, the project was created with the name "};
  static const HomeTexts ptTexts{"Crie ou selecione um projeto",
                                 "Crie um projecto novo.",
                                 "Criar projecto",
                                 "Defina um nome para o projecto",
                                 "Nome do projecto",
                                 "Campo obrigatório",
                                 "Upload de vídeos",
                                 "Adicionar Ficheiros",
                                 "Listagem de Ficheiros",
                                 "Ainda não contêm nenhum ficheiro adicionado",
                                 "Cancelar",
                                 "Criar",
                                 "Tem a certeza que quer cancelar?",
                                 "Todos os vídeos serão perdidos e o projecto não será criado",
                                 "O nome ",
                                 " já existe, o projecto foi criado com o nome "};
  return pt ? ptTexts : en;
}

Gtk::Label* homeLabel(const std::string& text, const char* cssClass, bool bold = false) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  if (bold) {
    label->set_markup("<b>" + Glib::Markup::escape_text(text) + "</b>");
  } else {
    label->set_text(text);
  }
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

Gtk::Widget* homeStepTitle(const std::string& badge, const std::string& text) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* number = homeLabel(badge, "step-badge", true);
  row->pack_start(*number, false, false);
  row->pack_start(*homeLabel(text, "title-medium", true), false, false);
  return row;
}

}  // namespace

MatchAnalysisHomeContent::MatchAnalysisHomeContent(std::shared_ptr<ProjectsBloc> bloc, Hooks hooks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), bloc_(std::move(bloc)), hooks_(std::move(hooks)), pt_(bloc_->inPortuguese()) {
  // Ctrl+N through the window's shortcut service, so that the shortcuts help lists it; a tap in the panel gives the
  // scope the focus.
  scope_ = Gtk::make_managed<core::KeyboardShortcutsScope>(
      homeShortcuts(), core::IntentActions{{typeid(NewIntent), [this, alive = std::weak_ptr<bool>(alive_)] {
                                              auto living = alive.lock();
                                              if (living && *living) bloc_->send(CreatingProject{});
                                            }}});
  scope_->set_can_focus(true);
  pack_start(*scope_, true, true);
  scope_->show();
  // Shown again (the module's frame rebuilds around it), it keeps a field of its own that holds the keys: the form's
  // name takes them as the form opens, and taking them back would lose what the user types.
  connectHandler(signal_map(), [this] {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    if (focus && (focus == scope_ || focus->is_ancestor(*scope_))) return;
    scope_->grab_focus();
  });
  pages_ = Gtk::make_managed<Gtk::Stack>();
  pages_->set_name(kPagesKey);
  pages_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  pages_->set_transition_duration(kCrossFadeMs);
  // Sized by the page shown, not by the one fading out.
  pages_->set_homogeneous(false);
  connectHandler(pages_->property_transition_running().signal_changed(), [this] {
    if (*alive_ && !pages_->get_transition_running()) dropHiddenPages(nullptr);
  });
  scope_->add(*pages_);
  pages_->show();
  subscription_ = bloc_->stream().listen([this](ProjectsState state) { onState(state); });
}

MatchAnalysisHomeContent::~MatchAnalysisHomeContent() {
  *alive_ = false;
  subscription_.cancel().ignore();
}

void MatchAnalysisHomeContent::on_grab_focus() { scope_->grab_focus(); }

bool MatchAnalysisHomeContent::needsRebuild(const ProjectsState& previous, const ProjectsState& current) const {
  if (current.stage == ProjectsStage::error) return true;
  if (previous.isCreating() != current.isCreating()) return true;
  if (previous.isSummary() != current.isSummary()) return true;
  // Another project's summary is a new panel; the same project's summary updates the one shown.
  if (previous.isSummary() && current.isSummary() && previous.project->id != current.project->id) return true;
  // A loading state that follows a summary shows the indicator; after anything else the old panel stays.
  return current.stage == ProjectsStage::loadingProject && current.fromSummary;
}

void MatchAnalysisHomeContent::onState(const ProjectsState& state) {
  const auto& t = homeTexts(pt_);
  if (!shown_ || needsRebuild(*shown_, state)) {
    rebuild(state);
  } else if (state.isSummary() && summary_) {
    summary_->update(state);
  } else if (state.isCreating() && videos_) {
    showVideos(state.selectedVideos);
  } else if (prompt_) {
    // The prompt stays on screen; its text follows whether there are projects.
    prompt_->set_text(state.projects.empty() ? t.createNew : t.createOrSelect);
  }
  shown_ = state;
  if (state.stage == ProjectsStage::error && hooks_.notify) {
    hooks_.notify(description(state.errorType, pt_), core::SnackBarType::error);
  }
  if (state.stage == ProjectsStage::projectCreated && state.project) {
    if (state.enteredName && hooks_.notify) {
      hooks_.notify(std::string(t.nameExists) + "\"" + *state.enteredName + "\"" + t.createdWith + "\"" +
                        state.project->name + "\"",
                    core::SnackBarType::info);
    }
    if (hooks_.openProject) hooks_.openProject(state.project->id);
  }
}

void MatchAnalysisHomeContent::dropHiddenPages(Gtk::Widget* fadingFrom) {
  Gtk::Widget* shown = pages_->get_visible_child();
  for (auto* child : pages_->get_children()) {
    if (child != shown && child != fadingFrom) discardChild(*child);
  }
}

void MatchAnalysisHomeContent::rebuild(const ProjectsState& state) {
  name_ = nullptr;
  prompt_ = nullptr;
  summary_ = nullptr;
  nameError_ = nullptr;
  submit_ = nullptr;
  videos_ = nullptr;
  auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  Gtk::Widget* content = nullptr;
  if (state.isCreating()) {
    content = buildForm(state);
  } else if (state.stage == ProjectsStage::loadingProject) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    content = spinner;
  } else if (state.isSummary()) {
    content = buildSummary(state);
  } else {
    content = buildPrompt(state);
  }
  page->pack_start(*content, true, true);
  page->show_all();
  Gtk::Widget* leaving = pages_->get_visible_child();
  pages_->add(*page);
  pages_->set_visible_child(*page);
  // The stack hands the keys of a page it leaves to the first field of the new one it can tab to, past the form's
  // name (which took them as it was shown): the name takes them back.
  if (name_ && name_->get_mapped()) name_->grab_focus();
  // Only the page faded from stays until the fade ends; without a fade (animations off, not on screen) it goes
  // at once.
  dropHiddenPages(pages_->get_transition_running() ? leaving : nullptr);
}

Gtk::Widget* MatchAnalysisHomeContent::buildPrompt(const ProjectsState& state) {
  const auto& t = homeTexts(pt_);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  auto* text = homeLabel(state.projects.empty() ? t.createNew : t.createOrSelect, "headline-large");
  text->set_xalign(0.5);
  prompt_ = text;
  box->pack_start(*text, false, false);
  // The add symbol before the text, in the button's own text colour.
  auto* create = Gtk::make_managed<Gtk::Button>();
  auto* face = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  face->pack_start(*Gtk::make_managed<core::IconLabel>(core::icons::add, 18), false, false);
  face->pack_start(*Gtk::make_managed<Gtk::Label>(t.createProject), false, false);
  create->add(*face);
  create->set_name(kCreateKey);
  create->get_style_context()->add_class("primary-button");
  create->set_halign(Gtk::ALIGN_CENTER);
  connectHandler(create->signal_clicked(), [this] { bloc_->send(CreatingProject{}); });
  box->pack_start(*create, false, false);
  return box;
}

Gtk::Widget* MatchAnalysisHomeContent::buildSummary(const ProjectsState&) {
  auto open = [this](Tsid id) {
    bloc_->send(CreateOrSelect{});
    if (hooks_.openProject) hooks_.openProject(id);
  };
  auto inform = [this](std::string text) {
    if (hooks_.notify) hooks_.notify(std::move(text), core::SnackBarType::info);
  };
  summary_ = Gtk::make_managed<ProjectSummary>(bloc_, pt_, open, hooks_.confirm, hooks_.chooseVideos, inform);
  // One column that scrolls as a whole: a long summary never asks the window for more height.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*summary_);
  return scroller;
}

Gtk::Widget* MatchAnalysisHomeContent::buildForm(const ProjectsState& state) {
  const auto& t = homeTexts(pt_);
  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  form->set_margin_top(24);
  form->set_margin_bottom(24);
  form->set_margin_start(24);
  form->set_margin_end(24);

  auto* title = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* back = Gtk::make_managed<Gtk::Button>();
  // An icon button of the dark page: flat, its arrow in the page's text colour (framed, it stood out as a light box).
  back->set_relief(Gtk::RELIEF_NONE);
  back->add(*Gtk::make_managed<core::IconLabel>(0xE5C4, 24, core::altTheme().colorScheme.onSurface));  // arrow back
  back->set_name(kBackKey);
  for (auto side : {&Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom, &Gtk::Widget::set_margin_start,
                    &Gtk::Widget::set_margin_end}) {
    (back->*side)(8);
  }
  connectHandler(back->signal_clicked(), [this] { cancelForm().ignore(); });
  title->pack_start(*back, false, false);
  // The title may shrink to the width left beside the back button.
  title->pack_start(*homeLabel(t.createProject, "headline-large"), true, true);
  form->pack_start(*title, false, false);

  form->pack_start(*homeStepTitle("1", std::string(t.defineName) + "*"), false, false);
  name_ = Gtk::make_managed<Gtk::Entry>();
  name_->set_name(kNameKey);
  name_->set_placeholder_text(t.projectName);
  // Counted in characters, as the name rule counts them.
  name_->set_max_length(static_cast<int>(kMaxProjectNameLength));
  connectHandler(name_->signal_changed(), [this] { validate(); });
  // The form opens on its name, ready for the keys.
  connectHandler(name_->signal_map(), [entry = name_] { entry->grab_focus(); });
  form->pack_start(*name_, false, false);
  form->pack_start(*homeLabel(std::string(t.mandatory) + "*", "dim-label"), false, false);
  nameError_ = homeLabel("", "error");
  nameError_->set_name(kNameErrorKey);
  form->pack_start(*nameError_, false, false);

  auto* videosTitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  videosTitle->pack_start(*homeStepTitle("2", t.uploadVideos), false, false);
  auto* add = Gtk::make_managed<Gtk::Button>(std::string("+  ") + t.addFiles);
  add->set_name(kAddFilesKey);
  add->get_style_context()->add_class("text-button");
  connectHandler(add->signal_clicked(), [this] { chooseVideos().ignore(); });
  videosTitle->pack_start(*add, false, false);
  form->pack_start(*videosTitle, false, false);
  form->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  videos_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  form->pack_start(*videos_, true, true);
  showVideos(state.selectedVideos);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  submit_ = Gtk::make_managed<Gtk::Button>(t.create);
  submit_->set_name(kSubmitKey);
  submit_->get_style_context()->add_class("primary-button");
  connectHandler(submit_->signal_clicked(), [this] {
    if (!bloc_->state().isCreating() || !name_) return;
    CreateProject e;
    e.name = name_->get_text();
    e.videos = bloc_->state().selectedVideos;
    bloc_->send(std::move(e));
  });
  auto* cancel = Gtk::make_managed<Gtk::Button>(t.cancel);
  cancel->set_name(kCancelKey);
  cancel->get_style_context()->add_class("secondary-button");
  connectHandler(cancel->signal_clicked(), [this] { cancelForm().ignore(); });
  actions->pack_end(*submit_, false, false);
  actions->pack_end(*cancel, false, false);
  form->pack_end(*actions, false, false);
  formValid_ = false;
  submit_->set_sensitive(false);
  return form;
}

void MatchAnalysisHomeContent::showVideos(const std::vector<VideoData>& videos) {
  const auto& t = homeTexts(pt_);
  for (auto* child : videos_->get_children()) videos_->remove(*child);
  if (videos.empty()) {
    videos_->pack_start(*homeLabel(t.filesListing, "title-small", true), false, false);
    videos_->pack_start(*homeLabel(t.noFiles, "dim-label"), false, false);
  }
  if (!videos.empty()) {
    auto* table = Gtk::make_managed<VideosTable>(videos, [this](const VideoData& video) {
      CreatingProjectRemoveSelectedVideos e;
      e.videoData = video;
      bloc_->send(std::move(e));
    });
    for (std::size_t i = 0; i < table->rows().size(); ++i) table->rows()[i]->removeButton().set_name(removeKey(i));
    videos_->pack_start(*table, false, false);
  }
  videos_->show_all();
}

void MatchAnalysisHomeContent::validate() {
  if (!name_ || !submit_) return;
  auto refusal = projectNameError(name_->get_text());
  bool valid = !refusal;
  nameError_->set_text(valid ? "" : description(*refusal, pt_));
  if (valid != formValid_) {
    formValid_ = valid;
    submit_->set_sensitive(valid);
  }
}

Future<void> MatchAnalysisHomeContent::chooseVideos() {
  if (!hooks_.chooseVideos) co_return;
  auto alive = alive_;
  std::vector<Tsid> preselected;
  for (const auto& v : bloc_->state().selectedVideos) {
    if (v.asset.coordinateId) preselected.push_back(*v.asset.coordinateId);
  }
  auto chosen = co_await hooks_.chooseVideos(preselected);
  if (!*alive || !chosen) co_return;
  CreatingProject e;
  for (auto& asset : *chosen) e.videos.push_back(VideoData{std::move(asset)});
  if (bloc_->state().isCreating()) bloc_->send(std::move(e));
}

Future<void> MatchAnalysisHomeContent::cancelForm() {
  auto alive = alive_;
  bool dirty = (name_ && !name_->get_text().empty()) || !bloc_->state().selectedVideos.empty();
  if (dirty && hooks_.confirm) {
    const auto& t = homeTexts(pt_);
    std::string title = t.cancelTitle, message = t.cancelMessage;
    bool confirmed = co_await hooks_.confirm(title, message);
    if (!*alive || !confirmed) co_return;
  }
  bloc_->send(CreateOrSelect{});
}

}  // namespace veltra::match_analysis
