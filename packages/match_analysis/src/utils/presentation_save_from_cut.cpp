#include "veltra/match_analysis/presentation_save_from_cut.h"

#include <gtkmm/widget.h>

#include "veltra/core/shared/widgets/dialogs.h"

namespace veltra::match_analysis {

Future<std::optional<PresentationSaveDto>> saveIndividualFromVideoCut(std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                                      Tsid projectId, Tsid cutId,
                                                                      std::function<Future<bool>()> confirmOverwrite) {
  auto existing = co_await service->getPresentationSavesByProjectId(projectId, persistence::PresentationSaveType::individual);
  if (!existing.empty()) {
    bool replace = confirmOverwrite ? co_await confirmOverwrite() : false;
    if (!replace) co_return std::nullopt;
  }
  // With descriptions, as the cut's own save action always makes it.
  co_return co_await service->createIndividualSaveByVideoCutId(true, projectId, cutId);
}

namespace {

void tell(Gtk::Widget& context, const std::string& message, core::SnackBarType type) {
  try {
    core::FloatingSnackBar::showWithType(context, message, type);
  } catch (const std::logic_error&) {
    // A view without a message host: the outcome stays in the log.
  }
}

Future<void> saveFromCut(Gtk::Widget* context, std::weak_ptr<bool> weak, std::shared_ptr<MatchAnalysisServicePrivate> service,
                         Tsid projectId, Tsid cutId) {
  auto texts = service->texts();
  auto confirm = [context, weak, texts]() -> Future<bool> {
    if (weak.expired()) return Future<bool>::value(false);
    core::ConfirmDialogOptions options;
    options.title = texts->overwriteSavesTitle();
    options.message = texts->overwriteIndividualSavesQuestion();
    options.cancelLabel = texts->cancel();
    options.confirmLabel = texts->confirm();
    options.cancelButtonKey = "ma_overwrite_saves_cancel";
    options.confirmButtonKey = "ma_overwrite_saves_confirm";
    return core::showConfirmDialog(*context, std::move(options)).then([](std::optional<bool> a) { return a.value_or(false); });
  };
  std::optional<std::string> failure;
  bool saved = false;
  try {
    saved = (co_await saveIndividualFromVideoCut(service, projectId, cutId, confirm)).has_value();
  } catch (const MatchAnalysisException& e) {
    failure = e.message;
  } catch (const std::exception& e) {
    service->logger().severe(std::string("Unable to save the video cut ") + cutId.toDecimal() + ": " + e.what());
    failure = texts->presentationSaveFailed();
  }
  if (weak.expired()) co_return;
  if (failure) tell(*context, *failure, core::SnackBarType::error);
  else if (saved) tell(*context, texts->presentationSaved(), core::SnackBarType::success);
}

}  // namespace

Future<void> presentationSaveFromVideoCut(Gtk::Widget& context, std::shared_ptr<MatchAnalysisServicePrivate> service,
                                          Tsid projectId, Tsid cutId) {
  // Lives as long as the view: a closed view neither asks nor tells.
  static std::uint64_t calls = 0;
  auto* held = new std::shared_ptr<bool>(std::make_shared<bool>(true));
  std::weak_ptr<bool> alive = *held;
  const std::string key = "ma-save-from-cut-" + std::to_string(++calls);
  g_object_set_data_full(G_OBJECT(context.gobj()), key.c_str(), held,
                         [](gpointer p) { delete static_cast<std::shared_ptr<bool>*>(p); });
  return saveFromCut(&context, alive, std::move(service), projectId, cutId);
}

}  // namespace veltra::match_analysis
