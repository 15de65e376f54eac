// Rows of a document's data views behind document cells: cells for a new table row, template cells bound to a
// row, a group of cells moved onto another row, and the current name of a bound column.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"

#include "ordered_access.h"
#include "veltra/document_manager/free_document/utils/update_object_list_by_cell_type.h"
#include "veltra/document_manager/utils/cell_values.h"
#include "veltra/document_manager/utils/snack_bar_exceptions.h"

namespace veltra::document_manager {

namespace ds = persistence::data_sources;
using RowSelf = std::shared_ptr<FreeDocumentServicePrivate>;

namespace {

// The number of values of a list value, 0 for none; none for any other value.
std::optional<std::size_t> listLength(const CellValue& value) {
  if (const auto* d = std::get_if<DynamicValue>(&value)) {
    if (d->is<persistence::DynamicList>()) return d->get<persistence::DynamicList>().size();
  }
  if (const auto* options = std::get_if<std::vector<MultipleOptionEntry>>(&value)) return options->size();
  if (isListOrNull(value)) return 0;
  return std::nullopt;
}

struct RowCellRead {
  ds::DataViewCellPtr cell;
  std::string key;
  ds::DataSourceColumnPtr column;
};

platform::async::Future<std::vector<RowCellRead>> readRowCells(std::shared_ptr<ds::DataViewRow> row) {
  std::vector<RowCellRead> out;
  for (const auto& cell : row->cells()) {
    std::string key = co_await cell->key();
    auto column = co_await cell->columnMetadata();
    if (!column) throw std::runtime_error("metadata not available");
    out.push_back({cell, std::move(key), std::move(column)});
  }
  co_return out;
}

}  // namespace

struct DataViewRowSteps {
  static Future<DataViewRowCells> addRow(RowSelf self, ds::DataViewPtr view, DMDataView dmDataView, TableElement table,
                                         std::shared_ptr<ds::DataViewRow> row) {
    std::optional<std::string> failure;
    DataViewRowCells out;
    try {
      if (!view) throw std::invalid_argument("No data view for the table " + table.id.toDecimal());
      if (!row) row = co_await createDataViewRow(view, table.sourceTableId);
      const bool readOnly = view->readOnly || dmDataView.readOnly();
      GeneralConfigs look = table.configs.copyWith(Wrapped<Color>(std::nullopt));
      auto reads = co_await readRowCells(row);
      for (const auto& read : reads) {
        std::optional<std::vector<Tsid>> members;
        if (read.column->isMultiValue()) {
          auto length = listLength(read.cell->value());
          if (!length) {
            self->logger_.severe("cell value is not null nor a list");
            throw std::invalid_argument("cell value is not null nor a list");
          }
          members.emplace();
          for (std::size_t i = 0; i < std::max<std::size_t>(*length, 1); ++i) members->push_back(co_await self->deps_.newId());
        }
        Tsid id = co_await self->deps_.newId();
        CellFromValueArgs args{.dataViewCell = read.cell,
                                                                .dataViewColumnId = read.column->id,
                                                                .containerId = table.containerId,
                                                                .dmDataViewId = dmDataView.id,
                                                                .id = id,
                                                                .readOnly = readOnly,
                                                                .columnType = read.column->type.columnType,
                                                                .configsToOverride = look,
                                                                .groupedIds = members,
                                                                .logger = &self->logger_,
                                                                .maxNumberOfValues = read.column->multipleValues};
        CellElement cell = co_await createCellElementFromValue(std::move(args));
        out.newCells.insert_or_assign(id, std::move(cell));
      }
      out.dataViewRow = row;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure) co_return out;
    self->logger_.severe(*failure);
    throw ErrorAddingRowToTable();
  }

