#include "veltra/document_manager/free_document/models/declared_content_type.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/models/template_element.h"

#include "all_configs.h"

namespace veltra::document_manager {

namespace {

constexpr std::array<std::pair<CellType, std::string_view>, 10> kCellTypeNames{{
    {CellType::text, "text"},
    {CellType::number, "number"},
    {CellType::decimalNumber, "decimalNumber"},
    {CellType::boolean, "boolean"},
    {CellType::date, "date"},
    {CellType::dateTime, "dateTime"},
    {CellType::artifactReference, "artifactReference"},
    {CellType::singleSelect, "singleSelect"},
    {CellType::multiSelect, "multiSelect"},
    {CellType::chart, "chart"},
}};

bool sameColumn(const DataSourceColumnPtr& a, const DataSourceColumnPtr& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

}  // namespace

const std::shared_ptr<const CellElement>& CellMaking::cell() const {
  if (!made_.load(std::memory_order_acquire))
    std::call_once(once_, [this] {
      cell_ = make();
      made_.store(true, std::memory_order_release);
    });
  return cell_;
}

std::string_view cellTypeName(CellType type) {
  for (const auto& [t, n] : kCellTypeNames) {
    if (t == type) return n;
  }
  return "text";
}

std::optional<CellType> cellTypeByName(std::string_view name) {
  for (const auto& [t, n] : kCellTypeNames) {
    if (n == name) return t;
  }
  return std::nullopt;
}

DataViewDetails DataViewDetails::copyWith(std::optional<Wrapped<std::string>> newKey, std::optional<bool> newPersisted,
                                          std::optional<DataSourceColumnPtr> newColumn,
                                          std::optional<DataViewCellPtr> newCell,
                                          std::optional<Wrapped<std::string>> newRowId, std::optional<Tsid> newView,
                                          std::optional<std::int64_t> newIndex) const {
  DataViewDetails d = *this;
  d.cellKey = core::applyWrapped(newKey, cellKey);
  if (newPersisted) d.cellKeyPersisted = newPersisted;
  if (newColumn) d.columnMetadata = *newColumn;
  if (newCell) d.dataViewCell = *newCell;
  d.dataViewRowId = core::applyWrapped(newRowId, dataViewRowId);
  if (newView) d.dmDataViewId = *newView;
  if (newIndex) d.multiValueIndex = newIndex;
  return d;
}

bool operator==(const DataViewDetails& a, const DataViewDetails& b) {
  return a.dmDataViewId == b.dmDataViewId && a.dataViewColumnId == b.dataViewColumnId && a.isHeader == b.isHeader &&
         a.cellKey == b.cellKey && a.dataViewCell == b.dataViewCell && sameColumn(a.columnMetadata, b.columnMetadata) &&
         a.multiValueIndex == b.multiValueIndex && a.keyPersisted() == b.keyPersisted() &&
         a.maxNumberOfValues == b.maxNumberOfValues && a.dataViewRowId == b.dataViewRowId;
}

std::string deltaCarryingText(const std::string& delta, const std::optional<std::string>& current) {
  auto text = extractStoredDeltaPlainText(current, "CellElement.plainText").value_or("");
  return updateTextInController(delta, text);
}

CellElement CellElement::init(InitArgs a) {
  CellElement c;
  c.id = a.id;
  c.configs = a.configs ? std::move(*a.configs) : GeneralConfigs::init();
  c.rect = a.rect;
  c.containerId = a.containerId;
  c.pageIndex = a.pageIndex;
  c.readOnlyReason = a.readOnlyReason;
  c.reference = std::move(a.reference);
  c.dataViewDetails = std::move(a.dataViewDetails);
  c.type = a.type;
  c.parentCellId = a.parentCellId;
  c.groupedCellsIds = std::move(a.groupedCellsIds);
  c.metadata = std::move(a.metadata);
  return c;
}

CellElement CellElement::duplicateTextbox(Tsid newId) const {
  return copyWith({.id = newId, .rect = Rect::fromLTWH(rect.left + 10, rect.top + 10, rect.width(), rect.height())});
}

CellElement CellElement::copyWith(const CopyArgs& a) const {
  CellElement c = *this;
  if (a.configs) c.configs = *a.configs;
  if (a.dataViewDetails) c.dataViewDetails = a.dataViewDetails;
  if (a.groupedCellsIds) c.groupedCellsIds = a.groupedCellsIds;
  if (a.headerId) c.headerId = a.headerId;
  if (a.id) c.id = *a.id;
  c.metadata = core::applyWrapped(a.metadata, metadata);
  if (a.overridden) c.overridden = *a.overridden;
  if (a.pageIndex) c.pageIndex = *a.pageIndex;
  c.parentCellId = core::applyWrapped(a.parentCellId, parentCellId);
  c.readOnlyReason = core::applyWrapped(a.readOnlyReason, readOnlyReason);
  if (a.rect) c.rect = *a.rect;
  c.reference = core::applyWrapped(a.reference, reference);
  c.referenceName = core::applyWrapped(a.referenceName, referenceName);
  if (a.type) c.type = *a.type;
  return c;
}

void takeAllConfigs(GeneralConfigs& own, const GeneralConfigs& n, bool keepText) {
  if (keepText && n.quillController && own.quillController) {
    own.quillController = deltaCarryingText(*n.quillController, own.quillController);
    takeLookSettings(own, n);
    return;
  }
  own = n;
}

void takeLookSettings(GeneralConfigs& own, const GeneralConfigs& look) {
  own.backgroundColor = look.backgroundColor;
  own.border.color = look.border.color;
  own.border.width = look.border.width;
  own.border.style = look.border.style;
  own.borderRadius = look.borderRadius;
  own.vAlignment = look.vAlignment;
  if (look.textStyle) own.textStyle = look.textStyle;
}

CellElement CellElement::updateAllConfigs(const std::optional<GeneralConfigs>& n, bool keepText) const {
  if (!n) return *this;
  CellElement c = *this;
  takeAllConfigs(c.configs, *n, keepText);
  return c;
}

CellElement CellElement::updateConfigs(const ConfigChanges& ch) const {
  std::optional<std::string> quill = ch.quillController;
  if (ch.quillController && ch.updateQuillButNotText && configs.quillController) {
    quill = deltaCarryingText(*ch.quillController, configs.quillController);
  }
  return copyWith({.configs = configs.copyWith(ch.backgroundColor, ch.borderColor, ch.borderRadius, ch.borderWidth,
                                               quill, std::nullopt, ch.textStyle, ch.vAlignment)});
}

std::optional<CellType> CellElement::declaredContentType() const { return declaredContentTypeFrom(metadata); }

bool CellElement::canDeclareContentType() const {
  if (dataViewDetails || reference) return false;
  if (type == CellType::singleSelect || type == CellType::multiSelect) return false;
  if (type == CellType::chart || type == CellType::artifactReference) return false;
  if (metadata) {
    const auto& m = metadata->value;
    if (m.contains("chart_type")) return false;
    if (auto it = m.find("artifactType"); it != m.end() && *it == "formula") return false;
    if (auto it = m.find("isFormula"); it != m.end() && it->is_boolean() && it->get<bool>()) return false;
  }
  return true;
}

bool CellElement::holdsSeedWord() const {
  const auto text = extractStoredDeltaPlainText(configs.quillController, "CellElement.plainText");
  return text == std::string("Texto") || text == std::string("Text");
}

TemplateElementPtr CellElement::updateConfigsOf(const ConfigChanges& changes) const {
  return std::make_shared<const CellElement>(updateConfigs(changes));
}
TemplateElementPtr CellElement::updateRectOf(Rect r) const { return std::make_shared<const CellElement>(updateRect(r)); }
TemplateElementPtr CellElement::updatePageIndexOf(std::int64_t index) const {
  return std::make_shared<const CellElement>(updatePageIndex(index));
}

persistence::ElementMetadata CellElement::metadataToPersistence() const {
  persistence::ElementMetadata m;
  if (dataViewDetails) {
    m.dataViewColumnId = dataViewDetails->dataViewColumnId;
    if (dataViewDetails->keyPersisted()) {
      m.dataViewCellKey = dataViewDetails->cellKey;
      m.dataViewRowId = dataViewDetails->dataViewRowId;
    }
    m.multivalueIndex = dataViewDetails->multiValueIndex;
    m.header = dataViewDetails->isHeader;
  }
  m.groupingValue = groupedCellsIds && !groupedCellsIds->empty();
  m.overridden = overridden;
  m.headerId = headerId;
  m.metadata = metadata;
  m.referenceName = referenceName;
  m.pageIndex = pageIndex;
  return m;
}

std::optional<std::int64_t> CellElement::indexRelatedWithThisRowId(const std::optional<std::string>& rowId) const {
  std::optional<std::string> own = dataViewDetails ? dataViewDetails->dataViewRowId : std::nullopt;
  return own == rowId ? std::optional<std::int64_t>(0) : std::nullopt;
}

std::optional<Tsid> CellElement::dmDataViewId() const {
  return dataViewDetails ? std::optional<Tsid>(dataViewDetails->dmDataViewId) : std::nullopt;
}

bool CellElement::equals(const TemplateElement& other) const {
  if (other.kind() != ElementKind::cell) return false;
  const auto& o = static_cast<const CellElement&>(other);
  return baseEquals(o) && reference == o.reference && dataViewDetails == o.dataViewDetails && type == o.type &&
         parentCellId == o.parentCellId && groupedCellsIds == o.groupedCellsIds && overridden == o.overridden &&
         headerId == o.headerId && metadata == o.metadata && referenceName == o.referenceName;
}

}  // namespace veltra::document_manager
