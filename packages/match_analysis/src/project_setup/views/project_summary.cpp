#include "veltra/match_analysis/project_setup/project_summary.h"

#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/grid.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/intl/intl.h"

namespace veltra::match_analysis {

namespace {

struct SummaryTexts {
  const char *createdAt, *open, *editName, *observations, *editObservations, *cancel, *save, *noObservations,
      *configuredTeams, *cuts, *annotatedCuts, *saved, *notSaved, *videos, *noVideos, *cancelTitle, *cancelMessage,
      *onlyOwner, *addVideos, *addVideosToProject, *projectName, *minimumLength, *nameColumn, *dateColumn,
      *durationColumn, *sizeColumn;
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
                               "Add videos",
                               "Add videos to the project",
                               "Project name",
                               "Minimum 3 characters",
                               "Name",
                               "Date",
                               "Duration",
                               "Size"};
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
                                    "Adicionar vídeos",
                                    "Adicione vídeos ao projecto",
                                    "Nome do projecto",
                                    "Mínimo de 3 caracteres",
                                    "Nome",
                                    "Data",
                                    "Duração",
                                    "Tamanho"};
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

const char* moduleLocale(bool pt) { return pt ? "pt_PT" : "en_GB"; }

std::string trimmedName(const std::string& text) {
  auto b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

constexpr std::uint32_t kVideoGlyph = 0xE04B;
constexpr std::uint32_t kAddGlyph = 0xE145;
constexpr std::uint32_t kObservationsGlyph = 0xE873;
constexpr const char* kPresentationSavedPicture = "assets/packages/match_analysis/assets/icons/presentation_saved_icon.svg";
constexpr const char* kPresentationNotSavedPicture =
    "assets/packages/match_analysis/assets/icons/presentation_not_saved_icon.svg";

// A figure's label: centred in two lines at most within the card's width, the rest cut with an ellipsis.
Gtk::Label* figureLabel(const std::string& text) {
  auto* label = summaryLabel(text, "body-medium");
  label->set_name(ProjectSummary::kFigureLabelKey);
  label->set_xalign(0.5);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_lines(2);
  label->set_max_width_chars(1);
  label->set_size_request(134, 32);
  return label;
}

// Shown of its own: its button's visibility follows the edit mode, which keeps a show-all from reaching it.
Gtk::Widget* pencil() {
  auto* icon = Gtk::make_managed<core::IconLabel>(0xE3C9, 24, core::altTheme().colorScheme.onSurfaceVariantOrOnSurface());
  icon->show();
  return icon;
}

void roundedTable(Gtk::Widget& w) {
  auto css = Gtk::CssProvider::create();
  css->load_from_data("box.summary-videos { border-radius: 6px; border: 1px solid alpha(currentColor, 0.12); }");
  w.get_style_context()->add_class("summary-videos");
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

ProjectVideoRow projectVideoRow(const VideoFileDto& video, bool pt) {
  ProjectVideoRow row;
  row.name = video.overridedFileName;
  row.date = platform::intl::DateFormat("dd/MM/yyyy", moduleLocale(pt)).format(video.assetData.importationDate);
  std::int64_t seconds = video.assetData.durationMicros.value_or(0) / 1000000;
  if (seconds < 0) seconds = 0;
  char hms[32];
  std::snprintf(hms, sizeof hms, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  row.duration = hms;
  row.size = assets_manager::formatBytes(video.assetData.size);
  return row;
}

std::string projectCreatedText(core::DateTime created, bool pt) {
  return std::string(summaryTexts(pt).createdAt) +
         platform::intl::DateFormat("d MMMM y", moduleLocale(pt)).format(created, platform::intl::TimeBase::local);
}

std::string projectRenamedMessage(const std::string& submitted, const std::string& kept, bool pt) {
  return std::string(pt ? "O nome " : "The name ") + "\"" + submitted + "\"" +
         (pt ? " já existe, o projecto foi criado com o nome " : " already exists, the project was created with the name ") +
         "\"" + kept + "\"";
}

ProjectSummary::ProjectSummary(std::shared_ptr<ProjectsBloc> bloc, bool portuguese, std::function<void(Tsid)> open,
                               std::function<Future<bool>(std::string, std::string)> confirm,
                               ChooseVideos chooseVideos, std::function<void(std::string)> inform)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      bloc_(std::move(bloc)),
      pt_(portuguese),
      open_(std::move(open)),
      confirm_(std::move(confirm)),
      chooseVideos_(std::move(chooseVideos)),
      inform_(std::move(inform)),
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
  created_.set_name(kCreatedKey);
  top->pack_end(created_, false, false);
  pack_start(*top, false, false);

  pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  name_.get_style_context()->add_class("headline-large");
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  // Icon buttons: flat, their pencil in the dark page's text colour (a framed button stood out as a light box, and
  // the toolkit's own icon colour was all but invisible on the page).
  editName_.set_relief(Gtk::RELIEF_NONE);
  editName_.add(*pencil());
  editName_.set_tooltip_text(t.editName);
  editName_.set_name(kEditNameKey);
  connectHandler(editName_.signal_clicked(), [this] {
    editingName_ = true;
    nameTyped_ = false;
    settingName_ = true;
    nameEntry_.set_text(project_.name);
    settingName_ = false;
    showName();
    nameEntry_.grab_focus();
    nameEntry_.select_region(0, -1);
    nameOutside_.watch(true);
  });
  nameEntry_.set_name(kNameEntryKey);
  nameEntry_.set_max_length(static_cast<int>(kMaxProjectNameLength));
  connectHandler(nameEntry_.signal_changed(), [this] {
    if (!settingName_) nameTyped_ = true;
    showNameHint();
  });
  connectHandler(nameEntry_.signal_activate(), [this] { submitName(); });
  connectHandler(nameEntry_.signal_focus_out_event(), [this](GdkEventFocus*) {
    submitName();
    return false;
  });
  nameRow_.pack_start(name_, false, false);
  nameRow_.pack_start(editName_, false, false);
  // The field names what it edits; the length rule is told as the user types.
  auto* nameLabel = summaryLabel(t.projectName, "label-medium");
  nameLabel->set_mnemonic_widget(nameEntry_);
  nameEditor_.pack_start(*nameLabel, false, false);
  nameEditor_.pack_start(nameEntry_, false, false);
  nameHint_.set_name(kNameHintKey);
  nameHint_.set_xalign(0);
  nameHint_.get_style_context()->add_class("error");
  nameHint_.get_style_context()->add_class("body-small");
  nameEditor_.pack_start(nameHint_, false, false);
  // The editor's own visibility follows the edit mode; what it holds is always shown within it.
  nameLabel->show();
  nameEntry_.show();
  nameRow_.pack_start(nameEditor_, true, true);
  pack_start(nameRow_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  pack_start(figures_, false, false);

  auto* observationsTitle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  observationsTitle->pack_start(*Gtk::make_managed<core::IconLabel>(kObservationsGlyph, 28), false, false);
  observationsTitle->pack_start(*summaryLabel(t.observations, "headline-medium", true), true, true);
  editObservations_.set_relief(Gtk::RELIEF_NONE);
  editObservations_.add(*pencil());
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
  videosTitle->pack_start(*Gtk::make_managed<core::IconLabel>(kVideoGlyph, 28), false, false);
  videosTitle->pack_start(*summaryLabel(t.videos, "headline-medium", true), true, true);
  auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  addRow->pack_start(*Gtk::make_managed<Gtk::Label>(t.addVideos), false, false);
  // The video glyph the onboarding's adding of videos shows.
  addRow->pack_start(*Gtk::make_managed<core::IconLabel>(0xE04B, 18), false, false);
  addVideos_.add(*addRow);
  addRow->show_all();
  addVideos_.set_name(kAddVideosKey);
  addVideos_.get_style_context()->add_class("text-button");
  connectHandler(addVideos_.signal_clicked(), [this] { addVideos().ignore(); });
  videosTitle->pack_end(addVideos_, false, false);
  pack_start(*videosTitle, false, false);
  pack_start(videos_, false, false);
  // Their visibility follows the edit modes, whatever shows the panel.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&name_, &editName_, &nameEditor_, &nameHint_, &addVideos_,
                                                             &editObservations_, &cancelObservations_,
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
  // The summary that follows a rename to a taken name tells which name the project took, once.
  if (state.enteredName && *state.enteredName != project_.name) {
    const std::string told = *state.enteredName + '\n' + project_.id.toDecimal() + '\n' + project_.name;
    if (told != toldRename_ && inform_) inform_(projectRenamedMessage(*state.enteredName, project_.name, pt_));
    toldRename_ = told;
  } else {
    toldRename_.clear();
  }
  editName_.set_sensitive(state.mayChange);
  editName_.set_tooltip_text(state.mayChange ? t.editName : t.onlyOwner);
  editObservations_.set_sensitive(state.mayChange);
  editObservations_.set_tooltip_text(state.mayChange ? t.editObservations : t.onlyOwner);
  // Adding videos changes the project as renaming does; without videos it is offered in the empty panel alone.
  addVideos_.set_visible(static_cast<bool>(chooseVideos_) && !state.videos.empty());
  addVideos_.set_sensitive(state.mayChange);
  addVideos_.set_tooltip_text(state.mayChange ? t.addVideos : t.onlyOwner);
  projectVideos_ = state.videos;
  created_.set_text(projectCreatedText(project_.creationDate, pt_));
  showName();

  for (auto* child : figures_.get_children()) figures_.remove(*child);
  auto card = [&](const std::string& value, const std::string& label) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    box->set_size_request(134, 116);
    box->get_style_context()->add_class("card");
    auto* number = summaryLabel(value, "display-large", true);
    number->set_xalign(0.5);
    number->set_size_request(-1, 60);
    box->pack_start(*number, true, true);
    box->pack_start(*figureLabel(label), false, false);
    figures_.pack_start(*box, false, false);
  };
  card(std::to_string(state.kpis.configuredTeams), t.configuredTeams);
  card(std::to_string(state.kpis.cuts), t.cuts);
  card(std::to_string(state.kpis.annotatedCuts), t.annotatedCuts);
  {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    box->set_size_request(134, 116);
    box->get_style_context()->add_class("card");
    const bool saved = state.kpis.presentationSaved;
    Gtk::Widget* picture = nullptr;
    try {
      picture = core::ColoredSvg::fromAsset(saved ? kPresentationSavedPicture : kPresentationNotSavedPicture,
                                            saved ? core::mainTheme().colorScheme.primary
                                                  : core::mainTheme().colorScheme.error,
                                            48, 48, std::string("match_analysis"));
    } catch (const std::exception&) {
      // Without its pictures (an incomplete install) the figure still says which it is in its label.
      picture = Gtk::make_managed<Gtk::Box>();
    }
    picture->set_name(std::string(kPresenceKey) + (saved ? ":saved" : ":not-saved"));
    picture->set_size_request(60, 60);
    picture->set_halign(Gtk::ALIGN_CENTER);
    box->pack_start(*picture, true, false);
    box->pack_start(*figureLabel(saved ? t.saved : t.notSaved), false, false);
    figures_.pack_start(*box, false, false);
  }
  figures_.show_all();

  showVideos(state.videos, state.mayChange);

  if (otherProject && editing_) setEditing(false);
  if (!editing_) loadObservations();
}

void ProjectSummary::showVideos(const std::vector<VideoFileDto>& videos, bool mayChange) {
  const auto& t = summaryTexts(pt_);
  for (auto* child : videos_.get_children()) videos_.remove(*child);
  if (videos.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    empty->set_name(kNoVideosKey);
    empty->set_margin_top(80);
    empty->set_margin_bottom(80);
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->pack_start(*Gtk::make_managed<core::IconLabel>(kVideoGlyph, 48), false, false);
    auto* title = summaryLabel(t.noVideos, "title-medium", true);
    title->set_xalign(0.5);
    empty->pack_start(*title, false, false);
    auto* hint = summaryLabel(t.addVideosToProject, "body-medium");
    hint->set_xalign(0.5);
    empty->pack_start(*hint, false, false);
    if (chooseVideos_) {
      auto* add = Gtk::make_managed<Gtk::Button>();
      auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
      content->pack_start(*Gtk::make_managed<core::IconLabel>(kAddGlyph, 18), false, false);
      content->pack_start(*Gtk::make_managed<Gtk::Label>(t.addVideos), false, false);
      add->add(*content);
      add->set_name(kAddFirstVideosKey);
      add->get_style_context()->add_class("primary-button");
      add->set_halign(Gtk::ALIGN_CENTER);
      add->set_margin_top(8);
      add->set_sensitive(mayChange);
      add->set_tooltip_text(mayChange ? t.addVideos : t.onlyOwner);
      connectHandler(add->signal_clicked(), [this] { addVideos().ignore(); });
      empty->pack_start(*add, false, false);
    }
    videos_.pack_start(*empty, false, false);
    videos_.show_all();
    return;
  }
  // Name takes two shares of the width, the other columns one each; every cell one line.
  auto* table = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  table->set_name(kVideosTableKey);
  roundedTable(*table);
  auto line = [&](const std::array<std::string, 4>& cells, bool header, bool icon) {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_homogeneous(true);
    grid->set_column_spacing(12);
    grid->set_border_width(10);
    auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (icon) first->pack_start(*Gtk::make_managed<core::IconLabel>(kVideoGlyph, 30), false, false);
    first->pack_start(*summaryLabel(cells[0], header ? "title-small" : "body-large", header), true, true);
    grid->attach(*first, 0, 0, 2, 1);
    for (int i = 1; i < 4; ++i) {
      grid->attach(*summaryLabel(cells[static_cast<std::size_t>(i)], header ? "title-small" : "body-large", header), i + 1,
                   0, 1, 1);
    }
    table->pack_start(*grid, false, false);
  };
  line({t.nameColumn, t.dateColumn, t.durationColumn, t.sizeColumn}, true, false);
  for (const auto& video : videos) {
    table->pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
    ProjectVideoRow row = projectVideoRow(video, pt_);
    line({row.name, row.date, row.duration, row.size}, false, true);
  }
  videos_.pack_start(*table, false, false);
  videos_.show_all();
}

void ProjectSummary::showName() {
  name_.set_text(project_.name);
  name_.set_visible(!editingName_);
  editName_.set_visible(!editingName_);
  nameEditor_.set_visible(editingName_);
  showNameHint();
}

void ProjectSummary::showNameHint() {
  const bool tooShort =
      editingName_ && nameTyped_ && projectNameError(nameEntry_.get_text()) == ProjectErrorType::nameTooShort;
  nameHint_.set_text(tooShort ? summaryTexts(pt_).minimumLength : "");
  nameHint_.set_visible(tooShort);
}

void ProjectSummary::submitName() {
  if (!editingName_) return;
  editingName_ = false;
  nameOutside_.watch(false);
  std::string text = nameEntry_.get_text();
  showName();
  if (projectNameError(text)) return;
  std::string trimmed = trimmedName(text);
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