  static Future<DataViewRowCells> createRow(RowSelf self, std::map<Tsid, CellElement> templateCells,
                                            ds::DataViewPtr view, std::shared_ptr<ds::DataViewRow> row,
                                            std::optional<std::string> rowId,
                                            std::optional<std::map<Tsid, DynamicValue>> values) {
    std::optional<std::string> failure;
    DataViewRowCells out;
    try {
      if (!view) throw std::invalid_argument("No data view to create the row in");
      const bool save = row || rowId;
      if (!row) {
        row = co_await view->createTabularRow(rowId, rowId ? std::optional<bool>(false) : std::nullopt);
      }
      std::map<Tsid, const CellElement*> byColumn;
      for (const auto& [id, cell] : templateCells) {
        if (cell.dataViewDetails) byColumn.emplace(cell.dataViewDetails->dataViewColumnId, &cell);
      }
      auto reads = co_await readRowCells(row);
      for (const auto& read : reads) {
        auto found = byColumn.find(read.column->id);
        if (found == byColumn.end()) {
          throw std::logic_error("No template cell for the column " + read.column->id.toDecimal());
        }
        const CellElement& model = *found->second;
        if (values) {
          if (auto given = values->find(read.column->id); given != values->end()) {
            if (given->second.is<persistence::DynamicList>()) {
              if (model.type == CellType::chart) throw std::logic_error("Chart cells are not supported in table rows");
              const auto& list = given->second.get<persistence::DynamicList>();
              co_await updateObjectListByCellType(model.type, read.cell,
                                                  std::vector<DynamicValue>(list.begin(), list.end()));
            } else {
              co_await read.cell->updateValue(given->second);
            }
          }
        }
        if (read.column->isMultiValue() && !listLength(read.cell->value())) {
          self->logger_.severe("cell value is not null nor a list");
          throw std::invalid_argument("cell value is not null nor a list");
        }
        CellElement bound = model;
        bound.dataViewDetails =
            model.dataViewDetails->copyWith(Wrapped<std::string>(read.key), std::nullopt, std::nullopt, read.cell);
        auto alternative = plainText(bound);
        bound = co_await replaceValueByCell(std::move(bound), alternative, nullptr, &self->logger_);
        Tsid id = bound.id;
        out.newCells.insert_or_assign(id, std::move(bound));
      }
      if (save) {
        co_await row->save();
        // Made with saving off to take the values above in one write; what is typed into it later is saved too.
        row->setAutoSave(true);
      }
      out.dataViewRow = row;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure) co_return out;
    self->logger_.severe(*failure);
    throw std::runtime_error(*failure);
  }

  // The cells of a group sorted by the part they play.
  struct Group {
    std::map<Tsid, CellElement> headers;
    std::map<Tsid, CellElement> singles;
    std::map<Tsid, std::map<std::int64_t, CellElement>> members;
    std::map<Tsid, CellElement> heads;
    std::set<Tsid> doomed;
  };

  static Group sortGroup(const std::map<Tsid, CellElement>& cells, const std::map<Tsid, CellElement>& others) {
    Group g;
    for (const auto& [id, cell] : cells) {
      g.doomed.insert(id);
      if (!cell.dataViewDetails) continue;
      const auto& d = *cell.dataViewDetails;
      if (d.isHeader && !d.multiValueIndex) {
        g.headers.insert_or_assign(id, cell);
      } else if (!d.multiValueIndex) {
        g.singles.insert_or_assign(d.dataViewColumnId, cell);
      } else if (!cell.groupedCellsIds) {
        g.members[d.dataViewColumnId].insert_or_assign(*d.multiValueIndex, cell);
      } else {
        g.heads.insert_or_assign(d.dataViewColumnId, cell);
      }
    }
    for (const auto& [id, cell] : others) {
      g.doomed.insert(id);
      if (!cell.dataViewDetails) continue;
      const auto& d = *cell.dataViewDetails;
      if (!d.multiValueIndex) {
        g.headers.insert_or_assign(id, cell);
      } else {
        g.members[d.dataViewColumnId].insert_or_assign(*d.multiValueIndex, cell);
      }
    }
    return g;
  }

  struct Rebind {
    RowSelf self;
    Group group;
    std::string rowId;
    bool stored = false;
    std::map<Tsid, CellElement> result{};
    std::vector<Tsid> created{};  // in the order they were made
    Tsid containerId{};
    Tsid dmDataViewId{};
    double x = 0;
    double y = 0;
  };

  static Future<void> bind(Rebind& r, CellElement cell, const RowCellRead& read) {
    cell.dataViewDetails = cell.dataViewDetails->copyWith(Wrapped<std::string>(read.key), r.stored, std::nullopt,
                                                          read.cell, Wrapped<std::string>(r.rowId));
    cell = co_await replaceValueByCell(std::move(cell), read.column->name, nullptr, &r.self->logger_);
    const std::optional<Tsid> headerId = cell.headerId;
    r.group.doomed.erase(cell.id);
    r.result.insert_or_assign(cell.id, std::move(cell));
    if (!headerId) co_return;
    auto header = r.group.headers.find(*headerId);
    if (header == r.group.headers.end()) {
      r.self->logger_.warning("headerElement not found");
      co_return;
    }
    CellElement h = header->second;
    if (h.dataViewDetails) h.dataViewDetails->columnMetadata = read.column;
    r.group.doomed.erase(h.id);
    r.result.insert_or_assign(h.id, std::move(h));
  }

