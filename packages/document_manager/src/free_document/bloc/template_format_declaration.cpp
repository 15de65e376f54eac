// Declaring what a text box holds. Its present text is converted to the declared type's form; text that cannot be
// converted is cleared only after the user agrees, asked outside the lock, and only if the box did not change
// while the question was open. One question at a time: declarations sent meanwhile are dropped.

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;

constexpr const char* kDeclarationDropped = "Dropped a declaration: the previous one is still asking";

}  // namespace

async::Future<void> TemplateFormatBloc::onDeclareContentType(FormattingChange change, std::optional<Tsid> elementId,
                                                            std::optional<Tsid> tableId, TemplateFormatEmitter emit) {
  if (declarationAsking_) {
    configLogger_.info(kDeclarationDropped);
    co_return;
  }
  // Named steps: a lambda made inside an awaited call is destroyed twice by this compiler.
  auto ask = [this, change, elementId, tableId, emit] { return declareLocked(change, elementId, tableId, emit); };
  auto pending = co_await lock_->synchronized(std::move(ask));
  if (!pending) co_return;
  const CellType type = *change.declaredContentType->value;
  bool agreed = false;
  std::exception_ptr failure;
  try {
    if (confirmContentTypeClear_) agreed = co_await confirmContentTypeClear_(type);
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  declarationAsking_ = false;
  // The handler ends with the question's failure, with no state: the box stays as it was.
  if (failure) std::rethrow_exception(failure);
  if (!agreed || emit.isDone()) {
    configLogger_.info("Declaration not run: declined or closed");
    co_return;
  }
  auto run = [this, change, elementId, tableId, box = std::move(*pending), emit] {
    return declareConfirmed(change, elementId, tableId, box, emit);
  };
  co_await lock_->synchronized(std::move(run));
}

async::Future<std::optional<CellElement>> TemplateFormatBloc::declareLocked(FormattingChange change,
                                                                           std::optional<Tsid> elementId,
                                                                           std::optional<Tsid> tableId,
                                                                           TemplateFormatEmitter emit) {
  if (declarationAsking_) {
    configLogger_.info(kDeclarationDropped);
    co_return std::nullopt;
  }
  const std::optional<CellType> type = change.declaredContentType->value;
  const std::optional<CellElement> box = declarableBox(elementId);
  const std::optional<std::string> text =
      box ? extractStoredDeltaPlainText(box->configs.quillController, "TemplateFormatElementConfigMixin")
          : std::nullopt;
  if (box && type && !text) {
    // A stored text that is no rich text cannot be checked against the type: nothing is declared or rewritten.
    configLogger_.warning("Refused a declaration: the stored text of box " + box->id.toDecimal() +
                          " is not rich text");
    co_return std::nullopt;
  }
  if (!box || !text || !type) {
    co_await onUpdateFormattingConfigs(change, elementId, tableId, std::nullopt, emit);
    co_return std::nullopt;
  }
  if (box->holdsSeedWord()) {
    co_await onUpdateFormattingConfigs(change, elementId, tableId, std::string(), emit);
    co_return std::nullopt;
  }
  if (auto converted = convertDeclaredContent(*text, *type)) {
    co_await onUpdateFormattingConfigs(change, elementId, tableId,
                                       *converted == *text ? std::nullopt : converted, emit);
    co_return std::nullopt;
  }
  declarationAsking_ = true;
  co_return box;
}

async::Future<void> TemplateFormatBloc::declareConfirmed(FormattingChange change, std::optional<Tsid> elementId,
                                                        std::optional<Tsid> tableId, CellElement pending,
                                                        TemplateFormatEmitter emit) {
  const std::optional<CellElement> box = emit.isDone() ? std::nullopt : declarableBox(elementId);
  if (box && box->configs.quillController == pending.configs.quillController &&
      box->declaredContentType() == pending.declaredContentType()) {
    co_await onUpdateFormattingConfigs(change, elementId, tableId, std::string(), emit);
    co_return;
  }
  configLogger_.info("Declaration not run: the box changed while asking");
}

}  // namespace veltra::document_manager
