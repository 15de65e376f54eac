#include "video_export/window/export_button.h"

#include "veltra/assets_manager/folder_picker.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/logging/logging.h"
#include "video_export/pipeline/exceptions.h"
#include "video_export/pipeline/export_segment.h"

namespace veltra::match_analysis::video_export {

namespace async = platform::async;

ExportDialogTexts ExportDialogTexts::forLanguage(bool pt) {
  ExportDialogTexts t;
  std::string gallery = pt ? "Galeria" : "Gallery";
  t.header = pt ? "Configuração de exportação" : "Export Configuration";
  t.destination = pt ? "Destino" : "Destination";
  t.folderTitle = pt ? "Exportar para pasta" : "Export to folder";
  t.folderDescription = pt ? "Selecione uma pasta local no seu dispositivo." : "Select a local directory on your device.";
  t.galleryTitle = (pt ? "Exportar para " : "Export to ") + gallery;
  t.galleryDescription = (pt ? "Enviar diretamente para " : "Send directly to ") + gallery + ".";
  t.saveLocation = pt ? "Localização" : "Save location";
  t.selectFolder = pt ? "Selecionar pasta de destino..." : "Select destination folder...";
  t.select = pt ? "Selecionar" : "Select";
  t.fileName = std::string(pt ? "Nome do ficheiro" : "File name") + "*";
  t.mandatory = pt ? "* Campo obrigatório" : "* Mandatory field";
  t.cancel = pt ? "Cancelar" : "Cancel";
  t.start = pt ? "Iniciar exportação" : "Start Export";
  return t;
}

std::string trimmedName(const std::string& name) {
  const char* space = " \t\r\n\f\v";
  auto first = name.find_first_not_of(space);
  if (first == std::string::npos) return {};
  auto last = name.find_last_not_of(space);
  return name.substr(first, last - first + 1);
}

void ExportConfigurationModel::setName(std::string name) {
  // 100 characters, not bytes: a cut never splits a character.
  std::size_t chars = 0, i = 0;
  while (i < name.size() && chars < 100) {
    auto c = static_cast<unsigned char>(name[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  name_ = name.substr(0, std::min(i, name.size()));
}

std::optional<std::string> ExportConfigurationModel::nameProblem() const {
  std::string t = trimmedName(name_);
  if (t.empty()) return std::nullopt;
  return exportFileNameProblem(t, portuguese_);
}

bool ExportConfigurationModel::canStart() const {
  return destination_ == ExportDestination::folder && folder_.has_value() && !trimmedName(name_).empty() &&
         !nameProblem();
}

std::optional<std::string> ExportConfigurationModel::startHint() const {
  if (canStart()) return std::nullopt;
  auto texts = ExportDialogTexts::forLanguage(portuguese_);
  if (!folder_) return texts.selectFolder;
  if (trimmedName(name_).empty()) return texts.mandatory;
  return nameProblem();
}

std::optional<ExportConfiguration> ExportConfigurationModel::start() const {
  if (!canStart()) return std::nullopt;
  return ExportConfiguration{trimmedName(name_), *folder_};
}

std::string exportResultText(const VideoExportResult& result, bool pt) {
  if (std::holds_alternative<VideoExportSuccess>(result)) return pt ? "Vídeo exportado" : "Video exported";
  if (std::holds_alternative<VideoExportCancelled>(result)) return pt ? "Exportação cancelada" : "Export cancelled";
  return pt ? "Falha ao exportar o vídeo" : "Video export failed";
}

ExportLaunchFunction desktopExportLaunch(std::shared_ptr<ExportWindowsPort> windows,
                                         std::shared_ptr<ExportMessageRouter> router,
                                         std::function<async::Future<std::string>()> matchAnalysisDir) {
  return [windows, router, matchAnalysisDir](std::vector<presentation::PlayableAnnotatedPtr> cuts, std::string folder,
                                             std::string name, std::optional<VideoEncoderBackend> forced)
             -> async::Future<std::shared_ptr<VideoExportSession>> {
    // Into the frame before the first wait: the lambda may not outlive it.
    auto ownWindows = windows;
    auto ownRouter = router;
    // A folder that cannot take the video fails the launch now, not at the final move after the whole render.
    if (auto problem = exportDestinationProblem(folder)) throw std::runtime_error(*problem);
    auto asking = matchAnalysisDir();
    std::string base = co_await asking;
    auto launcher = std::make_shared<VideoExportWindowLauncher>(ownWindows, base, ownRouter);
    auto launching = launcher->launchPresentationExport(std::move(cuts), std::move(folder), std::move(name), forced);
    auto session = co_await launching;
    co_return session;
  };
}

std::optional<VideoExportServices> videoExportServicesOf(platform::locator::Locator& locator) {
  if (!locator.isRegistered<ExportWindowsPort>()) return std::nullopt;
  // One router per window: a second would take the "exportMessage" calls of the exports the first follows.
  if (!locator.isRegistered<ExportMessageRouter>()) {
    auto* owner = &locator;
    locator.registerLazySingleton<ExportMessageRouter>(
        [owner] { return installExportMessageRouter(owner->get<ExportWindowsPort>()); });
  }
  VideoExportServices services;
  services.windows = locator.get<ExportWindowsPort>();
  services.router = locator.get<ExportMessageRouter>();
  if (locator.isRegistered<assets_manager::FolderPickerService>()) {
    services.folderPicker = locator.get<assets_manager::FolderPickerService>();
  }
  return services;
}

async::Future<void> runExportFromButton(ExportButtonActions actions, std::vector<presentation::PlayableAnnotatedPtr> cuts) {
  auto opening = actions.openDialog();
  std::optional<ExportConfiguration> configuration = co_await opening;
  if (!configuration || (actions.mounted && !actions.mounted())) co_return;
  VideoExportResult result = VideoExportFailure{"failed to launch export window"};
  try {
    auto launching = actions.launch(cuts, configuration->destinationFolder, configuration->fileName, std::nullopt);
    auto session = co_await launching;
    auto waiting = session->result();
    result = co_await waiting;
  } catch (...) {
    platform::logging::Logger("VideoExportButton")
        .warning("failed to launch video export", exportFailureText(std::current_exception()));
    result = VideoExportFailure{"failed to launch export window"};
  }
  if (actions.mounted && !actions.mounted()) co_return;
  if (actions.showSnackBar) actions.showSnackBar(exportResultText(result, actions.portuguese));
}

}  // namespace veltra::match_analysis::video_export
