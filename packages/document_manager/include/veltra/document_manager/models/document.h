#pragma once
// The values every document shares (page formats, units, document types), the draft that document setup builds,
// and the free (page-layout) and form documents themselves, templates and instances alike. All immutable: every
// change returns a new value sharing the maps it did not change.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/core/shared/l10n/locale.h"
#include "veltra/core/shared/models/date_time.h"
#include "veltra/core/shared/models/wrapped.h"
#include "veltra/document_manager/form_document/models/form_ui_configs.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/document_manager/models/element_container.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/persistence/enums/format_type.h"
#include "veltra/persistence/enums/units.h"

namespace veltra::document_manager {

using core::Wrapped;
using persistence::FormatType;
using persistence::Size;
using persistence::StructureValue;
using persistence::Units;

enum class DocumentType { form, free };
enum class RequirementType { optional, mandatory };

struct FormatDimensions {
  double height = 0;
  Units units = Units::mm;
  double width = 0;
  friend bool operator==(const FormatDimensions&, const FormatDimensions&) = default;
};

FormatDimensions formatDimensions(FormatType format);
double formatDpi(FormatType format);
bool formatDefaultPortrait(FormatType format);
const std::vector<FormatType>& paperFormats();
const std::vector<FormatType>& deviceFormats();
std::vector<FormatType> availableFormatsByDocumentType(DocumentType type);
std::string formatLocalizedName(FormatType format, const core::Locale& locale);

// The page size in logical pixels: millimetres times 3.7795275591, pixels divided by the format's density.
Size logicalPixels(Units units, double dpi, double height, double width);

bool hasInvalidDataSources(DocumentType type, const OrderedMap<DMDataSource>& dataSources);
bool shouldShowAddButton(DocumentType type, const OrderedMap<DMDataSource>& dataSources);
std::string dataSourceRequirementText(DocumentType type, const core::Locale& locale);
std::string documentTypeLocalizedName(DocumentType type, const core::Locale& locale);
std::string requirementText(RequirementType type, const core::Locale& locale);
// " (Optional)".
std::string requirementFormattedText(RequirementType type, const core::Locale& locale);

// The fields every kind of document has.
struct DocumentFields {
  Tsid id;
  std::optional<Tsid> ownerId;
  std::optional<std::string> name;
  std::optional<FormatType> format;
  std::optional<core::DateTime> creationDate;
  Size logicalPixelsSize;
  std::optional<std::int64_t> height;
  std::optional<std::int64_t> width;
  std::optional<Units> units;

  // Size recomputed; unchanged while width, height, units or format is missing.
  Size computedLogicalPixelsSize() const;
  // Name missing or shorter than three characters, or no format.
  bool baseHasEmptyValues() const;
  friend bool operator==(const DocumentFields&, const DocumentFields&) = default;
};

struct FreeDocument;
struct FormDocument;

struct DraftDocument : DocumentFields {
  std::optional<DocumentType> type;
  OrderedMap<DMDataSource> dmDataSources;
  OrderedMap<DMDataView> dmDataViews;
  std::optional<Tsid> rootContainerId;
  std::vector<bool> pagesPortrait;
  std::vector<StructureValue> pagesStructure;

  static DraftDocument init(Tsid id, std::string name);
  static DraftDocument fromDocument(const DraftDocument& draft) { return draft; }
  static DraftDocument fromDocument(const FreeDocument& doc);
  static DraftDocument fromDocument(const FormDocument& doc);

  DraftDocument copyWith(std::optional<Tsid> id = {}, std::optional<Wrapped<std::string>> name = {},
                         std::optional<FormatType> format = {}, std::optional<core::DateTime> creationDate = {},
                         std::optional<Size> logicalPixelsSize = {},
                         std::optional<Wrapped<std::int64_t>> height = {},
                         std::optional<Wrapped<std::int64_t>> width = {},
                         std::optional<Wrapped<Units>> units = {}, std::optional<DocumentType> type = {},
                         std::optional<OrderedMap<DMDataSource>> dmDataSources = {},
                         std::optional<OrderedMap<DMDataView>> dmDataViews = {},
                         std::optional<Tsid> rootContainerId = {}) const;
  DraftDocument updateName(std::optional<std::string> name) const;
  DraftDocument updateUnits(std::optional<Units> units) const;
  DraftDocument updateHeight(std::optional<std::int64_t> height) const;
  DraftDocument updateWidth(std::optional<std::int64_t> width) const;
  DraftDocument updateFormatAndDimensions(FormatType format, std::optional<Wrapped<std::int64_t>> width = {},
                                          std::optional<Wrapped<std::int64_t>> height = {},
                                          std::optional<Wrapped<Units>> units = {}) const;
  DraftDocument updateLogicalPixelsSize() const;
  DraftDocument addOrUpdateDMDataSource(const DMDataSource& dataSource) const;
  DraftDocument removeDMDataSource(Tsid id) const;
  DraftDocument removeDMDataViews(const std::vector<Tsid>& ids) const;