  static Future<Tsid> make(Rebind& r, const RowCellRead& read, std::optional<std::int64_t> index) {
    CellType type = convertColumnTypeFromPersistence(read.column->type.columnType, read.cell->value());
    CellFromColumnOptions options{.cell = read.cell, .isPresentation = true, .multivalueIndex = index,
                                  .notTransient = r.stored};
    auto made = co_await createCellElementFromColumn(read.column, r.containerId, r.dmDataViewId, r.self->deps_.newId,
                                                     type, r.y, r.x, std::move(options));
    r.y = made.updatedNextYPosition;
    CellElement cell = made.cellElement;
    cell.dataViewDetails = cell.dataViewDetails->copyWith(std::nullopt, r.stored, std::nullopt, std::nullopt,
                                                          Wrapped<std::string>(r.rowId));
    cell = co_await replaceValueByCell(std::move(cell), read.column->name, nullptr, &r.self->logger_);
    Tsid id = cell.id;
    r.created.push_back(id);
    r.created.push_back(made.headerElement.id);
    r.result.insert_or_assign(made.headerElement.id, made.headerElement);
    r.result.insert_or_assign(id, std::move(cell));
    co_return id;
  }

  static Future<bool> write(RowSelf self, std::vector<CellElement> created, std::vector<CellElement> changed,
                            std::vector<CellElement> removed) {
    for (auto& cell : created) {
      if (!co_await self->createCellElement(cell, true, std::nullopt)) {
        throw std::runtime_error("Could not store the cell " + cell.id.toDecimal());
      }
    }
    for (auto& cell : changed) {
      if (!co_await self->updateTemplateElement(std::make_shared<CellElement>(cell))) {
        throw std::runtime_error("Could not update the cell " + cell.id.toDecimal());
      }
    }
    for (auto& cell : removed) {
      if (!co_await self->deleteCellElement(cell, true)) {
        throw std::runtime_error("Could not delete the cell " + cell.id.toDecimal());
      }
    }
    co_return true;
  }

  static Future<std::optional<DataViewRowCells>> replaceRow(RowSelf self, std::map<Tsid, CellElement> cells,
                                                            ds::DataViewPtr view, CellOffset offset,
                                                            std::map<Tsid, CellElement> others,
                                                            std::optional<std::string> wantedRowId, bool onlyRow) {
    std::optional<std::string> failure;
    std::optional<DataViewRowCells> out;
    try {
      if (!view) throw std::invalid_argument("No data view to take the row from");
      if (cells.empty() || !cells.begin()->second.dataViewDetails) {
        throw std::invalid_argument("The group has no bound cell");
      }
      std::shared_ptr<ds::DataViewRow> row;
      if (wantedRowId) {
        auto rows = co_await view->getTabularRows();
        for (const auto& candidate : rows) {
          if (candidate->rowId() == *wantedRowId) {
            row = candidate;
            break;
          }
        }
        if (!row && onlyRow && rows.size() == 1) row = rows.front();
      }
      if (!row) row = co_await view->createTabularRow();
      Rebind r;
      r.self = self;
      r.group = sortGroup(cells, others);
      r.rowId = row->rowId();
      r.stored = !row->transient();
      for (const auto& [id, cell] : cells) {
        if (cell.dataViewDetails && cell.dataViewDetails->dataViewRowId == r.rowId) co_return std::nullopt;
      }
      r.containerId = cells.begin()->second.containerId;
      r.dmDataViewId = cells.begin()->second.dataViewDetails->dmDataViewId;
      r.x = offset.dx;
      r.y = offset.dy;
      auto reads = co_await readRowCells(row);
      for (const auto& read : reads) {
        const Tsid column = read.column->id;
        if (!read.column->isMultiValue()) {
          if (auto single = r.group.singles.find(column); single != r.group.singles.end()) {
            co_await bind(r, single->second, read);
          } else {
            co_await make(r, read, std::nullopt);
          }
          continue;
        }
        auto length = listLength(read.cell->value());
        if (!length) {
          self->logger_.severe("list value is not null nor a list");
          throw std::invalid_argument("list value is not null nor a list");
        }
        auto head = r.group.heads.find(column);
        if (head != r.group.heads.end()) co_await bind(r, head->second, read);
        auto& existing = r.group.members[column];
        std::vector<Tsid> memberIds;
        const std::size_t positions = std::max<std::size_t>(*length, 1);
        for (std::size_t i = 0; i < positions; ++i) {
          const auto index = static_cast<std::int64_t>(i);
          if (auto member = existing.find(index); member != existing.end()) {
            co_await bind(r, member->second, read);
            memberIds.push_back(member->second.id);
          } else {
            memberIds.push_back(co_await make(r, read, index));
          }
        }
        if (head != r.group.heads.end()) {
          CellElement updated = r.result.at(head->second.id);
          updated.groupedCellsIds = *length == 0 ? std::nullopt : std::optional(memberIds);
          r.result.insert_or_assign(updated.id, std::move(updated));
        }
        for (const auto& [index, member] : existing) {
          if (!r.result.contains(member.id)) co_await bind(r, member, read);
        }
      }
      std::set<Tsid> createdSet(r.created.begin(), r.created.end());
      std::vector<CellElement> created, changed, removed;
      for (Tsid id : r.created) created.push_back(r.result.at(id));
      for (const auto& [id, cell] : r.result) {
        if (!createdSet.contains(id)) changed.push_back(cell);
      }
      for (Tsid id : r.group.doomed) {
        if (auto cell = cells.find(id); cell != cells.end()) {
          removed.push_back(cell->second);
        } else if (auto other = others.find(id); other != others.end()) {
          removed.push_back(other->second);
        }
      }
      std::function<Future<bool>()> writing = [self, created, changed, removed] {
        return write(self, created, changed, removed);
      };
      co_await self->transaction<bool>(std::move(writing));
      out = DataViewRowCells{row, std::move(r.result)};
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure) co_return out;
    self->logger_.severe(*failure);
    throw std::runtime_error(*failure);
  }

