#pragma once
// The database designer's state container: the screens send events, it calls the tables service and emits
// states holding a new model. It follows the designer feature's synchronisation updates so that changes made
// elsewhere show without a reload. Every failure of a handler reaches the user as an error state.

#include <veltra/platform/bloc/bloc.h>
#include <veltra/platform/logging/logging.h>

#include "veltra/core/shared/interfaces/dynamic_table_readers.h"
#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"
#include "veltra/dynamic_database_manager/dynamic_tables_private_service.h"
#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace veltra::dynamic_database_manager {

enum class DDMStateKind { initial, loading, loaded, error, popDetailsView, tableDeletedDuringSync };

struct DynamicDatabaseManagerState {
  DDMStateKind kind = DDMStateKind::initial;
  std::optional<DDMBlocModel> model;
  bool showSideSheet = false;
  // By locator instance name.
  std::map<std::string, ReferenceColumnType> referenceColumnTypes;
  std::string message;
  std::optional<core::DateTime> timestamp;

  // Loaded, error, pop-details and deleted-during-sync states all carry a model.
  bool isLoaded() const { return model.has_value() && kind != DDMStateKind::initial && kind != DDMStateKind::loading; }
  // With a new model and/or side-sheet flag, the reference column types kept. An error keeps its message and is
  // stamped now, so its copy is a new error; pop-details and deleted-during-sync states copy as plain loaded ones.
  // The initial and loading states have nothing to copy (std::logic_error).
  DynamicDatabaseManagerState copyWith(std::optional<DDMBlocModel> newModel = std::nullopt,
                                       std::optional<bool> sideSheet = std::nullopt) const;
  // An error compares its message and moment too, so a repeated failure is a new state.
  friend bool operator==(const DynamicDatabaseManagerState& a, const DynamicDatabaseManagerState& b);
};

// ---- events ----
struct DynamicDatabaseManagerEvent {
  virtual ~DynamicDatabaseManagerEvent() = default;
};
struct DDMInit : DynamicDatabaseManagerEvent {
  bool createTable = false;
};
struct ActivateAutomaticUIUpdates : DynamicDatabaseManagerEvent {};
struct CreateTable : DynamicDatabaseManagerEvent {};
struct DeleteTable : DynamicDatabaseManagerEvent {
  explicit DeleteTable(std::optional<Tsid> tableId = std::nullopt) : tableId(tableId) {}
  std::optional<Tsid> tableId;
};
struct SelectTable : DynamicDatabaseManagerEvent {
  explicit SelectTable(std::optional<Tsid> tableId = std::nullopt) : tableId(tableId) {}
  std::optional<Tsid> tableId;
};
struct RenameTable : DynamicDatabaseManagerEvent {
  explicit RenameTable(std::string name) : name(std::move(name)) {}
  std::string name;
};
struct AddColumn : DynamicDatabaseManagerEvent {};
struct UpdateColumn : DynamicDatabaseManagerEvent {
  std::optional<Tsid> columnId;
  std::optional<std::string> newName;
  // Absent: unchanged; present and empty: a single value per cell.
  std::optional<std::optional<std::int64_t>> multipleValues;
  std::optional<bool> isNullable;
  std::optional<bool> isUnique;
  std::optional<DynamicColumnType> columnType;
};
struct SelectEntity : DynamicDatabaseManagerEvent {
  SelectEntity(Tsid id, EntityType type) : id(id), type(type) {}
  Tsid id;
  EntityType type = EntityType::none;
};
struct DeleteColumn : DynamicDatabaseManagerEvent {
  explicit DeleteColumn(Tsid columnId) : columnId(columnId) {}
  Tsid columnId;
};
struct UpdateRelation : DynamicDatabaseManagerEvent {
  std::optional<Tsid> relationId;
  std::optional<std::string> name;
  std::optional<persistence::RelationType> relationType;
  std::optional<Tsid> sourceTableId;
  std::optional<Tsid> targetTableId;
  std::optional<bool> isNullable;
};
struct DeleteRelation : DynamicDatabaseManagerEvent {
  explicit DeleteRelation(DynamicRelationProperty relation) : relation(std::move(relation)) {}
  DynamicRelationProperty relation;
};
struct ChangeSideSheetVisibility : DynamicDatabaseManagerEvent {
  explicit ChangeSideSheetVisibility(bool visible) : visible(visible) {}
  bool visible = false;
};
struct UpdateFakeEntity : DynamicDatabaseManagerEvent {
  std::optional<std::string> name;
  std::optional<bool> isNullable;
  std::optional<bool> isUnique;
  std::optional<bool> multiValue;
  std::optional<std::int64_t> numberSelector;
  std::optional<EntityData> data;
};
struct UpdateEntityType : DynamicDatabaseManagerEvent {
  EntityData data;
  ReferenceColumnType referenceColumnType;
};
struct CreateMultiOptions : DynamicDatabaseManagerEvent {
  explicit CreateMultiOptions(DynamicMultipleOption option) : option(std::move(option)) {}
  DynamicMultipleOption option;
};
struct DeleteMultiOptions : DynamicDatabaseManagerEvent {
  explicit DeleteMultiOptions(Tsid optionId) : optionId(optionId) {}
  Tsid optionId;
};
struct LinkMultiOptionToColumn : DynamicDatabaseManagerEvent {
  explicit LinkMultiOptionToColumn(Tsid optionId) : optionId(optionId) {}
  Tsid optionId;
};
struct LinkColumnToReference : DynamicDatabaseManagerEvent {
  explicit LinkColumnToReference(ReferenceColumnType type) : referenceColumnType(std::move(type)) {}
  ReferenceColumnType referenceColumnType;
};