  bool hasInvalidDataSources() const;
  bool hasInvalidDataViews() const;
  bool hasEmptyValues() const;
  bool canBeOpened() const { return !hasInvalidDataViews() && !hasInvalidDataSources(); }

  // Throws std::logic_error without a root container id.
  FreeDocument toFreeDocument() const;
  // Throws std::logic_error without a data source.
  FormDocument toFormDocument() const;

  // Document-level identifiers and map keys as canonical text.
  Json toJson() const;
  // Whole or not at all: throws DocumentJsonError naming the key.
  static DraftDocument fromJson(const Json& json);
  friend bool operator==(const DraftDocument&, const DraftDocument&) = default;
};

struct FreeDocument : DocumentFields {
  Tsid rootContainerId;
  std::vector<bool> pagesPortrait;
  OrderedMap<DMDataSource> dmDataSources;
  OrderedMap<DMDataView> dmDataViews;
  std::vector<StructureValue> pagesStructure;
  std::optional<Tsid> originTemplateId;  // set only by instantiate
  FreeDocumentArtifactType artifactType = FreeDocumentArtifactType::template_;
  bool locked = false;

  // Every copy but an instantiation leaves originTemplateId out.
  FreeDocument copyWith(std::optional<Wrapped<std::string>> name = {}, std::optional<std::vector<bool>> pagesPortrait = {},
                        std::optional<std::vector<StructureValue>> pagesStructure = {},
                        std::optional<OrderedMap<DMDataSource>> dmDataSources = {},
                        std::optional<OrderedMap<DMDataView>> dmDataViews = {},
                        std::optional<bool> locked = {}) const;
  FreeDocument updateName(std::optional<std::string> name) const;
  FreeDocument updateLogicalPixelsSize() const;
  // "Plan (Copy 3)" in the configured locale's language.
  FreeDocument duplicate(std::int64_t copyNumber, Tsid id, Tsid rootContainerId,
                         const std::optional<core::Locale>& configured = std::nullopt) const;
  // "Plan - 2".
  FreeDocument instantiate(Tsid id, core::DateTime creationDate, Tsid rootContainerId, std::int64_t instanceNumber) const;
  // Throws std::logic_error without a format.
  FreeDocument ensurePageExists(std::size_t pageIndex) const;
  // Without a page index every page gets the value; an index must name an existing page (std::out_of_range).
  FreeDocument changePageStructure(StructureValue structure, std::optional<std::size_t> pageIndex) const;
  FreeDocument changePageOrientation(bool portrait, std::optional<std::size_t> pageIndex) const;
  FreeDocument addOrUpdateDMDataSource(const DMDataSource& dataSource) const;
  FreeDocument removeDMDataSource(Tsid id) const;
  FreeDocument addOrUpdateDMDataView(const DMDataView& dataView) const;
  FreeDocument removeDMDataViews(const std::vector<Tsid>& ids) const;
  friend bool operator==(const FreeDocument&, const FreeDocument&) = default;
};

struct FormDocument : DocumentFields {
  DMDataSource dmDataSource;
  FormUiConfigs uiConfigs;  // empty while the form has no layout
  FormDocumentArtifactType artifactType = FormDocumentArtifactType::template_;

  FormDocument updateName(std::optional<std::string> name) const;
  FormDocument updateLogicalPixelsSize() const;
  friend bool operator==(const FormDocument&, const FormDocument&) = default;
};

// ISO-8601 local date-time ("2024-03-05T09:07:00.000"), and its reader, which also takes "Z" and offsets.
std::string toIso8601(core::DateTime dateTime);
std::optional<core::DateTime> parseIso8601(std::string_view text);
// The number written by `count` decimal digits at `at`; none when the text has other characters there.
std::optional<int> fixedDigits(std::string_view text, std::size_t at, std::size_t count);

}  // namespace veltra::document_manager

template <>
struct veltra::core::EnumMembers<veltra::document_manager::DocumentType> {
  static constexpr std::string_view name = "DocumentType";
  static constexpr std::array<std::pair<veltra::document_manager::DocumentType, std::string_view>, 2> members = {{
      {veltra::document_manager::DocumentType::form, "form"},
      {veltra::document_manager::DocumentType::free, "free"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::document_manager::RequirementType> {
  static constexpr std::string_view name = "RequirementType";
  static constexpr std::array<std::pair<veltra::document_manager::RequirementType, std::string_view>, 2> members = {{
      {veltra::document_manager::RequirementType::optional, "optional"},
      {veltra::document_manager::RequirementType::mandatory, "mandatory"},
  }};
};
