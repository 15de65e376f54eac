#include "veltra/match_analysis/project_setup/project_summary.h"

#include <glibmm/markup.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <ctime>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

struct SummaryTexts {
  const char *createdAt, *open, *editName, *observations, *editObservations, *cancel, *save, *noObservations,
      *configuredTeams, *cuts, *annotatedCuts, *saved, *notSaved, *videos, *noVideos, *cancelTitle, *cancelMessage,
      *onlyOwner, *addVideos;
};
const SummaryTexts& summaryTexts(bool pt) {
  static const SummaryTexts en{"Created at ",
                               "Open project",
                               "Edit project name",
                               "Observations",
                               "Edit observations",
                               "Cancel",
                               "Save",
                               "There are no observations defined yet",
                               "Configured teams",
                               "Game cuts",
                               "Annotated cuts",
                               "Presentation\u00a0saved",
                               "Presentation not\u00a0saved",
                               "Videos",
                               "There are no videos yet",
                               "Are you sure you want to cancel?",
                               "All changes to project observations will be lost.",
                               "Only the project's owner can change it",
                               "Add videos"};
  static const SummaryTexts ptTexts{"Criado a ",
                                    "Abrir projecto",
                                    "Editar nome do projecto",
                                    "Observações",
                                    "Editar observações",
                                    "Cancelar",
                                    "Guardar",
                                    "Ainda não existem observações definidas",
                                    "Equipas configuradas",
                                    "Cortes de jogo",
                                    "Cortes anotados",
                                    "Apresentação\u00a0guardada",
                                    "Apresentação não\u00a0guardada",
                                    "Vídeos",
                                    "Ainda não existem Vídeos",
                                    "Tem a certeza que quer cancelar?",
                                    "Todas as alterações às observações do projecto serão perdidas.",
                                    "Só o dono do projecto o pode alterar",
                                    "Adicionar vídeos"};
  return pt ? ptTexts : en;
}

platform::ui::RichTextEditorTexts editorTexts(bool pt) {
  platform::ui::RichTextEditorTexts t;
  if (!pt) return t;
  t.undo = "Desfazer";
  t.redo = "Refazer";
  t.fontSize = "Tamanho da fonte";
  t.small = "Pequeno";
  t.medium = "Médio";
  t.large = "Grande";
  t.alignLeft = "Alinhar à esquerda";
  t.center = "Centrar";
  t.alignRight = "Alinhar à direita";
  t.justify = "Justificado";
  t.bold = "Negrito";
  t.italic = "Itálico";
  t.underline = "Sublinhado";
  t.bulletList = "Lista não ordenada";
  t.orderedList = "Lista ordenada";
  t.checkList = "Lista de ações";
  t.copy = "Copiar para a área de transferência";
  return t;
}

Gtk::Label* summaryLabel(const std::string& text, const char* cssClass, bool bold = false) {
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

// The stored observations as a document: empty text is the empty document; a text that is no document is kept
// as plain text, so nothing of it is lost until the user saves.
platform::ui::rich_text::Delta storedDocument(const std::string& stored) {
  namespace rt = platform::ui::rich_text;
  if (stored.empty()) return rt::Delta().insert("\n");
  try {
    return rt::Delta::parse(stored);
  } catch (const rt::DeltaFormatError&) {
    return rt::Delta().insert(stored + "\n");
  }
}

std::string creationDay(core::DateTime when) {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(when));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%d/%m/%Y", &tm);
  return buffer;
}

}  // namespace

