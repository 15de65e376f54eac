#include "veltra/dynamic_database_manager/designer/open_transient_form.h"

#include <set>

namespace veltra::dynamic_database_manager {

std::vector<Tsid> transientFormColumnIds(const std::vector<ds::DataSourceTablePtr>& schema,
                                         const std::vector<Tsid>& reachable) {
  const std::set<Tsid> wanted(reachable.begin(), reachable.end());
  std::vector<Tsid> out;
  for (const auto& table : schema) {
    if (!table || !wanted.count(table->id())) continue;
    for (const auto& column : table->columns())
      if (column->isActive && !column->isSystem) out.push_back(column->id);
  }
  return out;
}

bool onOpenFormGlyph(double offsetX, double cardWidth, double iconsWidth, double formGlyphWidth) {
  const double start = cardWidth / 2 - 16 - iconsWidth;
  return offsetX >= start && offsetX <= start + formGlyphWidth;
}

bool onOpenDetailsGlyph(double offsetX, double cardWidth, double detailsGlyphWidth) {
  const double end = cardWidth / 2 - 16;
  return offsetX >= end - detailsGlyphWidth && offsetX <= end;
}

platform::async::Future<void> openTransientForm(OpenTransientFormDeps deps, Tsid tableId) {
  auto source = deps.source ? deps.source() : nullptr;
  if (!source) {
    if (deps.showError) deps.showError(kNoColumnsForForm);
    co_return;
  }
  auto reaching = source->getTablesIdsReachableFrom(tableId);
  const std::vector<Tsid> reachable = co_await reaching;
  auto reading = source->getSchemaTables();
  const std::vector<ds::DataSourceTablePtr> schema = co_await reading;
  if (deps.shown && !deps.shown()) co_return;
  std::vector<Tsid> columns = transientFormColumnIds(schema, reachable);
  if (columns.empty()) {
    if (deps.showError) deps.showError(kNoColumnsForForm);
    co_return;
  }
  const Tsid id = deps.newId ? deps.newId() : Tsid(0);
  auto making = source->createDataView(reachable, std::move(columns), id, kTransientDataViewPrefix, false, true);
  ds::DataViewPtr view = co_await making;
  if (!view || (deps.shown && !deps.shown()) || !deps.push) co_return;
  platform::router::Parameters path{{"rootTableId", tableId.toDecimal()}};
  auto pushed = deps.push(kFormTransientRouteName, std::move(path), std::any(view));
  co_await pushed;
}

}  // namespace veltra::dynamic_database_manager
