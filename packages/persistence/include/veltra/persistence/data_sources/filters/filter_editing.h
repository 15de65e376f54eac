#pragma once
// The condition editor and the filters panel without their widgets.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/persistence/data_sources/filters/filter_inputs.h"

namespace veltra::persistence::data_sources {

// The result of a dynamic edit; whoever receives it knows the column.
struct ResolvedFilterConfiguration {
  ConditionalFilterExpressionOperator operator_ = ConditionalFilterExpressionOperator::equals;
  DynamicFilterResolverMetadata metadata;
  std::optional<DynamicFilterResolverMetadata> endMetadata;  // between only
  friend bool operator==(const ResolvedFilterConfiguration&, const ResolvedFilterConfiguration&) = default;
};

struct ResolvedFilterEntry {
  platform::tsid::Tsid columnId;
  ResolvedFilterConfiguration configuration;
};

enum class LiteralInputKind { text, number, options, date, dateTime, boolean };
// FilterUnsupportedError "Column type not supported ColumnType.exclusiveSelect" for the types without an input.
LiteralInputKind literalInputKind(ColumnType type);

class FilterEditorState {
 public:
  using Op = ConditionalFilterExpressionOperator;
  struct Params {
    ConditionalFilterExpressionPtr filter;
    FilterColumn column;
    bool allowDynamicValues = false;
    bool startInDynamicMode = false;
    std::optional<DynamicFilterResolverMetadata> initialMetadata;
    std::optional<DynamicFilterResolverMetadata> initialEndMetadata;
    std::optional<Op> initialOperator;
    // Handed to the resolver's editors.
    FormulaContexts formulaContexts;
    // The first resolver registered in the window, if any.
    std::shared_ptr<DynamicFilterResolver> resolver;
    std::function<void(ConditionalFilterExpressionPtr)> onConfirm;
    std::function<void()> onCancel;
    std::function<void(const ResolvedFilterConfiguration&)> onResolvedConfirm;
  };

  explicit FilterEditorState(Params params);
  ~FilterEditorState() { *alive_ = false; }
  FilterEditorState(const FilterEditorState&) = delete;
  FilterEditorState& operator=(const FilterEditorState&) = delete;

  const FilterColumn& column() const { return params_.column; }
  const ConditionalFilterExpressionPtr& current() const { return current_; }
  const std::optional<FilterRawValue>& rawValue() const { return raw_; }
  bool isDynamic() const { return dynamic_; }
  // The mode switch shows only with dynamic values allowed and a resolver.
  bool showsModeSwitch() const { return params_.allowDynamicValues && params_.resolver; }
  bool isLoading() const { return loading_; }
  Op selectedOperator() const { return selectedOperator_; }
  std::vector<Op> dynamicOperators() const { return availableConditionalOperators(params_.column.type); }
  bool showsOperatorChoice() const { return dynamicOperators().size() >= 2; }
  bool isDynamicBetween() const { return selectedOperator_ == Op::between; }
  const std::optional<DynamicFilterResolverMetadata>& seedStart() const { return seedStart_; }
  const std::optional<DynamicFilterResolverMetadata>& seedEnd() const { return seedEnd_; }
  const std::optional<DynamicFilterResolverMetadata>& currentStart() const { return currentStart_; }
  const std::optional<DynamicFilterResolverMetadata>& currentEnd() const { return currentEnd_; }
  const std::shared_ptr<DynamicFilterResolver>& resolver() const { return params_.resolver; }
  const FormulaContexts& formulaContexts() const { return params_.formulaContexts; }
  // The seeded text of a text condition.
  std::optional<std::string> initialText() const;

