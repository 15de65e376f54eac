#include "presentation/widgets/presentation_texts.h"

#include "veltra/match_analysis/localizations.h"

namespace veltra::match_analysis::presentation {

namespace {

std::string twoDigits(std::int64_t n) {
  // Built in place: g++ 12 at -O3 misreads the length of a conditional prefix joined with operator+.
  std::string text(n < 10 ? 1 : 0, '0');
  text += std::to_string(n);
  return text;
}

}  // namespace

std::string presentationMmss(std::chrono::microseconds d) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (seconds < 0) seconds = 0;
  return twoDigits(seconds / 60) + ":" + twoDigits(seconds % 60);
}

std::string presentationPositionText(std::chrono::microseconds position, std::chrono::microseconds total) {
  return presentationMmss(position) + " / " + presentationMmss(total);
}

std::chrono::microseconds presentationSeekTarget(std::chrono::microseconds position, std::chrono::microseconds by) {
  auto target = position + by;
  return target < std::chrono::microseconds(0) ? std::chrono::microseconds(0) : target;
}

std::string PresentationTexts::notLocal(const std::string& videoName) const {
  if (portuguese) {
    return "O vídeo \"" + videoName + "\" não está disponível localmente. Por favor, faça o download do vídeo.";
  }
  return "The video \"" + videoName + "\" is not available locally. Please download the video.";
}

std::string PresentationTexts::removeCutQuestion(const std::string& cutName) const {
  if (portuguese) return "Tem a certeza que deseja remover o corte " + cutName + " da apresentação?";
  return "Are you sure you want to remove cut " + cutName + " from presentation?";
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
    e.reorderCut = "Reorder cut";
    e.editAnnotations = "Edit annotations";
    e.removeCut = "Remove cut";
    e.removeCutTitle = "Remove cut from presentation";
    e.cancel = "Cancel";
    e.confirm = "Confirm";
    e.saving = "Saving presentation...";
    e.howToSave = "How do you want to save?";
    e.singleVideo = "Single video";
    e.singleVideoDescription = "All cuts are in a single video";
    e.separate = "Separate";
    e.separateDescription = "Each cut will be saved with the name present in the project";
    e.cutsDescription = "Cuts description";
    e.fileName = "File name";
    e.mandatoryField = "* Mandatory field";
    e.noNameNeeded = "No need to assign a name, as each cut will be saved with the name present in the project";
    e.save = "Save";
    e.overwriteMessage =
        "A saved version of this presentation already exists, by continuing, the previous content will be replaced. "
        "Do you want to proceed with the replacement?";
    e.saveError = "An error occurred saving the presentation.";
    e.saved = "Presentation saved";
    e.close = "close";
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
    p.reorderCut = "Reordenar corte";
    p.editAnnotations = "Editar anotações";
    p.removeCut = "Remover corte";
    p.removeCutTitle = "Remover corte da apresentação";
    p.cancel = "Cancelar";
    p.confirm = "Confirmar";
    p.saving = "A guardar a apresentação...";
    p.howToSave = "Como pretende guardar?";
    p.singleVideo = "Vídeo único";
    p.singleVideoDescription = "Todos os cortes ficam em um único vídeo";
    p.separate = "Separado";
    p.separateDescription = "Cada corte será guardado com o nome do presente no projecto";
    p.cutsDescription = "Descrição dos cortes";
    p.fileName = "Nome do ficheiro";
    p.mandatoryField = "* Campo obrigatório";
    p.noNameNeeded = "Não é necessário atribuir um nome, pois cada corte será guardado com o nome presente no projeto";
    p.save = "Guardar";
    p.overwriteMessage =
        "Já existe uma versão guardada desta apresentação, ao continuar, o conteúdo anterior será substituído. "
        "Pretende prosseguir com a substituição?";
    p.saveError = "Ocorreu um erro a guardar a apresentação.";
    p.saved = "Apresentação guardada";
    p.close = "fechar";
    return p;
  }();
  return t;
}

const PresentationTexts& PresentationTexts::of(const MatchAnalysisLocalizations& texts) {
  return texts.localeName().rfind("pt", 0) == 0 ? portugueseTexts() : english();
}

}  // namespace veltra::match_analysis::presentation