ProjectSummary::ProjectSummary(std::shared_ptr<ProjectsBloc> bloc, bool portuguese, std::function<void(Tsid)> open,
                               std::function<Future<bool>(std::string, std::string)> confirm,
                               ChooseVideos chooseVideos)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      bloc_(std::move(bloc)),
      pt_(portuguese),
      open_(std::move(open)),
      confirm_(std::move(confirm)),
      chooseVideos_(std::move(chooseVideos)),
      editor_(kMaxObservationsLength, editorTexts(portuguese)) {
  const auto& t = summaryTexts(pt_);
  set_margin_top(24);
  set_margin_start(24);
  set_margin_end(24);
  set_margin_bottom(24);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* openButton = Gtk::make_managed<Gtk::Button>(t.open);
  openButton->set_name(kOpenKey);
  openButton->get_style_context()->add_class("primary-button");
  connectHandler(openButton->signal_clicked(), [this] {
    if (open_) open_(project_.id);
  });
  top->pack_end(*openButton, false, false);
  top->pack_end(created_, false, false);
  pack_start(*top, false, false);

  pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  name_.get_style_context()->add_class("headline-large");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  editName_.set_image_from_icon_name("document-edit-symbolic");
  editName_.set_tooltip_text(t.editName);
  editName_.set_name(kEditNameKey);
  connectHandler(editName_.signal_clicked(), [this] {
    editingName_ = true;
    nameEntry_.set_text(project_.name);
    showName();
    nameEntry_.grab_focus();
    nameEntry_.select_region(0, -1);
  });
  nameEntry_.set_name(kNameEntryKey);
  nameEntry_.set_max_length(static_cast<int>(kMaxProjectNameLength));
  connectHandler(nameEntry_.signal_activate(), [this] { submitName(); });
  connectHandler(nameEntry_.signal_focus_out_event(), [this](GdkEventFocus*) {
    submitName();
    return false;
  });
  nameRow_.pack_start(name_, false, false);
  nameRow_.pack_start(editName_, false, false);
  nameRow_.pack_start(nameEntry_, true, true);
  pack_start(nameRow_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  pack_start(figures_, false, false);

  auto* observationsTitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  observationsTitle->pack_start(*summaryLabel(t.observations, "headline-medium", true), true, true);
  editObservations_.set_image_from_icon_name("document-edit-symbolic");
  editObservations_.set_tooltip_text(t.editObservations);
  editObservations_.set_name(kEditObservationsKey);
  connectHandler(editObservations_.signal_clicked(), [this] { setEditing(true); });
  cancelObservations_.set_label(t.cancel);
  cancelObservations_.set_name(kCancelObservationsKey);
  cancelObservations_.get_style_context()->add_class("text-button");
  connectHandler(cancelObservations_.signal_clicked(), [this] { cancelObservations().ignore(); });
  saveObservations_.set_label(t.save);
  saveObservations_.set_name(kSaveObservationsKey);
  saveObservations_.get_style_context()->add_class("primary-button");
  connectHandler(saveObservations_.signal_clicked(), [this] {
    UpdateObservations e;
    e.projectId = project_.id;
    e.observations = editor_.document().toJsonText();
    setEditing(false);
    bloc_->send(std::move(e));
  });
  observationsActions_.pack_start(editObservations_, false, false);
  observationsActions_.pack_start(cancelObservations_, false, false);
  observationsActions_.pack_start(saveObservations_, false, false);
  observationsTitle->pack_end(observationsActions_, false, false);
  pack_start(*observationsTitle, false, false);
  noObservations_.set_text(t.noObservations);
  noObservations_.set_xalign(0);
  noObservations_.get_style_context()->add_class("dim-label");
  pack_start(noObservations_, false, false);
  pack_start(editor_, false, false);

  pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  auto* videosTitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  videosTitle->pack_start(*summaryLabel(t.videos, "headline-medium", true), true, true);
  auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  addRow->pack_start(*Gtk::make_managed<Gtk::Label>(t.addVideos), false, false);
  // The video glyph the onboarding's adding of videos shows.
  addRow->pack_start(*Gtk::make_managed<core::IconLabel>(0xE04B, 18), false, false);
  addVideos_.add(*addRow);
  addVideos_.set_name(kAddVideosKey);
  addVideos_.get_style_context()->add_class("text-button");
  connectHandler(addVideos_.signal_clicked(), [this] { addVideos().ignore(); });
  videosTitle->pack_end(addVideos_, false, false);
  pack_start(*videosTitle, false, false);
  pack_start(videos_, false, false);
  // Their visibility follows the edit modes, whatever shows the panel.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&name_, &editName_, &nameEntry_, &editObservations_, &cancelObservations_,
                                                             &saveObservations_, &noObservations_, &editor_}) {
    w->set_no_show_all(true);
  }
  show_all();
  editor_.show_all_children();
  update(bloc_->state());
}

ProjectSummary::~ProjectSummary() { *alive_ = false; }

