#include "veltra/document_manager/form_document/table/table_bloc_keeper.h"

#include <algorithm>
#include <set>
#include <utility>

namespace veltra::document_manager {

namespace {

Future<void> keeperCloseTable(std::shared_ptr<TableBloc> bloc) { co_await bloc->close(); }

std::string keeperColumnIds(const std::vector<ds::DataSourceColumnPtr>& columns) {
  std::string out;
  for (const auto& c : columns) {
    if (!out.empty()) out += ",";
    out += c->id.toString();
  }
  return out;
}

}  // namespace

std::vector<ds::DataSourceColumnPtr> formTableColumns(const std::vector<Tsid>& selected,
                                                      const std::vector<ds::DataSourceColumnPtr>& all, Tsid tableId) {
  const std::set<Tsid> chosen(selected.begin(), selected.end());
  std::set<Tsid> seen;
  std::vector<ds::DataSourceColumnPtr> out;
  for (const auto& c : all) {
    if (!c || c->tableId != tableId || c->isSystem) continue;
    if (!c->isVirtual && !chosen.count(c->id)) continue;
    if (seen.insert(c->id).second) out.push_back(c);
  }
  return out;
}

std::optional<TableBlocPlan> planTableBloc(const std::string& pathId, const FormState& form, const RecordsPtr& records,
                                           const WorkingAreaState& area) {
  auto path = area.getTableById(pathId);
  if (!path || !form.graph) return std::nullopt;
  auto constraints = getTableConstraintsFromGraph(*form.graph, form.dataSourceRelations, pathId);
  if (!constraints) return std::nullopt;
  TableBlocPlan plan;
  plan.isPresentation = form.mode == FormMode::presentation;
  plan.isLoadingRecords = form.isLoadingRecords;
  auto& a = plan.args;
  a.path = *path;
  if (form.dataView) a.columns = formTableColumns(form.dataView->columnIds, form.dataView->allColumns, path->path.tableId());
  // A layout written before the table was in the form has no order for it.
  if (area.stored) {
    if (const auto* stored = area.stored->document.uiConfigs.columnsIndexes.find(path->path.tableId())) {
      a.columnsIndexes = *stored;
    }
  }
  a.formId = form.formId;
  a.isFormatting = !plan.isPresentation;
  a.records = records;
  if (form.currentRecord) a.recordKey = form.currentRecord->recordKey();
  a.singleRow = constraints->singleRow;
  a.mode = constraints->mode;
  plan.key = pathId + "-" + keeperColumnIds(a.columns) + "-" + a.recordKey.value_or("") + "-" +
             toString(form.recordMode) + "-" + std::to_string(form.recordVersion);
  return plan;
}

UpdateFormTemplateUiConfigs tableUiConfigsUpdateOf(std::shared_ptr<FormServiceImp> service) {
  if (!service) return {};
  return [service](Tsid formId, FormUiConfigs configs) {
    return service->updateFormTemplateUiConfigs(formId, std::move(configs));
  };
}

TableBlocKeeper::TableBlocKeeper(std::string pathId, TableBlocSources sources)
    : pathId_(std::move(pathId)), sources_(std::move(sources)) {}

std::shared_ptr<TableBlocKeeper> TableBlocKeeper::create(std::string pathId, TableBlocSources sources) {
  if (!sources.form || !sources.workingArea) throw std::invalid_argument("A form table needs its form and working area");
  auto keeper = std::shared_ptr<TableBlocKeeper>(new TableBlocKeeper(std::move(pathId), std::move(sources)));
  keeper->start();
  return keeper;
}

TableBlocKeeper::~TableBlocKeeper() {
  formStates_.cancel().ignore();
  areaStates_.cancel().ignore();
  closeRetired();
  if (bloc_ && !bloc_->isClosed()) keeperCloseTable(bloc_).ignore();
}

void TableBlocKeeper::start() {
  update();
  std::weak_ptr<TableBlocKeeper> weak = shared_from_this();
  formStates_ = sources_.form->stream().listen([weak](FormState) {
    if (auto self = weak.lock()) self->update();
  });
  areaStates_ = sources_.workingArea->stream().listen([weak](WorkingAreaState) {
    if (auto self = weak.lock()) self->update();
  });
}

Future<void> TableBlocKeeper::close() {
  closed_ = true;
  formStates_.cancel().ignore();
  areaStates_.cancel().ignore();
  closeRetired();
  auto bloc = std::move(bloc_);
  bloc_.reset();
  key_.clear();
  if (!bloc) return Future<void>::value();
  return keeperCloseTable(std::move(bloc));
}

void TableBlocKeeper::update() {
  if (closed_) return;
  auto plan = planTableBloc(pathId_, sources_.form->state(), sources_.form->records(), sources_.workingArea->state());
  const std::string key = plan ? plan->key : std::string();
  if (key != key_ || (!plan && bloc_)) {
    replace(std::move(plan));
  } else {
    watchWhenShown();  // loading may have ended
  }
}

void TableBlocKeeper::replace(std::optional<TableBlocPlan> plan) {
  if (bloc_) {
    if (bloc_->state().columnsIndexes != startedWith_) carried_ = bloc_->state().columnsIndexes;
    retire(std::move(bloc_));
    bloc_.reset();
  }
  key_ = plan ? plan->key : std::string();
  // A view that was drawn with the last container and goes on with this one is on screen already.
  const bool drawn = framed_;
  framed_ = false;
  watchSent_ = false;
  const std::uint64_t generation = ++generation_;
  if (plan) {
    if (carried_) plan->args.columnsIndexes = *carried_;
    plan->args.updateFormTemplateUiConfigs = sources_.updateFormTemplateUiConfigs;
    startedWith_ = plan->args.columnsIndexes;
    bloc_ = TableBloc::create(std::move(plan->args));
  }
  const bool kept = replaced_ && replaced_(bloc_);
  if (!bloc_) return;
  if (!sources_.clock || (kept && drawn)) {
    framed_ = true;
    watchWhenShown();
    return;
  }
  std::weak_ptr<TableBlocKeeper> weak = shared_from_this();
  sources_.clock->addPostFrameCallback([weak, generation] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    self->framed_ = true;
    self->watchWhenShown();
  });
}

