#pragma once
// Keeps the container of one form table as the form and its working area stand: a new one replaces the old
// whenever the table's columns, the current record, the record mode or the record version change, and each is told
// to watch its rows once, after the first frame, when the form shows records and none are loading. A container taken
// over by a view that has been drawn already waits for no frame: its view is on screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/document_manager/form_document/main/form_bloc.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/form_document/table/table_bloc.h"
#include "veltra/document_manager/form_document/working_area/ui_configs_bloc.h"
#include "veltra/document_manager/form_document/working_area/working_area_bloc.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::document_manager {

// What a table's container is made from; containers of equal keys are interchangeable.
struct TableBlocPlan {
  std::string key;
  TableBlocArgs args;
  bool isPresentation = false;
  bool isLoadingRecords = false;
};

// The columns a form table shows: of a view's columns (`all`, in the view's order) those of that table that are not
// system columns and are `selected` or virtual, each once.
std::vector<ds::DataSourceColumnPtr> formTableColumns(const std::vector<Tsid>& selected,
                                                      const std::vector<ds::DataSourceColumnPtr>& all, Tsid tableId);

// None when the working area has no such path or the form's graph gives no constraints for it. The column order
// is the stored layout's for a stored form, none for a transient one. `records` are the form's.
std::optional<TableBlocPlan> planTableBloc(const std::string& pathId, const FormState& form, const RecordsPtr& records,
                                           const WorkingAreaState& area);

struct TableBlocSources {
  std::shared_ptr<FormBloc> form;
  std::shared_ptr<WorkingAreaBloc> workingArea;
  std::shared_ptr<UiConfigsBloc> uiConfigs;  // none: the default number of visible rows
  UpdateFormTemplateUiConfigs updateFormTemplateUiConfigs;
  std::shared_ptr<platform::ui::FrameClock> clock;  // none: the first frame counts as drawn
};

// The form services' template layout update, as a table stores its column order.
UpdateFormTemplateUiConfigs tableUiConfigsUpdateOf(std::shared_ptr<FormServiceImp> service);

class TableBlocKeeper : public std::enable_shared_from_this<TableBlocKeeper> {
 public:
  // Answers whether the new container went on in the view that showed the one before.
  using Replaced = std::function<bool(const std::shared_ptr<TableBloc>&)>;

  static std::shared_ptr<TableBlocKeeper> create(std::string pathId, TableBlocSources sources);
  ~TableBlocKeeper();
  TableBlocKeeper(const TableBlocKeeper&) = delete;
  TableBlocKeeper& operator=(const TableBlocKeeper&) = delete;

  // Told the new container (none: the table shows nothing) each time it changes; bloc() holds the first at once.
  void onReplaced(Replaced replaced) { replaced_ = std::move(replaced); }
  const std::shared_ptr<TableBloc>& bloc() const { return bloc_; }
  const std::string& key() const { return key_; }
  // Stops following the form and closes the container.
  Future<void> close();

 private:
  TableBlocKeeper(std::string pathId, TableBlocSources sources);
  void start();
  void update();
  void replace(std::optional<TableBlocPlan> plan);
  void watchWhenShown();
  // A replaced container is closed soon after, not at once.
  void retire(std::shared_ptr<TableBloc> bloc);
  void closeRetired();

  std::string pathId_;
  TableBlocSources sources_;
  Replaced replaced_;
  std::string key_;
  std::shared_ptr<TableBloc> bloc_;
  std::vector<std::shared_ptr<TableBloc>> retiring_;
  // The order the container started from: a reorder made in it outlives it.
  core::OrderedMap<std::int64_t> startedWith_;
  std::optional<core::OrderedMap<std::int64_t>> carried_;
  bool framed_ = false;
  bool watchSent_ = false;
  bool closed_ = false;
  std::uint64_t generation_ = 0;
  platform::async::StreamSubscription formStates_;
  platform::async::StreamSubscription areaStates_;
};

}  // namespace veltra::document_manager
