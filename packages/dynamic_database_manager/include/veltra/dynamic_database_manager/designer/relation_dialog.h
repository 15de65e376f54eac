#pragma once
// The dialog that describes a relation between the open table and one other table as a sentence ("One Clubs,
// contains many Players, one Players can have one Clubs, known by ...") and hands back the relation for the row
// that asked for it. It stores nothing itself.

#include <veltra/platform/async/future.h>

#include "veltra/dynamic_database_manager/designer/ddm_bloc_model.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Button;
class Widget;
}  // namespace Gtk

namespace veltra::dynamic_database_manager {

enum class RelationOwnership { contains, belongs };
enum class RelationCardinality { one, many };

// What the sentence says. With "contains" the open table is the relation's source, with "belongs" its target.
struct RelationSentence {
  Tsid currentTableId;
  RelationOwnership ownership = RelationOwnership::contains;
  std::optional<Tsid> destinationTableId;
  // How many of the destination table one row of the open table has, and the other way round.
  RelationCardinality destinationType = RelationCardinality::one;
  RelationCardinality sourceType = RelationCardinality::one;
  // The relation's name on each side: the open table's comes from the row, the destination's from the dialog.
  std::string currentName;
  std::string destinationName;
  std::optional<Tsid> editedRelationId;
  // An edited relation keeps its nullability unless it becomes many-to-many; a new one may hold no link.
  bool isNullable = true;

  // The sentence of a stored relation, read from the open table.
  static RelationSentence of(Tsid currentTableId, const DynamicRelationProperty& relation);
  persistence::RelationType relationType() const;
  // Needs a destination table. A many-to-many relation is never nullable; the service gives the stored relation
  // its ids.
  DynamicRelationProperty toRelation() const;
};

// The tables the destination menu offers: the active tables in their stored order, the open one left out.
std::vector<DynamicTable> relationDestinations(const DDMBlocModel& model, Tsid currentTableId);

// Why the destination name cannot be used, or none: a name the destination table already gives a column or another
// relation (letter case counts) is taken. An empty name or no destination has nothing to check here.
bool destinationNameTaken(const DDMBlocModel& model, const RelationSentence& sentence);

// A relation row's button that reopens the dialog on the relation: the table at its other end, with the kind.
Gtk::Button* relationButton(const DDMBlocModel& model, const DynamicRelationProperty& relation,
                            std::function<void()> onClick);

// Shows the dialog over the window of `context`, for a new relation or the one given; the relation built, or none
// when the dialog was left.
platform::async::Future<std::optional<DynamicRelationProperty>> showRelationDialog(
    Gtk::Widget& context, const DDMBlocModel& model, const std::string& localeName,
    std::optional<DynamicRelationProperty> editing = std::nullopt);

}  // namespace veltra::dynamic_database_manager
