#include "veltra/dynamic_database_manager/designer/relation_dialog.h"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/stylecontext.h>

#include <veltra/core/shared/l10n/core_localizations.h>
#include <veltra/core/shared/theme/app_theme.h>

#include <cstdio>

#include "designer_dialog.h"
#include "veltra/platform/ui/wrap_box.h"
#include "veltra/dynamic_database_manager/designer/table_graph.h"
#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"
#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

namespace veltra::dynamic_database_manager {

using persistence::RelationType;
using platform::async::Completer;
using platform::async::Future;

namespace {

using C = RelationCardinality;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// The toolkit's combo keeps its button inside an inner box: the look goes to the button wherever it sits.
void styleInnerButton(GtkWidget* widget, GtkCssProvider* provider) {
  if (GTK_IS_TOGGLE_BUTTON(widget)) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer data) { styleInnerButton(child, static_cast<GtkCssProvider*>(data)); },
        provider);
  }
}

}  // namespace

RelationSentence RelationSentence::of(Tsid currentTableId, const DynamicRelationProperty& relation) {
  RelationSentence s;
  s.currentTableId = currentTableId;
  s.editedRelationId = relation.id;
  s.isNullable = relation.relationType == RelationType::manyToMany || relation.isNullable;
  const bool fromSource = relation.sourceTableId == currentTableId;
  s.ownership = fromSource ? RelationOwnership::contains : RelationOwnership::belongs;
  s.currentName = fromSource ? relation.sourceName : relation.targetName;
  s.destinationName = fromSource ? relation.targetName : relation.sourceName;
  s.destinationTableId = fromSource ? relation.targetTableId : relation.sourceTableId;
  switch (relation.relationType) {
    case RelationType::oneToOne: s.destinationType = C::one, s.sourceType = C::one; break;
    case RelationType::manyToMany: s.destinationType = C::many, s.sourceType = C::many; break;
    case RelationType::oneToMany:
      s.destinationType = fromSource ? C::many : C::one;
      s.sourceType = fromSource ? C::one : C::many;
      break;
    case RelationType::manyToOne:
      s.destinationType = fromSource ? C::one : C::many;
      s.sourceType = fromSource ? C::many : C::one;
      break;
  }
  return s;
}

RelationType RelationSentence::relationType() const {
  if (destinationType == sourceType) return destinationType == C::one ? RelationType::oneToOne : RelationType::manyToMany;
  const bool contains = ownership == RelationOwnership::contains;
  // Many of the destination for one of the open table: the open table is the "one" side.
  if (destinationType == C::many) return contains ? RelationType::oneToMany : RelationType::manyToOne;
  return contains ? RelationType::manyToOne : RelationType::oneToMany;
}

DynamicRelationProperty RelationSentence::toRelation() const {
  if (!destinationTableId) throw std::logic_error("A relation needs a destination table");
  persistence::DynamicRelation row;
  row.relationType = relationType();
  row.creationDate = core::currentDateTime();
  const bool contains = ownership == RelationOwnership::contains;
  const Tsid source = contains ? currentTableId : *destinationTableId;
  const Tsid target = contains ? *destinationTableId : currentTableId;
  return DynamicRelationProperty(row, contains ? currentName : destinationName, source,
                                 contains ? destinationName : currentName, target,
                                 row.relationType != RelationType::manyToMany && isNullable,
                                 persistence::ColumnStatus::active);
}

std::vector<DynamicTable> relationDestinations(const DDMBlocModel& model, Tsid currentTableId) {
  std::vector<DynamicTable> tables;
  for (const auto& [id, table] : model.tables())
    if (id != currentTableId) tables.push_back(table);
  return tables;
}

bool destinationNameTaken(const DDMBlocModel& model, const RelationSentence& sentence) {
  const auto name = trimmed(sentence.destinationName);
  if (name.empty() || !sentence.destinationTableId) return false;
  const Tsid table = *sentence.destinationTableId;
  if (auto columns = model.columns().find(table); columns != model.columns().end())
    for (const auto& [id, column] : columns->second)
      if (column.name == name) return true;
  if (auto relations = model.relations().find(table); relations != model.relations().end())
    for (const auto& [id, relation] : relations->second) {
      if (sentence.editedRelationId == id) continue;
      if (relation.sourceTableId == table && relation.sourceName == name) return true;
      if (relation.targetTableId == table && relation.targetName == name) return true;
    }
  return false;
}

