#include "veltra/persistence/data_sources/filters/filter_editing.h"

#include <algorithm>

#include "veltra/persistence/data_sources/filters/filter_errors.h"

namespace veltra::persistence::data_sources {

namespace {

using platform::async::Future;
using platform::tsid::Tsid;
using Op = ConditionalFilterExpressionOperator;
using C = ColumnType;

Future<void> seedFromReferences(std::shared_ptr<bool> alive, std::shared_ptr<ResolvedFilterValue> start, std::shared_ptr<ResolvedFilterValue> end,
                                std::function<void(std::optional<DynamicFilterResolverMetadata>,
                                                   std::optional<DynamicFilterResolverMetadata>, bool)>
                                    apply) {
  auto metadataOf = [](const std::shared_ptr<ResolvedFilterValue>& v, std::optional<Tsid> coordinate) {
    return DynamicFilterResolverMetadata{v->resolverName(), Json::object(), true, coordinate};
  };
  std::optional<DynamicFilterResolverMetadata> s, e;
  bool failed = false;
  try {
    std::optional<Tsid> startCoordinate = co_await start->resolveCoordinateId();
    s = metadataOf(start, startCoordinate);
    if (end) {
      std::optional<Tsid> endCoordinate = co_await end->resolveCoordinateId();
      e = metadataOf(end, endCoordinate);
    }
  } catch (...) {
    failed = true;
  }
  if (*alive) apply(s, e, failed);
}

}  // namespace

LiteralInputKind literalInputKind(ColumnType type) {
  switch (type) {
    case C::text:
      return LiteralInputKind::text;
    case C::number:
    case C::decimalNumber:
      return LiteralInputKind::number;
    case C::singleSelect:
    case C::multiSelect:
      return LiteralInputKind::options;
    case C::date:
      return LiteralInputKind::date;
    case C::dateTime:
      return LiteralInputKind::dateTime;
    case C::boolean:
      return LiteralInputKind::boolean;
    default:
      throw FilterUnsupportedError("Column type not supported " + toString(type));
  }
}

// ---- editor --------------------------------------------------------------------------------------------------------

FilterEditorState::FilterEditorState(Params params) : params_(std::move(params)) {
  opened_ = params_.filter;
  current_ = params_.filter;
  currentStart_ = params_.initialMetadata;
  currentEnd_ = params_.initialEndMetadata;
  decideMode();
  if (params_.filter) {
    selectedOperator_ = params_.filter->operator_();
  } else if (params_.initialOperator) {
    selectedOperator_ = *params_.initialOperator;
  } else {
    auto ops = availableConditionalOperators(params_.column.type);
    if (!ops.empty()) selectedOperator_ = ops.front();
  }
  fetchRawValue();
  deriveSeeds();
}

bool FilterEditorState::resolvedValue(const ConditionalFilterExpressionPtr& c) const {
  if (!c) return false;
  if (c->value()->kind() == FilterValueKind::resolved) return true;
  if (auto range = std::dynamic_pointer_cast<RangeFilterValue>(c->value())) {
    return range->start()->kind() == FilterValueKind::resolved;
  }
  return false;
}

void FilterEditorState::decideMode() {
  bool resolved = resolvedValue(current_);
  dynamic_ = params_.allowDynamicValues && params_.resolver && (params_.startInDynamicMode || resolved);
  loading_ = !params_.initialMetadata && resolved;
}

void FilterEditorState::fetchRawValue() {
  if (!current_) return;
  auto alive = alive_;
  auto condition = current_;
  current_->value()->rawValue().onComplete([this, alive, condition](const Future<FilterRawValue>& f) {
    if (!*alive || f.hasError()) {
      f.ignore();
      return;
    }
    // Only the answer for the condition still held counts.
    if (condition != current_) return;
    raw_ = f.result();
    changed();
  });
}

void FilterEditorState::deriveSeeds() {
  if (params_.initialMetadata) {
    seedStart_ = params_.initialMetadata;
    seedEnd_ = params_.initialEndMetadata;
    loading_ = false;
    return;
  }
  std::shared_ptr<ResolvedFilterValue> start, end;
  if (current_) {
    if (auto range = std::dynamic_pointer_cast<RangeFilterValue>(current_->value())) {
      start = std::dynamic_pointer_cast<ResolvedFilterValue>(range->start());
      end = std::dynamic_pointer_cast<ResolvedFilterValue>(range->end());
      if (!start || !end) start = end = nullptr;
    } else {
      start = std::dynamic_pointer_cast<ResolvedFilterValue>(current_->value());
    }
  }
  if (!start) {
    loading_ = false;
    return;
  }
  auto alive = alive_;
  seedFromReferences(alive, start, end,
                     [this](std::optional<DynamicFilterResolverMetadata> s,
                            std::optional<DynamicFilterResolverMetadata> e, bool failed) {
                       // A look-up that failed ends the loading with no seeds, rather than leaving it forever.
                       if (!failed) {
                         seedStart_ = std::move(s);
                         seedEnd_ = std::move(e);
                       }
                       loading_ = false;
                       changed();
                     })
      .ignore();
}

std::optional<std::string> FilterEditorState::initialText() const {
  if (current_ && current_->value()->kind() == FilterValueKind::literal && raw_ && raw_->isText()) return raw_->text();
  return std::nullopt;
}

void FilterEditorState::receive(ConditionalFilterExpressionPtr condition) {
  current_ = std::move(condition);
  raw_.reset();
  changed();
  fetchRawValue();
}

void FilterEditorState::textChanged(const std::string& text) {
  if (text.empty()) {
    receive(nullptr);
    return;
  }
  receive(ConditionalFilterExpression::create(params_.column.id, Op::like, LiteralFilterValue::fromObject(text)));
}

void FilterEditorState::setDynamicMode(bool on) {
  dynamic_ = on && showsModeSwitch();
  current_.reset();
  raw_.reset();
  currentStart_.reset();
  currentEnd_.reset();
  changed();
}

void FilterEditorState::selectOperator(Op op) {
  selectedOperator_ = op;
  changed();
}

void FilterEditorState::setStartMetadata(DynamicFilterResolverMetadata metadata) {
  currentStart_ = std::move(metadata);
  changed();
}

void FilterEditorState::setEndMetadata(DynamicFilterResolverMetadata metadata) {
  currentEnd_ = std::move(metadata);
  changed();
}

void FilterEditorState::clean() {
  current_.reset();
  raw_.reset();
  changed();
}

bool FilterEditorState::canConfirm() const {
  if (!dynamic_) return current_ && current_ != opened_ && hasOrderedRange(*current_);
  if (!currentStart_ || !currentStart_->isValid) return false;
  if (isDynamicBetween()) return currentEnd_ && currentEnd_->isValid;
  return true;
}

std::string FilterEditorState::confirmLabel(const PersistenceModuleLocalizations& texts) const {
  if (!params_.column.options.empty() && raw_ && raw_->isList() && !raw_->list().empty()) {
    return texts.confirm() + " (" + std::to_string(raw_->list().size()) + ")";
  }
  return texts.confirm();
}

void FilterEditorState::confirm() {
  if (!canConfirm()) return;
  if (!dynamic_) {
    if (params_.onConfirm) params_.onConfirm(current_);
    return;
  }
  ResolvedFilterConfiguration configuration{selectedOperator_, *currentStart_,
                                            isDynamicBetween() ? currentEnd_ : std::nullopt};
  if (params_.onResolvedConfirm) params_.onResolvedConfirm(configuration);
}

void FilterEditorState::cancel() {
  if (params_.onCancel) params_.onCancel();
}

void FilterEditorState::setOwnerFilter(ConditionalFilterExpressionPtr filter) {
  if (filter == params_.filter) return;
  params_.filter = filter;
  opened_ = filter;
  current_ = filter;
  raw_.reset();
  decideMode();
  fetchRawValue();
  deriveSeeds();
  changed();
}

// ---- panel ---------------------------------------------------------------------------------------------------------

FiltersPanelState::FiltersPanelState(Params params) : params_(std::move(params)) {
  if (params_.filters) working_ = *params_.filters;
  if (params_.newFilterColumnId) setPending(params_.newFilterColumnId, true);
}

const FilterColumn* FiltersPanelState::column(Tsid id) const {
  for (const auto& c : params_.columns) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::vector<FiltersPanelState::Chip> FiltersPanelState::chips() const {
  std::vector<Chip> out;
  for (const auto& f : params_.nonEditableFilters) {
    if (auto* c = column(f->columnId())) out.push_back({ChipKind::readOnly, *c, f, std::nullopt});
  }
  for (const auto& f : working_) {
    if (auto* c = column(f->columnId())) out.push_back({ChipKind::editable, *c, f, std::nullopt});
  }
  for (const auto& e : params_.resolvedFilters) {
    if (auto* c = column(e.columnId)) out.push_back({ChipKind::resolved, *c, nullptr, e});
  }
  if (pending_) {
    if (auto* c = column(*pending_)) out.push_back({ChipKind::newCondition, *c, nullptr, std::nullopt});
  }
  return out;
}

std::vector<AddFilterItem> FiltersPanelState::offeredItems() const {
  std::vector<AddFilterItem> out;
  for (const auto& c : params_.columns) {
    // Only the types the condition editor can edit.
    if (!isFilterableColumnType(c.type)) continue;
    bool used = std::any_of(working_.begin(), working_.end(), [&](const auto& f) { return f->columnId() == c.id; }) ||
                std::any_of(params_.resolvedFilters.begin(), params_.resolvedFilters.end(),
                            [&](const auto& e) { return e.columnId == c.id; });
    if (!used) out.push_back({c.id, c.name});
  }
  return out;
}

void FiltersPanelState::update(Params params) {
  bool newList = params.filters != params_.filters;
  auto previousId = params_.newFilterColumnId;
  params_ = std::move(params);
  if (newList) working_ = params_.filters ? *params_.filters : List{};
  const auto& id = params_.newFilterColumnId;
  if (!id) {
    if (previousId) pending_.reset();
  } else if (id != previousId && id != pending_) {
    setPending(id, true);
  }
  changed();
}

void FiltersPanelState::setPending(std::optional<Tsid> id, bool open) {
  if (id && !column(*id)) return;
  pending_ = id;
  if (open && pending_ && onOpenNewMenu) onOpenNewMenu();
}

void FiltersPanelState::columnSelected(std::optional<Tsid> id) {
  if (id) {
    setPending(id, false);
    changed();
    if (pending_ && onOpenNewMenu) onOpenNewMenu();
  } else {
    pending_.reset();
    changed();
  }
}

void FiltersPanelState::reportList() {
  if (params_.onFiltersChanged) params_.onFiltersChanged(working_);
}

void FiltersPanelState::confirmNew(ConditionalFilterExpressionPtr condition) {
  working_.push_back(std::move(condition));
  pending_.reset();
  changed();
  reportList();
}

void FiltersPanelState::confirmNewDynamic(const ResolvedFilterConfiguration& configuration) {
  auto id = pending_;
  pending_.reset();
  changed();
  if (id && params_.onResolvedFilterChanged) params_.onResolvedFilterChanged(*id, configuration);
}

void FiltersPanelState::newMenuClosed() {
  pending_.reset();
  changed();
  reportList();
}

void FiltersPanelState::confirmEdit(const ConditionalFilterExpressionPtr& old, ConditionalFilterExpressionPtr edited) {
  auto it = std::find(working_.begin(), working_.end(), old);
  if (it == working_.end()) return;
  *it = std::move(edited);
  changed();
  reportList();
}

void FiltersPanelState::confirmDynamic(Tsid columnId, const ResolvedFilterConfiguration& configuration) {
  if (params_.onResolvedFilterChanged) params_.onResolvedFilterChanged(columnId, configuration);
}

void FiltersPanelState::remove(const ConditionalFilterExpressionPtr& condition) {
  auto it = std::find(working_.begin(), working_.end(), condition);
  if (it == working_.end()) return;
  working_.erase(it);
  changed();
  reportList();
}

void FiltersPanelState::removeResolved(Tsid columnId) {
  if (params_.onResolvedFilterRemoved) params_.onResolvedFilterRemoved(columnId);
}

void FiltersPanelState::clean() {
  working_ = List{};
  changed();
  reportList();
}

}  // namespace veltra::persistence::data_sources