  // A condition (or none) from the literal input.
  void receive(ConditionalFilterExpressionPtr condition);
  // The text input's whole text: empty clears, anything else is a like condition.
  void textChanged(const std::string& text);
  void setDynamicMode(bool on);
  void selectOperator(Op op);
  void setStartMetadata(DynamicFilterResolverMetadata metadata);
  void setEndMetadata(DynamicFilterResolverMetadata metadata);
  void clean();
  bool canConfirm() const;
  bool canClean() const { return static_cast<bool>(current_); }
  std::string confirmLabel(const PersistenceModuleLocalizations& texts) const;
  void confirm();
  void cancel();
  // The owner rebuilt the editor with a condition object of its own.
  void setOwnerFilter(ConditionalFilterExpressionPtr filter);

  std::function<void()> onStateChanged;

 private:
  bool resolvedValue(const ConditionalFilterExpressionPtr& c) const;
  void decideMode();
  void fetchRawValue();
  void deriveSeeds();
  void changed() {
    if (onStateChanged) onStateChanged();
  }

  Params params_;
  ConditionalFilterExpressionPtr opened_;
  ConditionalFilterExpressionPtr current_;
  std::optional<FilterRawValue> raw_;
  bool dynamic_ = false;
  bool loading_ = false;
  Op selectedOperator_ = Op::equals;
  std::optional<DynamicFilterResolverMetadata> currentStart_, currentEnd_, seedStart_, seedEnd_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class FiltersPanelState {
 public:
  using List = std::vector<ConditionalFilterExpressionPtr>;
  struct Params {
    std::vector<FilterColumn> columns;
    std::shared_ptr<const List> filters;
    List nonEditableFilters;
    std::vector<ResolvedFilterEntry> resolvedFilters;
    bool allowDynamicValues = false;
    // Passed to every editor.
    FormulaContexts formulaContexts;
    std::optional<platform::tsid::Tsid> newFilterColumnId;
    std::function<void(const List&)> onFiltersChanged;
    std::function<void(platform::tsid::Tsid, const ResolvedFilterConfiguration&)> onResolvedFilterChanged;
    std::function<void(platform::tsid::Tsid)> onResolvedFilterRemoved;
  };
  enum class ChipKind { readOnly, editable, resolved, newCondition };
  struct Chip {
    ChipKind kind;
    FilterColumn column;
    ConditionalFilterExpressionPtr filter;     // readOnly and editable
    std::optional<ResolvedFilterEntry> entry;  // resolved
  };

  explicit FiltersPanelState(Params params);

  const List& working() const { return working_; }
  const std::optional<platform::tsid::Tsid>& pendingColumn() const { return pending_; }
  const Params& params() const { return params_; }
  // In the row's order: read-only, editable, resolved, the new condition.
  std::vector<Chip> chips() const;
  // The columns "Add filters" offers.
  std::vector<AddFilterItem> offeredItems() const;
  const FilterColumn* column(platform::tsid::Tsid id) const;

  // New parameters from the owner; a different list object replaces the working list.
  void update(Params params);
  // From the add menu: a column, or nothing when it was closed.
  void columnSelected(std::optional<platform::tsid::Tsid> id);
  void confirmNew(ConditionalFilterExpressionPtr condition);
  void confirmNewDynamic(const ResolvedFilterConfiguration& configuration);
  // The new-condition menu closed, by any path.
  void newMenuClosed();
  void confirmEdit(const ConditionalFilterExpressionPtr& old, ConditionalFilterExpressionPtr edited);
  void confirmDynamic(platform::tsid::Tsid columnId, const ResolvedFilterConfiguration& configuration);
  void remove(const ConditionalFilterExpressionPtr& condition);
  void removeResolved(platform::tsid::Tsid columnId);
  void clean();

  std::function<void()> onStateChanged;
  // Asks the view to open the new-condition menu after the next frame.
  std::function<void()> onOpenNewMenu;

 private:
  void setPending(std::optional<platform::tsid::Tsid> id, bool open);
  void reportList();
  void changed() {
    if (onStateChanged) onStateChanged();
  }
  Params params_;
  List working_;
  std::optional<platform::tsid::Tsid> pending_;
};

}  // namespace veltra::persistence::data_sources