void ProjectSummary::update(const ProjectsState& state) {
  if (!state.isSummary() || !state.project) {
    if (editing_) setEditing(false);
    return;
  }
  const auto& t = summaryTexts(pt_);
  bool otherProject = state.project->id != project_.id;
  project_ = *state.project;
  editName_.set_sensitive(state.mayChange);
  editName_.set_tooltip_text(state.mayChange ? t.editName : t.onlyOwner);
  editObservations_.set_sensitive(state.mayChange);
  editObservations_.set_tooltip_text(state.mayChange ? t.editObservations : t.onlyOwner);
  // Adding videos changes the project as renaming does.
  addVideos_.set_visible(static_cast<bool>(chooseVideos_));
  addVideos_.set_sensitive(state.mayChange);
  addVideos_.set_tooltip_text(state.mayChange ? t.addVideos : t.onlyOwner);
  projectVideos_ = state.videos;
  created_.set_text(std::string(t.createdAt) + creationDay(project_.creationDate));
  showName();

  for (auto* child : figures_.get_children()) figures_.remove(*child);
  auto card = [&](const std::string& value, const std::string& label) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    box->set_size_request(134, 116);
    box->get_style_context()->add_class("card");
    auto* number = summaryLabel(value, "display-large", true);
    number->set_xalign(0.5);
    box->pack_start(*number, true, true);
    auto* text = summaryLabel(label, "body-medium");
    text->set_xalign(0.5);
    box->pack_start(*text, false, false);
    figures_.pack_start(*box, false, false);
  };
  card(std::to_string(state.kpis.configuredTeams), t.configuredTeams);
  card(std::to_string(state.kpis.cuts), t.cuts);
  card(std::to_string(state.kpis.annotatedCuts), t.annotatedCuts);
  card(state.kpis.presentationSaved ? "\u2713" : "\u2715", state.kpis.presentationSaved ? t.saved : t.notSaved);
  figures_.show_all();

  for (auto* child : videos_.get_children()) videos_.remove(*child);
  if (state.videos.empty()) videos_.pack_start(*summaryLabel(t.noVideos, "dim-label"), false, false);
  for (const auto& video : state.videos) videos_.pack_start(*summaryLabel(video.overridedFileName, "body-large"), false, false);
  videos_.show_all();

  if (otherProject && editing_) setEditing(false);
  if (!editing_) loadObservations();
}

void ProjectSummary::showName() {
  name_.set_text(project_.name);
  name_.set_visible(!editingName_);
  editName_.set_visible(!editingName_);
  nameEntry_.set_visible(editingName_);
}

void ProjectSummary::submitName() {
  if (!editingName_) return;
  editingName_ = false;
  std::string text = nameEntry_.get_text();
  showName();
  if (projectNameError(text)) return;
  auto b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
  std::string trimmed = text.substr(b, e - b + 1);
  if (trimmed == project_.name) return;
  UpdateProjectName event;
  event.projectId = project_.id;
  event.name = trimmed;
  bloc_->send(std::move(event));
}

void ProjectSummary::loadObservations() {
  editor_.setDocument(storedDocument(project_.observations));
  loaded_ = editor_.document().toJsonText();
  setEditing(editing_);
}

void ProjectSummary::setEditing(bool editing) {
  editing_ = editing;
  editor_.setReadOnly(!editing);
  editObservations_.set_visible(!editing);
  cancelObservations_.set_visible(editing);
  saveObservations_.set_visible(editing);
  bool nothingStored = project_.observations.empty();
  noObservations_.set_visible(!editing && nothingStored);
  editor_.set_visible(editing || !nothingStored);
}

Future<void> ProjectSummary::addVideos() {
  if (!chooseVideos_) co_return;
  auto alive = alive_;
  const Tsid projectId = project_.id;
  std::vector<Tsid> linked;
  for (const auto& video : projectVideos_) {
    if (video.assetData.coordinateId) linked.push_back(*video.assetData.coordinateId);
  }
  auto chosen = co_await chooseVideos_(linked);
  if (!*alive || !chosen) co_return;
  AddVideosToProject e;
  e.projectId = projectId;
  for (auto& asset : *chosen) {
    if (asset.coordinateId && std::find(linked.begin(), linked.end(), *asset.coordinateId) != linked.end()) continue;
    e.assets.push_back(std::move(asset));
  }
  if (!e.assets.empty()) bloc_->send(std::move(e));
}

Future<void> ProjectSummary::cancelObservations() {
  auto alive = alive_;
  if (editor_.document().toJsonText() != loaded_ && confirm_) {
    const auto& t = summaryTexts(pt_);
    std::string title = t.cancelTitle, message = t.cancelMessage;
    bool confirmed = co_await confirm_(title, message);
    if (!*alive || !confirmed) co_return;
  }
  editing_ = false;
  loadObservations();
}

}  // namespace veltra::match_analysis
