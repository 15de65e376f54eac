#include "veltra/document_manager/form_document/working_area/ui_configs_bloc.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace veltra::document_manager {

namespace {

using UiConfigsEmitter = platform::bloc::Emitter<UiConfigsState>;

std::string uiConfigsTrimmed(const std::string& text) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return begin < end ? std::string(begin, end) : std::string();
}

Future<void> uiConfigsWritten(Future<void> write, std::function<void(bool)> done) {
  try {
    co_await write;
  } catch (...) {
    done(false);
    throw;
  }
  done(true);
}

}  // namespace

UiConfigsState UiConfigsState::fromUiConfigs(const FormUiConfigs& configs) {
  UiConfigsState s;
  s.configs.cellsConfig = configs.cellsConfig;
  s.configs.headersConfig = configs.headersConfig;
  s.configs.titleConfig = configs.titleConfig;
  s.configs.maxRows = configs.maxRows;
  s.configs.tableListing = configs.tableListing;
  s.configs.columnsWidth = configs.columnsWidth;
  s.configs.columnsLabel = configs.columnsLabel;
  return s;
}

ElementContainerCellsConfig UiConfigsState::getCellsConfig(Tsid tableId) const {
  const auto* found = configs.cellsConfig.find(tableId);
  return found ? *found : ElementContainerCellsConfig{};
}

ElementContainerHeadersConfig UiConfigsState::getHeadersConfig(Tsid tableId) const {
  const auto* found = configs.headersConfig.find(tableId);
  return found ? *found : ElementContainerHeadersConfig{};
}

ElementContainerTitleConfig UiConfigsState::getTitleConfig(Tsid tableId) const {
  const auto* found = configs.titleConfig.find(tableId);
  return found ? *found : ElementContainerTitleConfig{};
}

std::int64_t UiConfigsState::getMaxRows(Tsid tableId) const {
  const auto* found = configs.maxRows.find(tableId);
  return found ? *found : FormUiConfigs::kDefaultMaxRows;
}

std::optional<TableListing> UiConfigsState::getTableListing(Tsid tableId) const {
  const auto* found = configs.tableListing.find(tableId);
  if (!found) return std::nullopt;
  return *found;
}

const OrderedMap<std::int64_t>& UiConfigsState::getColumnsWidth(Tsid tableId) const {
  const auto* found = configs.columnsWidth.find(tableId);
  if (!found) throw std::out_of_range("No column widths for table " + tableId.toDecimal());
  return *found;
}

OrderedMap<std::string> UiConfigsState::getColumnsLabel(Tsid tableId) const {
  const auto* found = configs.columnsLabel.find(tableId);
  return found ? *found : OrderedMap<std::string>{};
}

std::optional<std::string> UiConfigsState::getColumnLabel(Tsid tableId, Tsid columnId) const {
  const auto* table = configs.columnsLabel.find(tableId);
  if (!table) return std::nullopt;
  const auto* label = table->find(columnId);
  if (!label) return std::nullopt;
  return *label;
}

std::string UiConfigsState::toString() const {
  const auto json = configs.toJson();
  auto part = [&](const char* key) { return json.contains(key) ? json.at(key).dump() : std::string("{}"); };
  return "UiConfigsState(cellsConfig: " + part("cells_config") + ", headersConfig: " + part("headers_config") +
         ", titleConfig: " + part("title_config") + ", maxRows: " + part("max_rows") +
         ", tableListing: " + part("table_listing") + ", columnsWidth: " + part("columns_width") +
         ", columnsLabel: " + part("columns_label") + ")";
}

UiConfigsServices uiConfigsServicesOf(std::shared_ptr<FormServiceImp> service) {
  UiConfigsServices s;
  s.watchFormUiConfigs = [service](Tsid id) { return service->watchFormUiConfigs(id); };
  s.updateFormTemplateUiConfigs = [service](Tsid id, FormUiConfigs configs) {
    return service->updateFormTemplateUiConfigs(id, std::move(configs));
  };
  return s;
}

UiConfigsBloc::UiConfigsBloc(Tsid formId, const FormUiConfigs& configs)
    : Bloc(UiConfigsState::fromUiConfigs(configs)), formId_(formId) {}

UiConfigsBloc::UiConfigsBloc(const FormDocument& document, UiConfigsServices services)
    : UiConfigsBloc(document.id, document.uiConfigs) {
  services_ = std::move(services);
  registerUiConfigsHandlers();
  add<WatchUiConfigs>();
}

std::shared_ptr<UiConfigsBloc> UiConfigsBloc::readOnly(const FormUiConfigs& configs) {
  return std::shared_ptr<UiConfigsBloc>(new UiConfigsBloc(Tsid(0), configs));
}

UiConfigsBloc::~UiConfigsBloc() { watching_.end(); }

Future<void> UiConfigsBloc::close() {
  watching_.end();
  return Bloc::close();
}

