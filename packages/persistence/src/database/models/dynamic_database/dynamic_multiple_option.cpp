#include "veltra/persistence/models/dynamic_database/dynamic_multiple_option.h"

#include <veltra/platform/sql/case_folding.h>
#include <veltra/persistence/tables/dynamic_database__dynamic_multiple_options.h>

#include <nlohmann/json.hpp>
#include "helpers.h"

namespace veltra::persistence {

namespace {

std::string optionalText(const std::optional<Tsid>& id) { return id ? id->toDecimal() : "null"; }

}  // namespace

bool containsIgnoreCase(const ManualListingOption& option, std::string_view text) {
  // The folding the filters use in SQL, so a set's own options and those of a feeding table match alike.
  return platform::sql::foldCase(option.option).find(platform::sql::foldCase(text)) != std::string::npos;
}

DynamicMultipleOption::DynamicMultipleOption(Tsid id, std::string name, Tsid ownerId,
                                             std::optional<std::vector<ManualListingOption>> listingOptions,
                                             std::optional<std::string> status, std::optional<Tsid> targetColumnId,
                                             std::optional<Tsid> targetTableReferenceId)
    : id(id),
      name(std::move(name)),
      ownerId(ownerId),
      listingOptions(std::move(listingOptions)),
      targetColumnId(targetColumnId),
      targetTableReferenceId(targetTableReferenceId),
      status(status ? std::move(*status) : std::string("ACTIVE")) {}

DynamicMultipleOption DynamicMultipleOption::fromRow(const DynamicMultipleOptionsData& row) {
  return DynamicMultipleOption(row.id, row.name, row.ownerId, row.listingOptions, row.status, row.targetColumnId,
                               row.targetTableReferenceId);
}

DynamicMultipleOptionsCompanion DynamicMultipleOption::toCompanion() const {
  DynamicMultipleOptionsCompanion c;
  c.id = id;
  c.name = name;
  c.ownerId = ownerId;
  c.status = std::optional<std::string>(status);
  c.listingOptions = listingOptions;
  c.targetColumnId = targetColumnId;
  c.targetTableReferenceId = targetTableReferenceId;
  return c;
}

DynamicMultipleOption DynamicMultipleOption::copyWith(
    std::optional<std::string> newName, std::optional<core::Wrapped<std::vector<ManualListingOption>>> newOptions,
    std::optional<core::Wrapped<Tsid>> newTargetColumnId,
    std::optional<core::Wrapped<Tsid>> newTargetTableReferenceId) const {
  DynamicMultipleOption copy = *this;
  if (newName) copy.name = std::move(*newName);
  copy.listingOptions = core::applyWrapped(newOptions, listingOptions);
  copy.targetColumnId = core::applyWrapped(newTargetColumnId, targetColumnId);
  copy.targetTableReferenceId = core::applyWrapped(newTargetTableReferenceId, targetTableReferenceId);
  return copy;
}

std::string DynamicMultipleOption::toString() const {
  std::string options = "null";
  if (listingOptions) {
    options = "[";
    for (std::size_t i = 0; i < listingOptions->size(); ++i) {
      if (i) options += ", ";
      options += (*listingOptions)[i].toJson().dump();
    }
    options += "]";
  }
  return "DynamicMultipleOption(id: " + id.toDecimal() + ", name: " + name + ", ownerId: " + ownerId.toDecimal() +
         ", listingOptions: " + options + ", status: " + status + ", targetColumnId: " + optionalText(targetColumnId) +
         ", targetTableReferenceId: " + optionalText(targetTableReferenceId) + ")";
}

std::size_t DynamicMultipleOption::hash() const {
  std::size_t h = std::hash<Tsid>{}(id);
  h = hashCombine(h, std::hash<std::string>{}(name));
  h = hashCombine(h, std::hash<Tsid>{}(ownerId));
  h = hashCombine(h, listingOptions.has_value());
  if (listingOptions) {
    for (const auto& o : *listingOptions) {
      h = hashCombine(h, std::hash<Tsid>{}(o.id));
      h = hashCombine(h, std::hash<std::int64_t>{}(o.position));
      h = hashCombine(h, std::hash<std::string>{}(o.option));
    }
  }
  h = hashCombine(h, std::hash<std::string>{}(status));
  h = hashCombine(h, targetColumnId ? std::hash<Tsid>{}(*targetColumnId) : 0);
  h = hashCombine(h, targetTableReferenceId ? std::hash<Tsid>{}(*targetTableReferenceId) : 0);
  return h;
}

}  // namespace veltra::persistence
