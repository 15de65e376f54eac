#pragma once
// The layout settings of a form's tables as the working area shows them (labels, widths, rows, listing, and the
// looks of titles, headers and cells), with defaults for tables that have none. Edits are written to the form
// template's stored layout; the state follows what the store delivers, in every window showing the form.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/free_document/models/template_element.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::document_manager {

struct UiConfigsState {
  // Only the seven per-table maps: no order, structure or orientation.
  FormUiConfigs configs;

  static UiConfigsState fromUiConfigs(const FormUiConfigs& configs);
  // The seven maps with nothing else: laid over the stored layout it leaves order, structure and orientation.
  FormUiConfigs toFormUiConfigs() const { return configs; }

  ElementContainerCellsConfig getCellsConfig(Tsid tableId) const;
  ElementContainerHeadersConfig getHeadersConfig(Tsid tableId) const;
  ElementContainerTitleConfig getTitleConfig(Tsid tableId) const;
  std::int64_t getMaxRows(Tsid tableId) const;
  std::optional<TableListing> getTableListing(Tsid tableId) const;
  // Fails (std::out_of_range) for a table without a width map.
  const OrderedMap<std::int64_t>& getColumnsWidth(Tsid tableId) const;
  OrderedMap<std::string> getColumnsLabel(Tsid tableId) const;
  std::optional<std::string> getColumnLabel(Tsid tableId, Tsid columnId) const;
  std::string toString() const;

  friend bool operator==(const UiConfigsState&, const UiConfigsState&) = default;
};

struct UiConfigsEvent {
  virtual ~UiConfigsEvent() = default;
};
struct WatchUiConfigs : UiConfigsEvent {};
struct UpdateTableColumnLabel : UiConfigsEvent {
  UpdateTableColumnLabel(Tsid tableId, Tsid columnId, std::string label, std::string columnName)
      : tableId(tableId), columnId(columnId), label(std::move(label)), columnName(std::move(columnName)) {}
  Tsid tableId, columnId;
  std::string label, columnName;
};
struct UpdateTableColumnWidth : UiConfigsEvent {
  UpdateTableColumnWidth(Tsid tableId, Tsid columnId, std::int64_t width)
      : tableId(tableId), columnId(columnId), width(width) {}
  Tsid tableId, columnId;
  std::int64_t width;
};
struct UpdateTableListing : UiConfigsEvent {
  UpdateTableListing(Tsid tableId, TableListing listing) : tableId(tableId), listing(listing) {}
  Tsid tableId;
  TableListing listing;
};
struct UpdateTableMaxRows : UiConfigsEvent {
  UpdateTableMaxRows(Tsid tableId, std::int64_t maxRows) : tableId(tableId), maxRows(maxRows) {}
  Tsid tableId;
  std::int64_t maxRows;
};
struct UpdateTableTitleConfig : UiConfigsEvent {
  explicit UpdateTableTitleConfig(Tsid tableId) : tableId(tableId) {}
  Tsid tableId;
  std::optional<bool> showTitle;
  std::optional<TextAlign> textAlign;
  std::optional<double> fontSize;
  std::optional<bool> bold, italic, underline;
};
struct UpdateTableHeadersConfig : UiConfigsEvent {
  explicit UpdateTableHeadersConfig(Tsid tableId) : tableId(tableId) {}
  Tsid tableId;
  std::optional<HeaderPosition> headersPosition;
  std::optional<double> fontSize;
  std::optional<bool> bold, italic, underline;
  std::optional<TextAlign> alignment;
};
struct UpdateTableCellsConfig : UiConfigsEvent {
  explicit UpdateTableCellsConfig(Tsid tableId) : tableId(tableId) {}
  Tsid tableId;
  std::optional<double> fontSize;
  std::optional<TextAlign> alignment;
  std::optional<std::int64_t> linesHeight;
};

// What the layout settings ask of the form services.
struct UiConfigsServices {
  std::function<Stream<FormUiConfigs>(Tsid formId)> watchFormUiConfigs;
  std::function<Future<void>(Tsid formId, FormUiConfigs configs)> updateFormTemplateUiConfigs;
};
UiConfigsServices uiConfigsServicesOf(std::shared_ptr<FormServiceImp> service);

class UiConfigsBloc : public platform::bloc::Bloc<UiConfigsEvent, UiConfigsState> {
 public:
  // A stored form: its settings watched, edits written.
  UiConfigsBloc(const FormDocument& document, UiConfigsServices services);
  // A transient form: fixed settings, no handlers.
  static std::shared_ptr<UiConfigsBloc> readOnly(const FormUiConfigs& configs);
  ~UiConfigsBloc() override;

  Future<void> close() override;
  Tsid formId() const { return formId_; }

 private:
  UiConfigsBloc(Tsid formId, const FormUiConfigs& configs);
  void registerUiConfigsHandlers();
  // An edit builds on the edits still on their way to the store, so a quick second edit keeps the first.
  Future<void> store(const std::function<bool(FormUiConfigs&)>& change);

  Tsid formId_;
  UiConfigsServices services_;
  struct Pending {
    std::optional<FormUiConfigs> configs;
    int writing = 0;
  };
  // Shared with the writes, which may end after the container.
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
  platform::bloc::UpdatesUntilClosed watching_;
};

}  // namespace veltra::document_manager