namespace {

class RelationDialog final : public DesignerDialog {
 public:
  RelationDialog(Gtk::Widget& context, const DDMBlocModel& model, const std::string& localeName,
                 std::optional<DynamicRelationProperty> editing)
      : DesignerDialog(context, lookupDynamicDatabaseManagerLocalizations(core::Locale(localeName))->texts().relationKind,
                       "ddm_relation_dialog"),
        model_(model),
        t_(designerDialogTexts(localeName)),
        ddm_(lookupDynamicDatabaseManagerLocalizations(core::Locale(localeName))) {
    const Tsid current = *model.selectedTableId();
    if (editing) sentence_ = RelationSentence::of(current, *editing);
    else sentence_.currentTableId = current;
    destinations_ = relationDestinations(model, current);
    currentName_ = model.loadedTable() ? model.loadedTable()->name : std::string();
    build();
    const auto common = core::lookupCoreLocalizations(core::Locale(localeName));
    addActions(common->cancel(), "ddm_relation_cancel", editing ? t_.update : common->create(), "ddm_relation_confirm");
  }

  void open() {
    show_all();
    refresh();
  }

  Future<std::optional<DynamicRelationProperty>> answer() { return completer_.future(); }

 private:
  Gtk::ComboBoxText* menu(const std::string& key, std::vector<std::string> labels, int active) {
    auto* box = Gtk::manage(new Gtk::ComboBoxText());
    box->set_name(key);
    for (const auto& label : labels) box->append(label);
    if (active >= 0) box->set_active(active);
    box->set_valign(Gtk::ALIGN_CENTER);
    // A tonal button: the combo's own button takes the look (its label inherits the colour).
    const auto& scheme = core::mainTheme().colorScheme;
    auto tonal = Gtk::CssProvider::create();
    tonal->load_from_data("* { background-image: none; background-color: " + core::cssColor(scheme.secondaryContainer) +
                          "; color: " + core::cssColor(scheme.onSecondaryContainer) +
                          "; border: none; box-shadow: none; border-radius: 20px; padding: 4px 12px 4px 16px; }");
    styleInnerButton(GTK_WIDGET(box->gobj()), tonal->gobj());
    return box;
  }
  // A table's name in the sentence: title style, in the primary colour.
  Gtk::Label* tableName(const std::string& name) {
    auto* label = dialogLabel(name, "title-medium");
    label->set_name("ddm_relation_table_name");
    auto primary = Gtk::CssProvider::create();
    primary->load_from_data("* { color: " + core::cssColor(core::mainTheme().colorScheme.primary) + "; }");
    label->get_style_context()->add_provider(primary, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    return label;
  }

  void build() {
    auto* sentence = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
    sentence->set_name("ddm_relation_sentence");
    sentence->set_size_request(572, -1);
    sentence->get_style_context()->add_class("relation-sentence");
    tintWithPrimary(*sentence);
    // One sentence of words and menus that wraps as the dialog's width asks; its second half once a table is chosen.
    auto* line = Gtk::manage(new platform::ui::WrapBox(6, 10));
    line->set_name("ddm_relation_words");
    line->setNaturalWidthLimit(572 - 2 * 12);  // the body's width within its padding
    line->add(*dialogLabel(t_.sentenceStart));
    line->add(*tableName(currentName_ + ","));
    const std::vector<std::string> counts{t_.one, t_.many};
    ownership_ = menu("ddm_relation_ownership", {ddm_->texts().contains, t_.belongs},
                      sentence_.ownership == RelationOwnership::contains ? 0 : 1);
    article_ = dialogLabel(t_.belongsArticle);
    article_->set_no_show_all(true);
    destinationType_ = menu("ddm_relation_destination_type", counts, sentence_.destinationType == C::one ? 0 : 1);
    std::vector<std::string> tables;
    int chosen = -1;
    for (std::size_t i = 0; i < destinations_.size(); ++i) {
      tables.push_back(destinations_[i].name);
      if (sentence_.destinationTableId == destinations_[i].id) chosen = static_cast<int>(i);
    }
    // Until a table is chosen the menu reads "Select"; that entry goes once one is.
    selectShown_ = chosen < 0;
    if (selectShown_) tables.insert(tables.begin(), t_.select);
    destination_ = menu("relationTargetSelect", tables, selectShown_ ? 0 : chosen);
    line->add(*ownership_);
    line->add(*article_);
    line->add(*destinationType_);
    line->add(*destination_);
    auto later = [&](Gtk::Widget* w) {
      w->set_no_show_all(true);
      secondHalf_.push_back(w);
      line->add(*w);
    };
    later(dialogLabel(", " + std::string(t_.sentenceOne)));
    destinationName_ = tableName("");
    later(destinationName_);
    later(dialogLabel(t_.canHave));
    sourceType_ = menu("ddm_relation_source_type", counts, sentence_.sourceType == C::one ? 0 : 1);
    later(sourceType_);
    later(tableName(currentName_ + ","));
    later(dialogLabel(t_.knownBy));
    name_ = Gtk::manage(new Gtk::Entry());
    name_->set_name("ddm_relation_name");
    name_->set_placeholder_text(ddm_->texts().nameHeading);
    name_->set_text(sentence_.destinationName);
    name_->set_size_request(240, -1);
    name_->set_valign(Gtk::ALIGN_CENTER);
    later(name_);
    problem_ = dialogLabel("", "body-small");
    problem_->set_name("ddm_relation_problem");
    problem_->get_style_context()->add_class("error");
    problem_->set_no_show_all(true);

    sentence->pack_start(*line, false, false);
    sentence->pack_start(*problem_, false, false);
    body().pack_start(*sentence, false, false);

    ownership_->signal_changed().connect([this] {
      sentence_.ownership = ownership_->get_active_row_number() == 1 ? RelationOwnership::belongs : RelationOwnership::contains;
      refresh();
    });
    destinationType_->signal_changed().connect([this] {
      sentence_.destinationType = destinationType_->get_active_row_number() == 1 ? C::many : C::one;
      refresh();
    });
    sourceType_->signal_changed().connect([this] {
      sentence_.sourceType = sourceType_->get_active_row_number() == 1 ? C::many : C::one;
      refresh();
    });
    destination_->signal_changed().connect([this] {
      if (dropping_) return;
      const int row = destination_->get_active_row_number() - (selectShown_ ? 1 : 0);
      if (row < 0 || row >= static_cast<int>(destinations_.size())) return;
      sentence_.destinationTableId = destinations_[static_cast<std::size_t>(row)].id;
      if (selectShown_) {
        dropping_ = true;
        selectShown_ = false;
        destination_->remove_text(0);
        destination_->set_active(row);
        dropping_ = false;
      }
      refresh();
    });
    name_->signal_changed().connect([this] {
      sentence_.destinationName = trimmed(name_->get_text());
      edited_ = true;
      refresh();
    });
    confirmOnActivate(*name_);
  }

  void refresh() {
    article_->set_visible(sentence_.ownership == RelationOwnership::belongs);
    const bool chosen = sentence_.destinationTableId.has_value();
    for (auto* w : secondHalf_) {
      if (chosen) {
        w->set_no_show_all(false);
        w->show_all();
      } else {
        w->hide();
      }
    }
    if (chosen)
      for (const auto& table : destinations_)
        if (table.id == *sentence_.destinationTableId) destinationName_->set_text(table.name);
    std::string problem;
    if (chosen && sentence_.destinationName.empty() && edited_) problem = t_.nameTooShort;
    else if (destinationNameTaken(model_, sentence_)) problem = t_.nameAlreadyExists;
    problem_->set_text(problem);
    problem_->set_visible(!problem.empty());
    if (auto* confirm = confirmButton())
      confirm->set_sensitive(chosen && !sentence_.destinationName.empty() && !destinationNameTaken(model_, sentence_));
  }

  void confirmed() override {
    completer_.complete(std::optional<DynamicRelationProperty>(sentence_.toRelation()));
    finish();
  }
  void left() override {
    completer_.complete(std::nullopt);
    finish();
  }

  DDMBlocModel model_;
  const DesignerDialogTexts& t_;
  std::shared_ptr<const DynamicDatabaseManagerLocalizations> ddm_;
  RelationSentence sentence_;
  std::vector<DynamicTable> destinations_;
  std::string currentName_;
  bool edited_ = false;
  Gtk::ComboBoxText* ownership_ = nullptr;
  Gtk::Label* article_ = nullptr;
  Gtk::ComboBoxText* destinationType_ = nullptr;
  Gtk::ComboBoxText* destination_ = nullptr;
  bool selectShown_ = false;
  bool dropping_ = false;
  std::vector<Gtk::Widget*> secondHalf_;
  Gtk::Label* destinationName_ = nullptr;
  Gtk::ComboBoxText* sourceType_ = nullptr;
  Gtk::Entry* name_ = nullptr;
  Gtk::Label* problem_ = nullptr;
  Completer<std::optional<DynamicRelationProperty>> completer_;
};

}  // namespace

Gtk::Button* relationButton(const DDMBlocModel& model, const DynamicRelationProperty& relation,
                            std::function<void()> onClick) {
  const auto table = model.selectedTableId();
  const Tsid other = table == relation.sourceTableId ? relation.targetTableId : relation.sourceTableId;
  auto found = model.allTables().find(other);
  std::string label = found == model.allTables().end() ? std::string("?") : found->second.name;
  label += " (" + relationLabel(relation.relationType) + ")";
  auto* b = Gtk::manage(new Gtk::Button(label));
  b->set_name("ddm_column_relation:" + relation.id.toDecimal());
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->get_style_context()->add_class("text-button");
  b->signal_clicked().connect(std::move(onClick));
  return b;
}

Future<std::optional<DynamicRelationProperty>> showRelationDialog(Gtk::Widget& context, const DDMBlocModel& model,
                                                                  const std::string& localeName,
                                                                  std::optional<DynamicRelationProperty> editing) {
  if (!model.selectedTableId()) return Future<std::optional<DynamicRelationProperty>>::value(std::nullopt);
  auto* dialog = new RelationDialog(context, model, localeName, std::move(editing));
  auto answer = dialog->answer();
  dialog->open();
  return answer;
}

}  // namespace veltra::dynamic_database_manager
