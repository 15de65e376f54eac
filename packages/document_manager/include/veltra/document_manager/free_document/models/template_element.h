#pragma once
// The elements of a free document: every element is a cell (one box on a page) or a table of cells. Elements are
// immutable and held as shared pointers to const values; every change makes a new element.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "veltra/artifacts_references/references.h"
#include "veltra/document_manager/free_document/models/general_configs.h"
#include "veltra/document_manager/models/document_errors.h"
#include "veltra/persistence/data_sources/data_view.h"
#include "veltra/persistence/models/documents/element_metadata.h"
#include "veltra/persistence/models/json_object.h"

namespace veltra::document_manager {

using persistence::JsonObject;
using persistence::data_sources::DataSourceColumnPtr;
using persistence::data_sources::DataViewCellPtr;
using persistence::data_sources::DataViewRow;

enum class CellType { text, number, decimalNumber, boolean, date, dateTime, artifactReference, singleSelect, multiSelect, chart };
enum class TableListing { dynamic, manual };

std::string_view cellTypeName(CellType type);
std::optional<CellType> cellTypeByName(std::string_view name);

// A shared immutable value compared by what it points to.
template <class T>
struct Shared {
  std::shared_ptr<const T> ptr;
  Shared() = default;
  Shared(std::shared_ptr<const T> p) : ptr(std::move(p)) {}
  Shared(T value) : ptr(std::make_shared<const T>(std::move(value))) {}
  const T& operator*() const { return *ptr; }
  const T* operator->() const { return ptr.get(); }
  friend bool operator==(const Shared& a, const Shared& b) {
    if (a.ptr == b.ptr) return true;
    if (!a.ptr || !b.ptr) return false;
    return *a.ptr == *b.ptr;
  }
};

class CellElement;

// What makes a cell on its first read. A bound table holds its rows' cells so: of a table of many rows the
// first frame shows a few, and a cell no one reads costs nothing more than what it was made from.
class CellMaking {
 public:
  CellMaking() = default;
  CellMaking(const CellMaking&) = delete;
  CellMaking& operator=(const CellMaking&) = delete;
  virtual ~CellMaking() = default;
  // Made once, by the first reader; every holder of this making sees the same cell.
  const std::shared_ptr<const CellElement>& cell() const;
  bool made() const { return made_.load(std::memory_order_acquire); }

 protected:
  virtual std::shared_ptr<const CellElement> make() const = 0;

 private:
  mutable std::once_flag once_;
  mutable std::shared_ptr<const CellElement> cell_;
  mutable std::atomic<bool> made_{false};
};

// A cell of a table or of the model's nested cells: a made cell, or one made on its first read. Readers see the
// same cell either way.
template <>
struct Shared<CellElement> {
  Shared() = default;
  Shared(std::shared_ptr<const CellElement> p) : ptr_(std::move(p)) {}
  Shared(CellElement value);
  // A cell made when first read.
  static Shared later(std::shared_ptr<const CellMaking> making) {
    Shared s;
    s.making_ = std::move(making);
    return s;
  }
  const std::shared_ptr<const CellElement>& get() const { return making_ ? making_->cell() : ptr_; }
  // Whether the cell exists yet (a held one is made by its first read).
  bool made() const { return !making_ || making_->made(); }
  const CellElement& operator*() const { return *get(); }
  const CellElement* operator->() const { return get().get(); }
  friend bool operator==(const Shared& a, const Shared& b);

 private:
  std::shared_ptr<const CellElement> ptr_;
  std::shared_ptr<const CellMaking> making_;
};

// The binding of a cell to a data-view cell.
struct DataViewDetails {
  Tsid dmDataViewId{};
  Tsid dataViewColumnId{};
  bool isHeader = false;
  std::optional<std::string> cellKey{};
  DataViewCellPtr dataViewCell{};          // live while the document's data views are open
  DataSourceColumnPtr columnMetadata{};
  std::optional<std::int64_t> multiValueIndex{};
  std::optional<bool> cellKeyPersisted{};  // none counts as false
  std::optional<std::int64_t> maxNumberOfValues{};
  std::optional<std::string> dataViewRowId{};

  bool keyPersisted() const { return cellKeyPersisted.value_or(false); }
  DataViewDetails copyWith(std::optional<Wrapped<std::string>> cellKey = {}, std::optional<bool> cellKeyPersisted = {},
                           std::optional<DataSourceColumnPtr> columnMetadata = {},
                           std::optional<DataViewCellPtr> dataViewCell = {},
                           std::optional<Wrapped<std::string>> dataViewRowId = {},
                           std::optional<Tsid> dmDataViewId = {},
                           std::optional<std::int64_t> multiValueIndex = {}) const;
  // The live cell compared by identity, the column by value.
  friend bool operator==(const DataViewDetails& a, const DataViewDetails& b);
};

// What a change of look carries; absent parts stay.
struct ConfigChanges {
  std::optional<Wrapped<Color>> backgroundColor{};
  std::optional<Color> borderColor{};
  std::optional<BorderRadius> borderRadius{};
  std::optional<double> borderWidth{};
  std::optional<std::string> quillController{};
  std::optional<Wrapped<ElementTextStyle>> textStyle{};
  std::optional<VerticalAlignment> vAlignment{};
  bool updateQuillButNotText = false;
};

enum class ElementKind { cell, table };

class TemplateElement {
 public:
  Tsid id;
  GeneralConfigs configs;
  Rect rect;
  Tsid containerId;
  std::int64_t pageIndex = 0;
  std::optional<ReadOnlyReason> readOnlyReason;