  static Future<std::string> columnName(RowSelf self, DataViewDetails details, std::map<Tsid, ds::DataViewPtr> views) {
    auto view = views.find(details.dmDataViewId);
    if (view == views.end() || !view->second) {
      self->logger_.severe("Data view not found");
      throw std::runtime_error("Data view not found");
    }
    auto tables = co_await view->second->tablesSchema();
    for (const auto& table : tables) {
      for (const auto& column : table->columns()) {
        if (column && column->id == details.dataViewColumnId) co_return column->name;
      }
    }
    throw std::runtime_error("No column " + details.dataViewColumnId.toDecimal() + " in the data view");
  }
};

Future<DataViewRowCells> FreeDocumentServicePrivate::addRowToTableRelatedToDataView(
    ds::DataViewPtr dataView, DMDataView dmDataView, TableElement table, std::shared_ptr<ds::DataViewRow> dataViewRow) {
  return DataViewRowSteps::addRow(shared_from_this(), std::move(dataView), std::move(dmDataView), std::move(table),
                                  std::move(dataViewRow));
}

Future<DataViewRowCells> FreeDocumentServicePrivate::createRowForTableInDataView(
    std::map<Tsid, CellElement> templateCells, ds::DataViewPtr dataView, std::shared_ptr<ds::DataViewRow> dataViewRow,
    std::optional<std::string> rowId, std::optional<std::map<Tsid, persistence::DynamicValue>> values) {
  return DataViewRowSteps::createRow(shared_from_this(), std::move(templateCells), std::move(dataView),
                                     std::move(dataViewRow), std::move(rowId), std::move(values));
}

Future<std::optional<DataViewRowCells>> FreeDocumentServicePrivate::replaceRowByAnotherOne(
    std::map<Tsid, CellElement> cells, ds::DataViewPtr dataView, CellOffset offset,
    std::map<Tsid, CellElement> otherCells, std::optional<std::string> dataViewRowId, bool getTheOnlyRow) {
  AccessTargets targets;
  for (const auto& [id, cell] : cells) {
    targets.elements.push_back(id);
    targets.containers.push_back(cell.containerId);
  }
  return ordered(std::move(targets), persistence::ArtifactPermissionType::edit, [self = shared_from_this(), cells = std::move(cells), dataView = std::move(dataView), offset,
             otherCells = std::move(otherCells), rowId = std::move(dataViewRowId), getTheOnlyRow] {
        return DataViewRowSteps::replaceRow(self, cells, dataView, offset, otherCells, rowId, getTheOnlyRow);
      });
}

Future<std::string> FreeDocumentServicePrivate::getDataViewColumnNameFromDB(
    DataViewDetails details, std::map<Tsid, ds::DataViewPtr> dataViewsByDMDataViewId) {
  return DataViewRowSteps::columnName(shared_from_this(), std::move(details), std::move(dataViewsByDMDataViewId));
}

}  // namespace veltra::document_manager
