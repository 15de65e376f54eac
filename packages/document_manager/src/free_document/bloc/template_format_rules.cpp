// Conditional-formatting rule sets of boxes and tables written from the rule manager, each one recorded edit.
// Replays patch only "cf" of the element's metadata as stored and shown when they run, so whatever else changed
// there meanwhile (another device, a later edit) stays.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

namespace veltra::document_manager {
namespace {

namespace async = platform::async;
using RulesJson = nlohmann::ordered_json;

// The top-level box or table `id` names; null for anything else.
TemplateElementPtr rulesOwnerOf(const FormatBlocModel& model, Tsid id) {
  const auto* found = model.topLevelElements.find(id);
  if (!found || !found->ptr) return nullptr;
  const auto kind = found->ptr->kind();
  return kind == ElementKind::cell || kind == ElementKind::table ? found->ptr : nullptr;
}

const std::optional<JsonObject>& rulesMetadataOf(const TemplateElement& element) {
  if (element.kind() == ElementKind::table) return static_cast<const TableElement&>(element).metadata;
  return static_cast<const CellElement&>(element).metadata;
}

std::optional<RulesJson> storedRulesIn(const std::optional<JsonObject>& metadata) {
  if (!metadata || !metadata->value.is_object()) return std::nullopt;
  auto it = metadata->value.find("cf");
  if (it == metadata->value.end()) return std::nullopt;
  return *it;
}

// `metadata` with "cf" set to `rules`, or without it; metadata left empty is none. Metadata that is no map, or a
// rule set this version must not write over, is refused rather than lost.
std::optional<JsonObject> withRules(const std::optional<JsonObject>& metadata, const std::optional<RulesJson>& rules,
                                    Tsid id) {
  if (metadata && !metadata->value.is_object() && !metadata->value.is_null())
    throw std::invalid_argument("The metadata of element " + id.toString() + " is not a map: its rules stay");
  if (ConditionalFormattingRuleSet::isReadOnlyIn(metadata)) throw CfReadOnlyRuleSetError();
  RulesJson json = metadata && metadata->value.is_object() ? metadata->value : RulesJson::object();
  if (rules) json["cf"] = *rules;
  else json.erase("cf");
  if (json.empty()) return std::nullopt;
  return JsonObject(std::move(json));
}

TemplateElementPtr withMetadata(const TemplateElement& element, std::optional<JsonObject> metadata) {
  if (element.kind() == ElementKind::table)
    return std::make_shared<const TableElement>(static_cast<const TableElement&>(element).updateMetadata(std::move(metadata)));
  return std::make_shared<const CellElement>(updateMetadata(static_cast<const CellElement&>(element), std::move(metadata)));
}

// Reads the element's stored row and writes it back with only its rules changed, in one transaction.
async::Future<bool> storeRules(std::shared_ptr<FreeDocumentServicePrivate> store, Tsid id,
                               std::optional<RulesJson> rules) {
  auto read = store->getMetadataByElementId(id);
  std::optional<persistence::ElementMetadata> stored = co_await read;
  if (!stored) throw std::runtime_error("Element " + id.toString() + " is not stored: its rules were not written");
  stored->metadata = withRules(stored->metadata, rules, id);
  auto written = store->updateMetadata(id, std::move(*stored));
  const bool ok = co_await written;
  if (!ok) throw std::runtime_error("The rules of element " + id.toString() + " were not stored");
  co_return true;
}

}  // namespace

async::Future<void> TemplateFormatBloc::changeElementRules(Tsid elementId, ConditionalFormattingRuleSet rules,
                                                           TemplateFormatEmitter emit) {
  if (!state().isEditing() || emit.isDone()) co_return;
  std::exception_ptr failure;
  try {
    TemplateElementPtr owner = rulesOwnerOf(state().model(), elementId);
    if (!owner) {
      tableLogger_.severe("Rules for " + elementId.toString() + ": no box or table with that id");
      co_return;
    }
    const std::optional<RulesJson> before = storedRulesIn(rulesMetadataOf(*owner));
    const std::optional<RulesJson> after = rules.toJson();
    // Storage keeps keys in its own order: the same set in another order is no change.
    if (before && nlohmann::json(*before) == nlohmann::json(*after)) co_return;
    auto written = writeElementRules(elementId, after, false, emit);
    if (!co_await written || isClosed()) co_return;
    changeStack().add(std::make_shared<FunctionChange<std::optional<RulesJson>>>(
        key_, before,
        [this, elementId, after](const TemplateFormatEmitter& em) {
          return writeElementRules(elementId, after, true, em).then([](bool) {});
        },
        [this, elementId](const std::optional<RulesJson>& old, const TemplateFormatEmitter& em) {
          return writeElementRules(elementId, old, true, em).then([](bool) {});
        }));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reportTableFailure("Rules", failure, emit);
}

async::Future<bool> TemplateFormatBloc::writeElementRules(Tsid elementId, std::optional<RulesJson> rules, bool replay,
                                                          TemplateFormatEmitter emit) {
  if (!state().isEditing()) co_return false;
  if (!rulesOwnerOf(state().model(), elementId)) {
    // Gone meanwhile (deleted here or on another device): nothing is left to take the rules.
    tableLogger_.warning("Rules for " + elementId.toString() + " not written: the element is gone");
    co_return false;
  }
  const std::weak_ptr<const bool> alive = alive_;
  std::exception_ptr error;
  bool gone = false;
  try {
    auto store = heldService();
    // A named body: a lambda made inside the awaited call is destroyed twice by this compiler.
    std::function<async::Future<bool>()> body = [store, elementId, rules] { return storeRules(store, elementId, rules); };
    co_await store->transaction<bool>(std::move(body));
    gone = alive.expired();
  } catch (const std::exception& e) {
    gone = alive.expired();
    if (!gone) tableLogger_.severe("Rules not stored", e.what());
    error = std::current_exception();
  }
  if (gone) co_return endedAfterClose(error, replay);
  if (error) co_return saveFailed(error, replay, emit);
  if (emit.isDone() || !state().isEditing()) co_return true;
  // Shown on the element as the editor holds it now.
  const auto current = state().sharedModel();
  TemplateElementPtr now = rulesOwnerOf(*current, elementId);
  if (!now) co_return true;
  TemplateElementPtr shown;
  try {
    shown = withMetadata(*now, withRules(rulesMetadataOf(*now), rules, elementId));
  } catch (const std::exception& e) {
    // Stored, but what arrived meanwhile cannot take them: the editor shows that until the next change.
    tableLogger_.warning("Rules of " + elementId.toString() + " stored but not shown", e.what());
    co_return true;
  }
  emitLayoutModel(std::make_shared<const FormatBlocModel>(current->replaceTemplateElement(shown)), emit);
  co_return true;
}

}  // namespace veltra::document_manager