// The display name of a column type ("Reference" for both reference kinds); the hidden tsid type has none.
struct ColumnTypeLogic {
  static std::string typeName(DynamicColumnType type, const core::Locale& locale);
  // Whether the type has a settings panel (option and reference types).
  static bool hasSettings(DynamicColumnType type);
  // What the type picker offers, in the declared order: never the hidden key type, and the reference kind once
  // (for both reference types, since they share their name) when some reference column type is registered.
  static std::vector<DynamicColumnType> pickableTypes(bool referencesAvailable);
  // Where a column of the type is in the picker; none when it is not offered.
  static std::optional<std::size_t> pickerIndex(const std::vector<DynamicColumnType>& picker, DynamicColumnType type);
};

// How a relation looks from one of its tables: the inverse of determineRelationTypeFromProperties.
struct RelationFlags {
  static bool calculateIsUnique(Tsid tableId, const DynamicRelationProperty& relation);
  static bool calculateMultiValue(Tsid tableId, const DynamicRelationProperty& relation);
};

class DynamicDatabaseManagerBloc final
    : public platform::bloc::Bloc<DynamicDatabaseManagerEvent, DynamicDatabaseManagerState>,
      public std::enable_shared_from_this<DynamicDatabaseManagerBloc> {
 public:
  struct Dependencies {
    std::shared_ptr<DynamicTablesPrivateService> service;
    // New identifiers for columns built here.
    std::function<Future<Tsid>()> newId;
    // The reference column types registered in the application.
    std::function<std::vector<ReferenceColumnType>()> referenceColumnTypes;
    // The designer's texts for the configured locale.
    std::function<core::Locale()> locale;
    // The signed-in user, owner of the option sets made in the designer.
    std::function<std::optional<Tsid>()> currentUserId;
    // The modules whose artifacts read user tables (the documents), asked before a table is deleted.
    std::function<std::vector<std::shared_ptr<core::DynamicTableReaders>>()> tableReaders;
  };

  explicit DynamicDatabaseManagerBloc(Dependencies dependencies);
  // Stops the feature's listeners first.
  Future<void> close() override;

  const std::shared_ptr<const DynamicDatabaseManagerLocalizations>& texts() const;
  // A new identifier for what the designer's dialogs make (option sets, options).
  Future<Tsid> issueId() const;
  // Tsid 0 when none is known.
  Tsid currentUserId() const;
  // What reads the table, from every module that answers; a module that fails is left out (and logged).
  Future<core::DynamicTableReaders::Readers> readersOfTable(Tsid tableId) const;

 private:
  using Emitter = platform::bloc::Emitter<DynamicDatabaseManagerState>;
  // A copy of the current loaded state with a new model (and side-sheet flag): a plain loaded state.
  DynamicDatabaseManagerState loadedWith(DDMBlocModel model) const;
  DynamicDatabaseManagerState errorWith(std::string message) const;
  // Whether a handler may go on; logs the state guard's warning otherwise.
  bool guard(const char* initialWarning = "Event added in Initial State",
             const char* loadingWarning = "Event added in Loading State") const;
  // An error state for any failure of a handler.
  void fail(Emitter& emit, std::exception_ptr error) const;
  ReferenceColumnType referenceTypeOf(const std::optional<DynamicReferencesMappingData>& row) const;
  Future<ReferenceColumnType> referenceTypeOfColumn(Tsid columnId) const;
  static std::optional<DynamicReferencesMappingData> mappingFor(Tsid columnId, const ReferenceColumnType& type);
  // Links the draft's pending option set or reference type to the new column.
  Future<DDMBlocModel> moveFakeObjects(DDMBlocModel model, Tsid columnId, Emitter* emit);

  Future<void> onInit(const DDMInit& e, Emitter& emit);
  Future<void> onActivate(Emitter& emit);
  Future<void> onCreateTable(Emitter& emit);
  Future<void> onDeleteTable(const DeleteTable& e, Emitter& emit);
  Future<void> onRenameTable(const RenameTable& e, Emitter& emit);
  Future<void> onAddColumn(Emitter& emit);
  Future<void> onUpdateColumn(const UpdateColumn& e, Emitter& emit);
  Future<void> onDeleteColumn(const DeleteColumn& e, Emitter& emit);
  Future<void> onUpdateRelation(const UpdateRelation& e, Emitter& emit);
  Future<void> onDeleteRelation(const DeleteRelation& e, Emitter& emit);
  Future<void> onUpdateFakeEntity(const UpdateFakeEntity& e, Emitter& emit);
  Future<void> onUpdateEntityType(const UpdateEntityType& e, Emitter& emit);
  Future<void> onCreateMultiOptions(const CreateMultiOptions& e, Emitter& emit);
  Future<void> onDeleteMultiOptions(const DeleteMultiOptions& e, Emitter& emit);
  Future<void> onLinkMultiOption(const LinkMultiOptionToColumn& e, Emitter& emit);
  Future<void> onLinkColumnToReference(const LinkColumnToReference& e, Emitter& emit);

  Dependencies deps_;
  platform::logging::Logger logger_{"DDMBloc"};
  mutable std::shared_ptr<const DynamicDatabaseManagerLocalizations> texts_;
  bool listening_ = false;
};

}  // namespace veltra::dynamic_database_manager
