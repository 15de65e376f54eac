#include "presentation/widgets/presentation_texts.h"

#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::presentation {

std::string PresentationTexts::notLocal(const std::string& videoName) const {
  if (portuguese) {
    return "O vídeo \"" + videoName + "\" não está disponível localmente. Por favor, faça o download do vídeo.";
  }
  return "The video \"" + videoName + "\" is not available locally. Please download the video.";
}

const PresentationTexts& PresentationTexts::english() {
  static const PresentationTexts t = [] {
    PresentationTexts e;
    e.loadFailed = "Unable to load the presentation.";
    e.play = "Play";
    e.pause = "Pause";
    e.cutsList = "Cuts list";
    e.cutsLibrary = "Cuts Library";
    e.savePresentation = "Save presentation";
    e.emptyTitle = "Presentation";
    e.emptyMessage = "Access the library, and select the cuts to save";
    e.library = "Library";
    e.notLocalTitle = "Video not available locally";
    return e;
  }();
  return t;
}

const PresentationTexts& PresentationTexts::portugueseTexts() {
  static const PresentationTexts t = [] {
    PresentationTexts p;
    p.portuguese = true;
    p.loadFailed = "Não foi possível carregar a apresentação.";
    p.play = "Reproduzir";
    p.pause = "Pausa";
    p.cutsList = "Lista de cortes";
    p.cutsLibrary = "Biblioteca de Cortes";
    p.savePresentation = "Guardar apresentação";
    p.emptyTitle = "Apresentação";
    p.emptyMessage = "Aceda à biblioteca, e selecione os cortes para guardar";
    p.library = "Biblioteca";
    p.notLocalTitle = "Vídeo não disponível localmente";
    return p;
  }();
  return t;
}

const PresentationTexts& PresentationTexts::of(const MatchAnalysisLocalizations& texts) {
  return texts.localeName().rfind("pt", 0) == 0 ? portugueseTexts() : english();
}

}  // namespace veltra::match_analysis::presentation