  virtual ~TemplateElement() = default;
  virtual ElementKind kind() const = 0;
  virtual std::shared_ptr<const TemplateElement> updateConfigsOf(const ConfigChanges& changes) const = 0;
  virtual std::shared_ptr<const TemplateElement> updateRectOf(Rect rect) const = 0;
  virtual std::shared_ptr<const TemplateElement> updatePageIndexOf(std::int64_t pageIndex) const = 0;
  virtual persistence::ElementMetadata metadataToPersistence() const = 0;
  virtual std::optional<std::int64_t> indexRelatedWithThisRowId(const std::optional<std::string>& rowId) const = 0;
  virtual std::optional<Tsid> dmDataViewId() const = 0;
  virtual bool equals(const TemplateElement& other) const = 0;
  friend bool operator==(const TemplateElement& a, const TemplateElement& b) { return a.equals(b); }

 protected:
  TemplateElement() = default;
  TemplateElement(const TemplateElement&) = default;
  TemplateElement(TemplateElement&&) noexcept = default;
  TemplateElement& operator=(const TemplateElement&) = default;
  TemplateElement& operator=(TemplateElement&&) noexcept = default;
  bool baseEquals(const TemplateElement& o) const {
    return id == o.id && configs == o.configs && rect == o.rect && containerId == o.containerId &&
           pageIndex == o.pageIndex && readOnlyReason == o.readOnlyReason;
  }
};

using TemplateElementPtr = std::shared_ptr<const TemplateElement>;

class CellElement final : public TemplateElement {
 public:
  std::optional<artifacts_references::ArtifactReferenceDto> reference;
  std::optional<DataViewDetails> dataViewDetails;
  CellType type = CellType::text;
  std::optional<Tsid> parentCellId;
  std::optional<std::vector<Tsid>> groupedCellsIds;
  bool overridden = false;
  std::optional<Tsid> headerId;
  std::optional<JsonObject> metadata;
  std::optional<std::string> referenceName;

  CellElement() = default;

  struct InitArgs {
    Tsid containerId{};
    Tsid id{};
    Rect rect{};
    CellType type = CellType::text;
    std::optional<GeneralConfigs> configs{};  // a new text box's when none
    std::optional<DataViewDetails> dataViewDetails{};
    std::optional<std::vector<Tsid>> groupedCellsIds{};
    std::optional<JsonObject> metadata{};
    std::int64_t pageIndex = 0;
    std::optional<Tsid> parentCellId{};
    std::optional<ReadOnlyReason> readOnlyReason{};
    std::optional<artifacts_references::ArtifactReferenceDto> reference{};
  };
  static CellElement init(InitArgs args);

  // Absent arguments keep the field; the Wrapped ones clear it with a holder of none. The container never changes.
  struct CopyArgs {
    std::optional<GeneralConfigs> configs{};
    std::optional<DataViewDetails> dataViewDetails{};
    std::optional<std::vector<Tsid>> groupedCellsIds{};
    std::optional<Tsid> headerId{};
    std::optional<Tsid> id{};
    std::optional<Wrapped<JsonObject>> metadata{};
    std::optional<bool> overridden{};
    std::optional<std::int64_t> pageIndex{};
    std::optional<Wrapped<Tsid>> parentCellId{};
    std::optional<Wrapped<ReadOnlyReason>> readOnlyReason{};
    std::optional<Rect> rect{};
    std::optional<Wrapped<artifacts_references::ArtifactReferenceDto>> reference{};
    std::optional<Wrapped<std::string>> referenceName{};
    std::optional<CellType> type{};
  };
  CellElement copyWith(const CopyArgs& args) const;
  // A copy under `newId`, 10 logical pixels right of and below the original, the same size; the rest unchanged.
  CellElement duplicateTextbox(Tsid newId) const;

  // None: the same cell. With keepText the cell keeps its text and read-only flag and takes the new look.
  CellElement updateAllConfigs(const std::optional<GeneralConfigs>& configs, bool keepText) const;
  CellElement updateConfigs(const ConfigChanges& changes) const;
  CellElement updateRect(Rect rect) const { return copyWith({.rect = rect}); }
  CellElement updatePageIndex(std::int64_t index) const { return copyWith({.pageIndex = index}); }

  std::optional<CellType> declaredContentType() const;
  // A static text box may declare what its text holds: bound to nothing, no formula, no chart, no list of values.
  bool canDeclareContentType() const;
  // The plain text is exactly that of a new text box: "Texto", or "Text" in English.
  bool holdsSeedWord() const;

  ElementKind kind() const override { return ElementKind::cell; }
  TemplateElementPtr updateConfigsOf(const ConfigChanges& changes) const override;
  TemplateElementPtr updateRectOf(Rect r) const override;
  TemplateElementPtr updatePageIndexOf(std::int64_t index) const override;
  persistence::ElementMetadata metadataToPersistence() const override;
  std::optional<std::int64_t> indexRelatedWithThisRowId(const std::optional<std::string>& rowId) const override;
  std::optional<Tsid> dmDataViewId() const override;
  bool equals(const TemplateElement& other) const override;
  friend bool operator==(const CellElement& a, const CellElement& b) { return a.equals(b); }
};

using CellElementPtr = std::shared_ptr<const CellElement>;

inline Shared<CellElement>::Shared(CellElement value) : ptr_(std::make_shared<const CellElement>(std::move(value))) {}

inline bool operator==(const Shared<CellElement>& a, const Shared<CellElement>& b) {
  if (a.making_ && a.making_ == b.making_) return true;
  const CellElementPtr& x = a.get();
  const CellElementPtr& y = b.get();
  if (x == y) return true;
  if (!x || !y) return false;
  return *x == *y;
}

// The rich text with the formatting of `delta` and the plain text of `current`.
std::string deltaCarryingText(const std::string& delta, const std::optional<std::string>& current);

}  // namespace veltra::document_manager
