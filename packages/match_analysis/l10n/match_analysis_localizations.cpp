#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis {

namespace {

class MatchAnalysisLocalizationsEn final : public MatchAnalysisLocalizations {
 public:
  std::string localeName() const override { return "en"; }
  std::string id() const override { return "id"; }
  std::string playerId() const override { return "Player ID"; }
  std::string timelineEdgeFrozenOn(const std::string& label, const std::string& cut,
                                   const std::string& match) const override {
    return label + " " + cut + " \u00b7 frozen on " + match;
  }
  std::string timelineEdgeAtMatch(const std::string& label, const std::string& cut,
                                  const std::string& match) const override {
    return label + " " + cut + " \u00b7 match " + match;
  }
  std::string timelineOverviewCut(const std::string& start, const std::string& end) const override {
    return "cut " + start + " \u2013 " + end;
  }
  std::string timelinePauseOff(const std::string& label) const override { return label + " \u00b7 off"; }
  const AnnotationToolbarsTexts& annotationToolbars() const override { return annotationToolbarsEnglish(); }
  std::string moduleShortName() const override { return "Match Analysis"; }
  // ---- project workspace ----
  std::string unableToLoadProjectVideo() const override { return "Unable to load project video."; }
  std::string videoNotAvailableLocally(const std::string& name) const override {
    return "The video " + name + " is not available locally. Please download the video if it is marked as remote.";
  }
  std::string cutVideoNotAvailableLocally(const std::string& name) const override {
    return "The video of cut " + name +
           " is not available locally. Please download the video if it is marked as remote.";
  }
  std::string unableToCreateVideoCut() const override { return "Unable to create video cut."; }
  std::string workspaceReloadedAfterRecording() const override {
    return "The data was synchronised while you recorded: the cut was kept and the project is shown again.";
  }
  std::string addedToCutsLibrary(const std::string& name) const override { return name + " added to cuts library"; }
  std::string playedCutRemoved(const std::string& name) const override {
    return "The cut " + name + " that was being played was removed from the project.";
  }
  std::string playedVideoRemoved(const std::string& name) const override {
    return " The video " + name + " that was being played was removed from the project.";
  }
  std::string cutAlreadyInPresentation() const override { return "The cut has already been selected in the presentation."; }
  std::string onlyCutsCanBeAnnotated() const override {
    return "You can only annotate cuts. Select a cut to start annotating.";
  }
  std::string importedSuffix() const override { return " imported"; }
  std::string projectTagListUpdated() const override { return "The project tag list was updated."; }
  std::string unexpectedError() const override { return "An unexpected error occurred."; }
  std::string projectNotFound() const override { return "Project not found."; }
  // ---- end of project workspace ----
  std::string mandatoryField() const override { return "Mandatory field"; }
  std::string retry() const override { return "Retry"; }
  std::string deleteProject() const override { return "Delete project"; }
  std::string deleteProjectConfirmation(const std::string& name) const override {
    return "Are you sure you want to delete the project \"" + name + "\"?";
  }
  std::string cancel() const override { return "Cancel"; }
  std::string confirm() const override { return "Confirm"; }
  std::string openProject() const override { return "Open project"; }
  std::string openProjectFailed() const override { return "An error occurred opening the Match Analysis project."; }
  std::string projectUsedElsewhere() const override {
    return "The project cannot be deleted because it is being used elsewhere.";
  }
  std::string deleteNotAllowed() const override { return "You are not allowed to delete this project."; }
  std::string presentation() const override { return "Presentation"; }
  std::string addPresentation() const override { return "Add presentation"; }
  std::string deleteCut() const override { return "Delete cut"; }
  std::string removeCutFromPresentationConfirmation(const std::string& name) const override {
    return "Are you sure you want to remove the cut " + name + " from the presentation?";
  }
  std::string annotationGroupDeletedDueToDisassociation() const override {
    return "The annotation group was deleted because all annotations were disassociated.";
  }
  std::string annotationsDisassociatedFromGroup(const std::string& name) const override {
    return "Annotations disassociated from group " + name;
  }
  std::string player() const override { return "Player"; }
  std::string invalidName() const override {
    return "The name must have between 1 and 255 characters, without control characters.";
  }
  std::string invalidCutTimes() const override {
    return "The cut must not end before it starts and must stay within 24 hours.";
  }
  std::string invalidJerseyNumber() const override { return "The jersey number must be between 0 and 9999."; }
  std::string invalidMetadata() const override { return "The annotation's settings must be an object."; }
  std::string importCellNotAnAsset(const std::string& column) const override {
    return "The column \"" + column + "\" must hold images of the asset library.";
  }
  // Reference-column views and the presentation's cut list.
  std::string project() const override { return "Project"; }
  std::string showDescription() const override { return "Show description"; }
  std::string noThumbnail() const override { return "No preview"; }
  std::string overwriteSavesTitle() const override { return "Overwrite saves"; }
  std::string overwriteIndividualSavesQuestion() const override {
    return "This project already has individual saves. Saving replaces all of them. Do you want to continue?";
  }
  std::string presentationSaved() const override { return "The presentation was saved."; }
  std::string presentationSaveFailed() const override { return "Unable to save the presentation."; }
  const WorkspaceScreenTexts& workspaceScreen() const override {
    static const WorkspaceScreenTexts texts{"Videos",
                                            "Cuts\nLibrary",
                                            "Cut",
                                            "Annotate",
                                            "Presentation",
                                            "Open menu",
                                            "Close menu",
                                            "Collapse list",
                                            "There are no videos in this project yet",
                                            "What do you want to do?",
                                            "Add Videos",
                                            "Configure Dashboard",
                                            "Click Add Videos to get started.",
                                            "Click Dashboard settings to configure.",
                                            "Dashboard settings",
                                            "Upload a video",
                                            "Add video",
                                            "Select a video",
                                            "No players on field.",
                                            "No teams have been defined for this project yet."};
    return texts;
  }
  const WorkspaceKeysTexts& workspaceKeys() const override {
    static const WorkspaceKeysTexts texts{"REC",          "Play",    "Mute/Unmute",    "Back 1s",
                                          "Forward 1s",   "Back 5s", "Forward 5s",     "Exit project", "Create project",
                                          "Dashboard Settings", "Help", "View tutorials", "Keyboard shortcuts",
                                          "recorded \u00b7 ", "Shortcut: ", "Recording", "Tap"};
    return texts;
  }
  const VideosLibraryTexts& videosLibrary() const override {
    static const VideosLibraryTexts texts{"Videos",
                                          "Add videos",
                                          "List view",
                                          "Grid view",
                                          "Search",
                                          "The project does not yet contain added files",
                                          "No results",
                                          "We didn't find anything matching your search. Please try again with "
                                          "different terms",
                                          "Name",
                                          "Date",
                                          "Edit name",
                                          "Send to cuts",
                                          "Delete",
                                          "Invalid video filename",
                                          "Delete video"};
    return texts;
  }
  const TutorialsTexts& tutorials() const override {
    static const TutorialsTexts texts{"Match Analysis tutorials",
                                      "Learn how to cut videos, annotate cuts, build presentations, and more with the "
                                      "Match Analysis tutorials.",
                                      "Do not show again",
                                      "Close",
                                      "Open tutorials",
                                      "Unable to open the tutorials."};
    return texts;
  }
  std::string deleteVideoQuestion(const std::string& name) const override {
    return "Are you sure you want to delete the video " + name +
           " from the project? All cuts related to this video will be deleted.";
  }
  const CutsLibraryTexts& cutsLibrary() const override {
    static const CutsLibraryTexts texts{
        "Cuts Library", "No cuts", "You haven't made any cuts in the project yet", "Play", "Play favorites",
        "Play selection", "Play all", "Teams", "Players", "Others", "No tag", "Watch", "Send to presentation",
        "Draft", "1 video", " videos", " selected", "Delete cut", "Are you sure you want to delete the cut ",
        " from the project?", "Annotate", "Edit name", "Edit cut", "Associate tag", "Disassociate tag", "Save",
        "Delete", "Minimum 3 characters",
        "The name cannot contain any of the following characters \\ / : * ? \" < >",
        "The name cannot end with a dot (.)"};
    return texts;
  }
  const AnnotationLayerTexts& annotationLayer() const override {
    static const AnnotationLayerTexts texts{"Fill color",     "Fill type",     "Height",           "Curvature",
                                            "Direction",      "Fill opacity",  "Line width",       "Head width",
                                            "Head length",    "Border color",  "Size (Stripes)",   "Border width",
                                            "Border type",    "Border opacity", "Affected by chroma key",
                                            "Chroma Key"};
    return texts;
  }
  const AnnotationShapesTexts& annotationShapes() const override {
    static const AnnotationShapesTexts texts{"Size", "Text opacity", "Identifier", "Wave", "Wave color", "Wave opacity",
                                             "Width", "Team"};
    return texts;
  }
};

class MatchAnalysisLocalizationsPt final : public MatchAnalysisLocalizations {
 public:
  std::string localeName() const override { return "pt"; }
  std::string id() const override { return "id"; }
  std::string playerId() const override { return "ID do jogador"; }
  std::string timelineEdgeFrozenOn(const std::string& label, const std::string& cut,
                                   const std::string& match) const override {
    return label + " " + cut + " \u00b7 congelado em " + match;
  }
  std::string timelineEdgeAtMatch(const std::string& label, const std::string& cut,
                                  const std::string& match) const override {
    return label + " " + cut + " \u00b7 partida " + match;
  }
  std::string timelineOverviewCut(const std::string& start, const std::string& end) const override {
    return "corte " + start + " \u2013 " + end;
  }
  std::string timelinePauseOff(const std::string& label) const override { return label + " \u00b7 desligada"; }
  const AnnotationToolbarsTexts& annotationToolbars() const override { return annotationToolbarsPortuguese(); }
  std::string moduleShortName() const override { return "Análise de vídeo"; }
  // ---- project workspace ----
  std::string unableToLoadProjectVideo() const override { return "Não foi possível carregar o vídeo do projecto."; }
  std::string videoNotAvailableLocally(const std::string& name) const override {
    return "O vídeo " + name +
           " não está disponível localmente. Por favor, faça o download do vídeo caso esteja assinalado como remoto.";
  }
  std::string cutVideoNotAvailableLocally(const std::string& name) const override {
    return "O vídeo do corte " + name +
           " não está disponível localmente. Por favor, faça o download do vídeo caso esteja assinalado como remoto.";
  }
  std::string unableToCreateVideoCut() const override { return "Não foi possível criar o corte de vídeo."; }
  std::string workspaceReloadedAfterRecording() const override {
    return "Os dados foram sincronizados durante a gravação: o corte foi guardado e o projeto é mostrado de novo.";
  }
  std::string addedToCutsLibrary(const std::string& name) const override {
    return name + " adicionado à biblioteca de cortes";
  }
  std::string playedCutRemoved(const std::string& name) const override {
    return "O corte " + name + " que estava a ser reproduzido foi removido do projecto.";
  }
  std::string playedVideoRemoved(const std::string& name) const override {
    return " O vídeo " + name + " que estava a ser reproduzido foi removido do projecto.";
  }
  std::string cutAlreadyInPresentation() const override { return "O corte já foi selecionado na apresentação."; }
  std::string onlyCutsCanBeAnnotated() const override {
    return "É apenas possível anotar cortes. Selecione um corte para começar a anotar.";
  }
  std::string importedSuffix() const override { return " importado"; }
  std::string projectTagListUpdated() const override { return "A lista de etiquetas do projecto foi atualizada."; }
  std::string unexpectedError() const override { return "Ocorreu um erro inesperado."; }
  std::string projectNotFound() const override { return "Projecto não encontrado."; }
  // ---- end of project workspace ----
  std::string mandatoryField() const override { return "Campo obrigatório"; }
  std::string retry() const override { return "Tentar novamente"; }
  std::string deleteProject() const override { return "Eliminar projecto"; }
  std::string deleteProjectConfirmation(const std::string& name) const override {
    return "Tem a certeza que deseja eliminar o projecto \"" + name + "\"?";
  }
  std::string cancel() const override { return "Cancelar"; }
  std::string confirm() const override { return "Confirmar"; }
  std::string openProject() const override { return "Abrir projecto"; }
  std::string openProjectFailed() const override { return "Ocorreu um erro a abrir o projeto de Análise de vídeo."; }
  std::string projectUsedElsewhere() const override {
    return "O projecto não pode ser eliminado porque está a ser utilizado noutro local.";
  }
  std::string deleteNotAllowed() const override { return "Não tem permissão para eliminar este projecto."; }
  std::string presentation() const override { return "Apresentação"; }
  std::string addPresentation() const override { return "Adicionar apresentação"; }
  std::string deleteCut() const override { return "Eliminar corte"; }
  std::string removeCutFromPresentationConfirmation(const std::string& name) const override {
    return "Tem a certeza que deseja remover o corte " + name + " da apresentação?";
  }
  std::string annotationGroupDeletedDueToDisassociation() const override {
    return "O grupo de anotações foi eliminado porque todas as anotações foram desassociadas.";
  }
  std::string annotationsDisassociatedFromGroup(const std::string& name) const override {
    return "Anotações desassociadas do grupo " + name;
  }
  std::string player() const override { return "Jogador"; }
  std::string invalidName() const override {
    return "O nome deve ter entre 1 e 255 caracteres, sem caracteres de controlo.";
  }
  std::string invalidCutTimes() const override {
    return "O corte não pode terminar antes de começar e não pode passar de 24 horas.";
  }
  std::string invalidJerseyNumber() const override { return "O número da camisola deve estar entre 0 e 9999."; }
  std::string invalidMetadata() const override { return "As definições da anotação devem ser um objeto."; }
  std::string importCellNotAnAsset(const std::string& column) const override {
    return "A coluna \"" + column + "\" deve conter imagens da biblioteca de recursos.";
  }
  // Reference-column views and the presentation's cut list.
  std::string project() const override { return "Projecto"; }
  std::string showDescription() const override { return "Mostrar descrição"; }
  std::string noThumbnail() const override { return "Sem pré-visualização"; }
  std::string overwriteSavesTitle() const override { return "Substituir gravações"; }
  std::string overwriteIndividualSavesQuestion() const override {
    return "Este projecto já tem gravações individuais. Gravar substitui todas. Deseja continuar?";
  }
  std::string presentationSaved() const override { return "A apresentação foi gravada."; }
  std::string presentationSaveFailed() const override { return "Não foi possível gravar a apresentação."; }
  const WorkspaceScreenTexts& workspaceScreen() const override {
    static const WorkspaceScreenTexts texts{"Vídeos",
                                            "Biblioteca\nde Cortes",
                                            "Cortar",
                                            "Anotar",
                                            "Apresentação",
                                            "Abrir menu",
                                            "Fechar menu",
                                            "Colapsar lista",
                                            "Ainda não existem Vídeos no Projeto",
                                            "O que pretende fazer?",
                                            "Adicionar Vídeos",
                                            "Definições do Painel",
                                            "Clique em Adicionar Vídeos para começar.",
                                            "Clique em Definições do Painel para configurar.",
                                            "Definições do Painel",
                                            "Faça upload de um vídeo",
                                            "Adicionar vídeo",
                                            "Selecione um vídeo",
                                            "Não há jogadores em campo.",
                                            "Ainda não foram definidas equipas para este projecto."};
    return texts;
  }
  const WorkspaceKeysTexts& workspaceKeys() const override {
    static const WorkspaceKeysTexts texts{"REC",
                                          "Reproduzir",
                                          "Silenciar/Ativar Som",
                                          "Recuar 1s",
                                          "Avançar 1s",
                                          "Recuar 5s",
                                          "Avançar 5s",
                                          "Sair do projecto",
                                          "Criar projecto",
                                          "Definições\ndo Painel",
                                          "Ajuda",
                                          "Ver tutoriais",
                                          "Atalhos de teclado",
                                          "registado \u00b7 ",
                                          "Atalho: ",
                                          "Gravação",
                                          "Toque"};
    return texts;
  }
  const VideosLibraryTexts& videosLibrary() const override {
    static const VideosLibraryTexts texts{"Vídeos",
                                          "Adicionar vídeos",
                                          "Vista de lista",
                                          "Vista de grelha",
                                          "Pesquisar",
                                          "O projecto ainda não contém ficheiros adicionados",
                                          "Sem resultados",
                                          "Não encontrámos nada que corresponda à sua pesquisa. Por favor, tente "
                                          "novamente com termos diferentes",
                                          "Nome",
                                          "Data",
                                          "Editar nome",
                                          "Enviar para cortes",
                                          "Eliminar",
                                          "Nome do vídeo inválido",
                                          "Eliminar vídeo"};
    return texts;
  }
  const TutorialsTexts& tutorials() const override {
    static const TutorialsTexts texts{"Tutoriais de Análise de vídeo",
                                      "Aprenda a cortar vídeos, anotar cortes, criar apresentações e muito mais com os "
                                      "tutoriais de Análise de vídeo.",
                                      "Não mostrar novamente",
                                      "Fechar",
                                      "Abrir tutoriais",
                                      "Não foi possível abrir os tutoriais."};
    return texts;
  }
  std::string deleteVideoQuestion(const std::string& name) const override {
    return "Tem a certeza que deseja eliminar o vídeo " + name +
           " do projecto? Todos os cortes relacionados com este vídeo serão eliminados.";
  }
  const CutsLibraryTexts& cutsLibrary() const override {
    static const CutsLibraryTexts texts{
        "Biblioteca de Cortes", "Sem cortes", "Ainda não efetuou cortes no projecto", "Reproduzir",
        "Reproduzir favoritos", "Reproduzir seleção", "Reproduzir todos", "Equipas", "Jogadores", "Outros",
        "Sem etiqueta", "Ver", "Enviar para apresentação", "Rascunho", "1 vídeo", " vídeos", " selecionados",
        "Eliminar corte", "Tem a certeza que deseja eliminar o corte ", " do projecto?", "Anotar", "Editar nome",
        "Editar corte", "Associar a etiqueta", "Desassociar etiqueta", "Guardar", "Eliminar",
        "Mínimo de 3 caracteres",
        "O nome não pode conter nenhum dos seguintes caracteres \\ / : * ? \" < >",
        "O nome não pode terminar com um ponto (.)"};
    return texts;
  }
  const AnnotationLayerTexts& annotationLayer() const override {
    static const AnnotationLayerTexts texts{"Cor do preenchimento",       "Tipo de preenchimento", "Altura",
                                            "Curvatura",                  "Direção",
                                            "Opacidade do preenchimento", "Espessura da linha",    "Largura da ponta",
                                            "Comprimento da ponta",       "Cor da borda",          "Tamanho (Riscas)",
                                            "Largura da borda",           "Tipo de borda",         "Opacidade da borda",
                                            "Afetada pelo chroma key",    "Chroma Key"};
    return texts;
  }
  const AnnotationShapesTexts& annotationShapes() const override {
    static const AnnotationShapesTexts texts{"Tamanho", "Opacidade do texto", "Identificador", "Onda", "Cor da onda",
                                             "Opacidade da onda", "Largura", "Equipa"};
    return texts;
  }
};

}  // namespace

std::shared_ptr<const MatchAnalysisLocalizations> lookupMatchAnalysisLocalizations(const core::Locale& locale) {
  static const auto english = std::make_shared<const MatchAnalysisLocalizationsEn>();
  static const auto portuguese = std::make_shared<const MatchAnalysisLocalizationsPt>();
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  if (language == "en") return english;
  if (language == "pt") return portuguese;
  throw core::UnsupportedLocaleError("MatchAnalysisLocalizations.delegate failed to load unsupported locale \"" +
                                     core::localeToString(locale) + "\"");
}

bool MatchAnalysisLocalizationsDelegate::isSupported(const core::Locale& locale) const {
  std::string language = core::canonicalLanguageCode(locale.languageCode);
  return language == "en" || language == "pt";
}

platform::async::Future<std::shared_ptr<const MatchAnalysisLocalizations>> MatchAnalysisLocalizationsDelegate::load(
    const core::Locale& locale) const {
  using Result = platform::async::Future<std::shared_ptr<const MatchAnalysisLocalizations>>;
  try {
    return Result::value(lookupMatchAnalysisLocalizations(locale));
  } catch (...) {
    return Result::error(std::current_exception());
  }
}

}  // namespace veltra::match_analysis