void TableBlocKeeper::retire(std::shared_ptr<TableBloc> bloc) {
  auto* loop = platform::async::Loop::currentOrNull();
  if (!loop) {
    keeperCloseTable(std::move(bloc)).ignore();
    return;
  }
  // Closed in a task of its own, once the new container has asked for its rows: the end of the old one (its reads
  // cancelled, its rows let go) then runs while the rows are read, not before.
  retiring_.push_back(std::move(bloc));
  if (retiring_.size() > 1) return;
  std::weak_ptr<TableBlocKeeper> weak = shared_from_this();
  loop->scheduleTask([weak] {
    if (auto self = weak.lock()) self->closeRetired();
  });
}

void TableBlocKeeper::closeRetired() {
  auto retiring = std::move(retiring_);
  retiring_.clear();
  for (auto& bloc : retiring) keeperCloseTable(std::move(bloc)).ignore();
}

void TableBlocKeeper::watchWhenShown() {
  if (!bloc_ || !framed_ || watchSent_ || closed_) return;
  const FormState& form = sources_.form->state();
  // Without a record there are no related rows to watch; the next record makes a new container.
  if (form.mode != FormMode::presentation || form.isLoadingRecords || !form.currentRecord) return;
  watchSent_ = true;
  const Tsid table = bloc_->state().tableId();
  const std::int64_t maxRows =
      sources_.uiConfigs ? sources_.uiConfigs->state().getMaxRows(table) : FormUiConfigs::kDefaultMaxRows;
  bloc_->add<table::WatchTableRows>(maxRows);
}

}  // namespace veltra::document_manager