Future<void> UiConfigsBloc::store(const std::function<bool(FormUiConfigs&)>& change) {
  FormUiConfigs next = pending_->configs ? *pending_->configs : state().toFormUiConfigs();
  if (!change(next)) return Future<void>::value();
  if (!services_.updateFormTemplateUiConfigs) return Future<void>::value();
  pending_->configs = next;
  ++pending_->writing;
  auto pending = pending_;
  return uiConfigsWritten(services_.updateFormTemplateUiConfigs(formId_, next), [pending](bool written) {
    --pending->writing;
    // What failed is not on its way: later edits build on what the store holds.
    if (!written) pending->configs.reset();
  });
}

void UiConfigsBloc::registerUiConfigsHandlers() {
  on<WatchUiConfigs>([this](const WatchUiConfigs&, UiConfigsEmitter& emit) -> Future<void> {
    if (!services_.watchFormUiConfigs) return Future<void>::value();
    UiConfigsEmitter emitter = emit;
    auto subscription = services_.watchFormUiConfigs(formId_).listen([this, emitter](FormUiConfigs configs) {
      if (pending_->writing == 0) pending_->configs.reset();
      emitter.emit(UiConfigsState::fromUiConfigs(configs));
    });
    return watching_.follow(std::move(subscription));
  });

  on<UpdateTableColumnLabel>([this](const UpdateTableColumnLabel& e, UiConfigsEmitter&) {
    std::string trimmed = uiConfigsTrimmed(e.label);
    std::optional<std::string> label;
    if (!trimmed.empty() && trimmed != e.columnName) label = std::move(trimmed);
    return store([&](FormUiConfigs& c) {
      const UiConfigsState current = UiConfigsState::fromUiConfigs(c);
      if (current.getColumnLabel(e.tableId, e.columnId) == label) return false;
      OrderedMap<std::string> labels = current.getColumnsLabel(e.tableId);
      if (label) {
        labels.put(e.columnId, *label);
      } else {
        labels.erase(e.columnId);
      }
      c.columnsLabel.put(e.tableId, std::move(labels));
      return true;
    });
  });

  on<UpdateTableColumnWidth>([this](const UpdateTableColumnWidth& e, UiConfigsEmitter&) {
    return store([&](FormUiConfigs& c) {
      OrderedMap<std::int64_t> widths = UiConfigsState::fromUiConfigs(c).getColumnsWidth(e.tableId);
      widths.put(e.columnId, e.width);
      c.columnsWidth.put(e.tableId, std::move(widths));
      return true;
    });
  });

  on<UpdateTableListing>([this](const UpdateTableListing& e, UiConfigsEmitter&) {
    return store([&](FormUiConfigs& c) {
      c.tableListing.put(e.tableId, e.listing);
      return true;
    });
  });

  on<UpdateTableMaxRows>([this](const UpdateTableMaxRows& e, UiConfigsEmitter&) {
    return store([&](FormUiConfigs& c) {
      c.maxRows.put(e.tableId, e.maxRows);
      return true;
    });
  });

  on<UpdateTableTitleConfig>([this](const UpdateTableTitleConfig& e, UiConfigsEmitter&) {
    return store([&](FormUiConfigs& c) {
      auto t = UiConfigsState::fromUiConfigs(c).getTitleConfig(e.tableId);
      if (e.showTitle) t.showTitle = *e.showTitle;
      if (e.textAlign) t.textAlign = *e.textAlign;
      if (e.fontSize) t.fontSize = *e.fontSize;
      if (e.bold) t.bold = *e.bold;
      if (e.italic) t.italic = *e.italic;
      if (e.underline) t.underline = *e.underline;
      c.titleConfig.put(e.tableId, t);
      return true;
    });
  });

  on<UpdateTableHeadersConfig>([this](const UpdateTableHeadersConfig& e, UiConfigsEmitter&) {
    return store([&](FormUiConfigs& c) {
      auto h = UiConfigsState::fromUiConfigs(c).getHeadersConfig(e.tableId);
      if (e.headersPosition) h.headersPosition = *e.headersPosition;
      if (e.fontSize) h.fontSize = *e.fontSize;
      if (e.bold) h.bold = *e.bold;
      if (e.italic) h.italic = *e.italic;
      if (e.underline) h.underline = *e.underline;
      if (e.alignment) h.alignment = *e.alignment;
      c.headersConfig.put(e.tableId, h);
      return true;
    });
  });

  on<UpdateTableCellsConfig>([this](const UpdateTableCellsConfig& e, UiConfigsEmitter&) {
    return store([&](FormUiConfigs& c) {
      auto cells = UiConfigsState::fromUiConfigs(c).getCellsConfig(e.tableId);
      if (e.fontSize) cells.fontSize = *e.fontSize;
      if (e.alignment) cells.alignment = *e.alignment;
      if (e.linesHeight) cells.linesHeight = *e.linesHeight;
      c.cellsConfig.put(e.tableId, cells);
      return true;
    });
  });
}

}  // namespace veltra::document_manager
