#include "veltra/persistence/data_sources/widgets/filters_panel/filters_panel_view.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include <gtkmm/cssprovider.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/liststore.h>

#include <cstdio>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/widgets/date_range_picker.h"
#include "veltra/core/shared/widgets/icons.h"

namespace veltra::persistence::data_sources {

namespace {

using platform::tsid::Tsid;
using Op = ConditionalFilterExpressionOperator;

Gtk::Button* iconButton(const char* icon) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_image_from_icon_name(icon, Gtk::ICON_SIZE_MENU);
  b->set_relief(Gtk::RELIEF_NONE);
  return b;
}

std::string chipMarkup(const std::string& name, const std::string& value) {
  return "<b>" + Glib::Markup::escape_text(name) + "</b>: " + Glib::Markup::escape_text(value);
}

constexpr std::uint32_t kClockIcon = 0xE8B5;

struct OperatorColumns : Gtk::TreeModel::ColumnRecord {
  Gtk::TreeModelColumn<Glib::ustring> name;
  OperatorColumns() { add(name); }
};
const OperatorColumns& operatorColumns() {
  static const OperatorColumns columns;
  return columns;
}

// The date fields' frames: the entry inside draws none; the field to fill next is outlined in the primary colour.
void styleDateFields(Gtk::Widget& editor) {
  const core::Color primary = core::mainTheme().colorScheme.primary;
  const core::Color outline = core::mainTheme().colorScheme.outline;
  char css[640];
  std::snprintf(css, sizeof css,
                ".filter-date-field { border: 1px solid #%06X; border-radius: 4px; padding: 0 0 0 12px; }"
                ".filter-date-field.filter-expected-field { border: 2px solid #%06X; padding: 0 0 0 11px; }"
                ".filter-date-field entry { border: none; box-shadow: none; background: none; padding-left: 0; }",
                static_cast<unsigned>(outline.value & 0xFFFFFF), static_cast<unsigned>(primary.value & 0xFFFFFF));
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (provider) return;
  provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  // Once for every editor: the classes are the editor's own.
  Gtk::StyleContext::add_provider_for_screen(editor.get_screen(), provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// ---- time choice ---------------------------------------------------------------------------------------------------

FilterTimeChoice::FilterTimeChoice(std::vector<std::string> labels, int minutes) : labels_(std::move(labels)) {
  set_size_request(kWidth, -1);
  auto* inside = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  inside->pack_start(*Gtk::manage(new core::IconLabel(kClockIcon, 18)), false, false);
  text_.set_xalign(0);
  inside->pack_start(text_, true, true);
  auto* arrow = Gtk::manage(new Gtk::Image());
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_MENU);
  inside->pack_end(*arrow, false, false);
  add(*inside);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_size_request(kWidth, kListHeight);
  for (const auto& label : labels_) {
    auto* row = Gtk::manage(new Gtk::Label(label));
    row->set_xalign(0);
    row->set_margin_start(12);
    row->set_margin_top(6);
    row->set_margin_bottom(6);
    rows_.append(*row);
  }
  rows_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    if (row) choose(row->get_index());
  });
  scroll_.add(rows_);
  scroll_.show_all();
  popover_.add(scroll_);
  popover_.set_relative_to(*this);
  popover_.set_position(Gtk::POS_BOTTOM);
  signal_clicked().connect([this] {
    popover_.popup();
    // The chosen time in view.
    if (auto* row = rows_.get_row_at_index(minutes_ / 10)) {
      rows_.select_row(*row);
      auto adjustment = scroll_.get_vadjustment();
      Gtk::Allocation a = row->get_allocation();
      adjustment->set_value(std::max(0, a.get_y() - kListHeight / 2));
    }
  });
  setMinutes(minutes);
}

void FilterTimeChoice::setMinutes(int minutes) {
  minutes_ = minutes;
  const auto index = static_cast<std::size_t>(std::max(0, minutes / 10));
  text_.set_text(index < labels_.size() ? labels_[index] : std::string());
}

std::string FilterTimeChoice::shownText() const { return text_.get_text(); }

void FilterTimeChoice::choose(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= labels_.size()) return;
  setMinutes(index * 10);
  popover_.popdown();
  if (onChosen) onChosen(minutes_);
}

// ---- editor --------------------------------------------------------------------------------------------------------

FilterEditorView::FilterEditorView(FilterEditorState::Params params,
                                   std::shared_ptr<const PersistenceModuleLocalizations> texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), texts_(std::move(texts)) {
  set_border_width(12);
  state_ = std::make_unique<FilterEditorState>(std::move(params));
  title_.set_markup("<b>" + Glib::Markup::escape_text(state_->column().name) + "</b>");
  title_.set_hexpand(true);
  title_.set_halign(Gtk::ALIGN_START);
  header_.pack_start(title_, true, true);
  close_.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.signal_clicked().connect([this] { state_->cancel(); });
  header_.pack_end(close_, false, false);
  if (state_->showsModeSwitch()) {
    modeName_ = Gtk::manage(new Gtk::Label(state_->resolver()->localizedName(core::Locale(texts_->localeName()))));
    modeSwitch_ = Gtk::manage(new Gtk::Switch());
    modeSwitch_->set_valign(Gtk::ALIGN_CENTER);
    modeSwitch_->set_active(state_->isDynamic());
    modeSwitch_->property_active().signal_changed().connect([this] {
      if (!syncing_) state_->setDynamicMode(modeSwitch_->get_active());
    });
    header_.pack_start(*modeName_, false, false);
    header_.pack_start(*modeSwitch_, false, false);
  }
  pack_start(header_, false, false);
  pack_start(body_, true, true);
  clean_.set_label(texts_->clean());
  clean_.signal_clicked().connect([this] {
    state_->clean();
    if (input_) input_->setCondition(nullptr);
    if (text_) {
      syncing_ = true;
      text_->set_text("");
      syncing_ = false;
    }
  });
  confirm_.get_style_context()->add_class("suggested-action");
  confirm_.signal_clicked().connect([this] { state_->confirm(); });
  footer_.pack_end(confirm_, false, false);
  footer_.pack_end(clean_, false, false);
  pack_end(footer_, false, false);
  state_->onStateChanged = [this] { refresh(); };
  refresh();
  show_all();
}

FilterEditorView::~FilterEditorView() {
  *alive_ = false;
  state_->onStateChanged = nullptr;
}

void FilterEditorView::receive(ConditionalFilterExpressionPtr condition) {
  state_->receive(condition);
  if (input_) input_->setCondition(state_->current());
}

void FilterEditorView::refreshFooter() {
  clean_.set_sensitive(state_->canClean());
  confirm_.set_sensitive(state_->canConfirm());
  confirm_.set_label(state_->confirmLabel(*texts_));
}

void FilterEditorView::refresh() {
  const BodyKind kind = !state_->isDynamic() ? BodyKind::literal
                        : state_->isLoading() ? BodyKind::loading
                                              : BodyKind::dynamic;
  if (kind != shown_) {
    // Only the mode switch and the end of a look-up change the body: neither lives inside it.
    clearBody();
    shown_ = kind;
    if (kind == BodyKind::literal) {
      buildBody();
    } else if (kind == BodyKind::loading) {
      loading_ = Gtk::manage(new Gtk::Spinner());
      loading_->set_size_request(kDynamicWidth, 48);
      loading_->start();
      body_.pack_start(*loading_, false, false);
    } else {
      buildDynamic();
    }
    body_.show_all();
  }
  if (kind == BodyKind::dynamic) refreshDynamic();
  if (modeSwitch_ && modeSwitch_->get_active() != state_->isDynamic()) {
    syncing_ = true;
    modeSwitch_->set_active(state_->isDynamic());
    syncing_ = false;
  }
  refreshFooter();
}

void FilterEditorView::clearBody() {
  ++bodyGeneration_;
  for (auto* child : body_.get_children()) body_.remove(*child);
  input_.reset();
  text_ = nullptr;
  true_ = false_ = noChoice_ = nullptr;
  from_ = to_ = nullptr;
  fromField_ = toField_ = nullptr;
  fromPrefix_ = toPrefix_ = nullptr;
  startTime_ = endTime_ = nullptr;
  calendar_ = nullptr;
  operators_ = nullptr;
  value_ = max_ = nullptr;
  optionSearch_ = nullptr;
  selectAll_ = nullptr;
  optionList_ = nullptr;
  optionChecks_.clear();
  loading_ = nullptr;
  dynamicOperators_ = nullptr;
  dynamicStart_ = dynamicEnd_ = nullptr;
  minimumLabel_ = maximumLabel_ = nullptr;
}

void FilterEditorView::buildDynamic() {
  if (state_->showsOperatorChoice()) {
    dynamicOperators_ = Gtk::manage(new Gtk::ComboBoxText());
    dynamicOperators_->set_size_request(kDynamicWidth, -1);
    for (Op op : state_->dynamicOperators()) dynamicOperators_->append(operatorName(op), localizedName(op));
    dynamicOperators_->set_active_id(operatorName(state_->selectedOperator()));
    dynamicOperators_->signal_changed().connect([this] {
      if (syncing_ || !dynamicOperators_) return;
      auto id = dynamicOperators_->get_active_id();
      if (!id.empty()) state_->selectOperator(operatorFromString(id));
    });
    body_.pack_start(*dynamicOperators_, false, false);
  }
  // Both editors are made at once and the end one is only hidden outside "between", so a change of operator keeps
  // what the user wrote in either.
  auto label = [](const std::string& text) {
    auto* l = Gtk::manage(new Gtk::Label(text));
    l->set_halign(Gtk::ALIGN_START);
    l->set_no_show_all(true);
    return l;
  };
  auto frame = [this](const std::optional<DynamicFilterResolverMetadata>& seed, bool end) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    box->set_size_request(kDynamicWidth, -1);
    auto alive = alive_;
    const int generation = bodyGeneration_;
    auto* editor = state_->resolver()->editor(
        state_->formulaContexts(), seed, [this, alive, generation, end](DynamicFilterResolverMetadata metadata) {
          // An editor of a body already replaced reports nothing.
          if (!*alive || generation != bodyGeneration_) return;
          if (end) {
            state_->setEndMetadata(std::move(metadata));
          } else {
            state_->setStartMetadata(std::move(metadata));
          }
        });
    if (editor) {
      editor->show_all();
      box->pack_start(*editor, true, true);
    }
    return box;
  };
  minimumLabel_ = label(texts_->minimum());
  body_.pack_start(*minimumLabel_, false, false);
  dynamicStart_ = frame(state_->seedStart(), false);
  body_.pack_start(*dynamicStart_, true, true);
  maximumLabel_ = label(texts_->maximum());
  body_.pack_start(*maximumLabel_, false, false);
  dynamicEnd_ = frame(state_->seedEnd(), true);
  dynamicEnd_->set_name("dynamic-between-end");
  dynamicEnd_->set_no_show_all(true);
  body_.pack_start(*dynamicEnd_, true, true);
}

void FilterEditorView::refreshDynamic() {
  if (!dynamicStart_ || !dynamicEnd_) return;
  const bool between = state_->isDynamicBetween();
  if (dynamicOperators_) {
    syncing_ = true;
    dynamicOperators_->set_active_id(operatorName(state_->selectedOperator()));
    syncing_ = false;
  }
  dynamicStart_->set_name(between ? "dynamic-between-start" : "dynamic-start");
  minimumLabel_->set_visible(between);
  maximumLabel_->set_visible(between);
  dynamicEnd_->set_visible(between);
}

void FilterEditorView::buildBody() {
  switch (literalInputKind(state_->column().type)) {
    case LiteralInputKind::text:
      buildText();
      break;
    case LiteralInputKind::boolean:
      buildBoolean();
      break;
    case LiteralInputKind::date:
      buildDates(false);
      break;
    case LiteralInputKind::dateTime:
      buildDates(true);
      break;
    case LiteralInputKind::number:
      buildNumber();
      break;
    case LiteralInputKind::options:
      buildOptions();
      break;
  }
}

void FilterEditorView::buildText() {
  text_ = Gtk::manage(new Gtk::Entry());
  text_->set_size_request(kFieldWidth, -1);
  body_.pack_start(*text_, false, false);
  text_->signal_changed().connect([this] {
    if (!syncing_) state_->textChanged(text_->get_text());
  });
  // The seeded text arrives with the raw value; it is then reported like a typed change.
  auto alive = alive_;
  auto seed = [this, alive] {
    if (!*alive || !text_) return;
    if (auto initial = state_->initialText(); initial && text_->get_text().empty()) {
      text_->set_text(*initial);
    }
  };
  Glib::signal_idle().connect_once(seed);
  if (!state_->current()) text_->grab_focus();
}

void FilterEditorView::buildBoolean() {
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  // Two radio options that the one chosen unselects again: a third, never shown, holds the group's "none".
  noChoice_ = Gtk::manage(new Gtk::RadioButton());
  auto group = noChoice_->get_group();
  true_ = Gtk::manage(new Gtk::RadioButton(group, texts_->trueText()));
  false_ = Gtk::manage(new Gtk::RadioButton(group, texts_->falseText()));
  noChoice_->set_no_show_all(true);
  row->pack_start(*true_, false, false);
  row->pack_start(*false_, false, false);
  row->pack_start(*noChoice_, false, false);
  body_.pack_start(*row, false, false);
  auto state = std::make_unique<BooleanFilterState>(state_->column().id, state_->current(),
                                                    [this](ConditionalFilterExpressionPtr c) { receive(c); });
  auto* s = state.get();
  auto show = [this, s] {
    syncing_ = true;
    if (s->chosen() == true) true_->set_active(true);
    else if (s->chosen() == false) false_->set_active(true);
    else noChoice_->set_active(true);
    syncing_ = false;
  };
  s->onStateChanged = show;
  // A click, also on the option already chosen (which then unselects it).
  true_->signal_clicked().connect([this, s] {
    if (!syncing_) s->choose(true);
  });
  false_->signal_clicked().connect([this, s] {
    if (!syncing_) s->choose(false);
  });
  show();
  input_ = std::move(state);
}

void FilterEditorView::buildDates(bool withTime) {
  auto* fields = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  styleDateFields(*this);
  // A field, hinted "From: dd/mm/yyyy"; once it holds text it shows "From: " in front of it.
  auto dateField = [](const std::string& name, Gtk::Entry*& entry, Gtk::Label*& prefix) {
    auto* field = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    field->get_style_context()->add_class("filter-date-field");
    field->set_size_request(200, 56);
    prefix = Gtk::manage(new Gtk::Label(name + ": "));
    prefix->set_no_show_all(true);
    entry = Gtk::manage(new Gtk::Entry());
    entry->set_placeholder_text(name + ": dd/mm/yyyy");
    entry->set_width_chars(10);
    entry->set_has_frame(false);
    field->pack_start(*prefix, false, false);
    field->pack_start(*entry, true, true);
    auto* shown = prefix;
    auto* typed = entry;
    entry->signal_changed().connect([shown, typed] { shown->set_visible(!typed->get_text().empty()); });
    return field;
  };
  fromField_ = dateField(texts_->from(), from_, fromPrefix_);
  toField_ = dateField(texts_->to(), to_, toPrefix_);
  fields->pack_start(*fromField_, false, false);
  DateFilterState* s = nullptr;
  DateTimeFilterState* timed = nullptr;
  auto report = [this](ConditionalFilterExpressionPtr c) { receive(c); };
  if (withTime) {
    auto state = std::make_unique<DateTimeFilterState>(state_->column().id, state_->current(), report);
    timed = state.get();
    s = state.get();
    input_ = std::move(state);
    startTime_ = Gtk::manage(new FilterTimeChoice(DateTimeFilterState::timeEntries(),
                                                  DateTimeFilterState::kDefaultStartMinutes));
    endTime_ = Gtk::manage(new FilterTimeChoice(DateTimeFilterState::timeEntries(),
                                                DateTimeFilterState::kDefaultEndMinutes));
    fields->pack_start(*startTime_, false, false);
    fields->pack_start(*toField_, false, false);
    fields->pack_start(*endTime_, false, false);
    startTime_->onChosen = [this, timed](int minutes) {
      if (!syncing_) timed->chooseStartTime(minutes);
    };
    endTime_->onChosen = [this, timed](int minutes) {
      if (!syncing_) timed->chooseEndTime(minutes);
    };
  } else {
    auto state = std::make_unique<DateFilterState>(state_->column().id, state_->current(), report);
    s = state.get();
    input_ = std::move(state);
    fields->pack_start(*toField_, false, false);
  }
  body_.pack_start(*fields, false, false);

  core::CalendarRangeDatePickerOptions options;
  options.firstDate = core::localMidnight(kFirstFilterDate);
  options.lastDate = core::localMidnight(kLastFilterDate);
  options.currentDate = core::currentDateTime();
  options.locale = texts_->localeName() == "pt" ? "pt_PT" : "en_GB";
  options.onChanged = [s](const core::DateRange& range) {
    auto days = core::toDayRange(range);
    s->pick(days.start, days.end);
  };
  calendar_ = Gtk::manage(new core::CalendarRangeDatePicker(options));
  body_.pack_start(*calendar_, false, false);

  from_->signal_changed().connect([this, s] {
    if (!syncing_) s->typeFrom(from_->get_text());
  });
  to_->signal_changed().connect([this, s] {
    if (!syncing_) s->typeTo(to_->get_text());
  });
  s->onStateChanged = [this, s, timed] {
    syncing_ = true;
    if (from_->get_text() != s->fromText() && (s->fromText().empty() || parseFilterDate(s->fromText()))) {
      from_->set_text(s->fromText());
    }
    if (to_->get_text() != s->toText() && (s->toText().empty() || parseFilterDate(s->toText()))) {
      to_->set_text(s->toText());
    }
    auto mark = [](Gtk::Widget* e, bool on) {
      if (on) {
        e->get_style_context()->add_class("filter-expected-field");
      } else {
        e->get_style_context()->remove_class("filter-expected-field");
      }
    };
    mark(fromField_, s->expectedField() == DateField::from);
    mark(toField_, s->expectedField() == DateField::to);
    if (timed) {
      startTime_->setMinutes(timed->startMinutes());
      endTime_->setMinutes(timed->endMinutes());
    }
    syncing_ = false;
  };
  // The field to fill first is outlined from the start.
  s->onStateChanged();
}

void FilterEditorView::buildNumber() {
  auto state = std::make_unique<NumberFilterState>(state_->column().id, state_->column().type, state_->current(),
                                                   [this](ConditionalFilterExpressionPtr c) { receive(c); });
  auto* s = state.get();
  input_ = std::move(state);
  // The user may type in it: a name typed whole (in any case) picks its operator, an emptied field none.
  operators_ = Gtk::manage(new Gtk::ComboBoxText(true));
  operators_->set_size_request(kFieldWidth, -1);
  operators_->append("", "");
  auto names = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
  auto completion = Gtk::EntryCompletion::create();
  auto completions = Gtk::ListStore::create(operatorColumns());
  for (Op op : s->operators()) {
    operators_->append(operatorName(op), localizedName(op));
    names->emplace_back(core::unicodeLower(localizedName(op)), operatorName(op));
    (*completions->append())[operatorColumns().name] = localizedName(op);
  }
  completion->set_model(completions);
  completion->set_text_column(operatorColumns().name);
  completion->set_minimum_key_length(1);
  // Completed in the field as it is typed, without a window of its own over the editor's pop-up.
  completion->set_inline_completion(true);
  completion->set_popup_completion(false);
  if (auto* typed = operators_->get_entry()) typed->set_completion(completion);
  body_.pack_start(*operators_, false, false);
  value_ = Gtk::manage(new Gtk::Entry());
  max_ = Gtk::manage(new Gtk::Entry());
  value_->set_size_request(kFieldWidth, -1);
  max_->set_size_request(kFieldWidth, -1);
  max_->set_placeholder_text(texts_->maximum());
  body_.pack_start(*value_, false, false);
  body_.pack_start(*max_, false, false);
  auto show = [this, s] {
    syncing_ = true;
    operators_->set_active_id(s->op() ? operatorName(*s->op()) : "");
    value_->set_placeholder_text(s->valueHint(*texts_));
    if (value_->get_text() != s->valueText()) value_->set_text(s->valueText());
    if (max_->get_text() != s->maxText()) max_->set_text(s->maxText());
    max_->set_visible(s->op() == Op::between);
    syncing_ = false;
  };
  s->onStateChanged = show;
  operators_->signal_changed().connect([this, s, names] {
    if (syncing_) return;
    auto id = operators_->get_active_id();
    if (operators_->get_active_row_number() < 0) {
      // Typed: a whole name picks its entry (which comes back here), anything else waits for more.
      const std::string typed = core::unicodeLower(operators_->get_entry_text().raw());
      if (!typed.empty()) {
        for (const auto& [name, operatorId] : *names) {
          if (name == typed) {
            operators_->set_active_id(operatorId);
            return;
          }
        }
        return;
      }
    }
    s->chooseOperator(id.empty() ? std::nullopt : std::optional<Op>(operatorFromString(id)));
  });
  value_->signal_changed().connect([this, s] {
    if (syncing_) return;
    std::string typed = value_->get_text();
    std::string kept = s->editValue(typed);
    if (kept != typed) {
      syncing_ = true;
      value_->set_text(kept);
      syncing_ = false;
    }
  });
  max_->signal_changed().connect([this, s] {
    if (syncing_) return;
    std::string typed = max_->get_text();
    std::string kept = s->editMax(typed);
    if (kept != typed) {
      syncing_ = true;
      max_->set_text(kept);
      syncing_ = false;
    }
  });
  show();
  max_->set_no_show_all(true);
}

void FilterEditorView::buildOptions() {
  auto state = std::make_unique<OptionsListFilterState>(state_->column().id, state_->column().options,
                                                        state_->current(),
                                                        [this](ConditionalFilterExpressionPtr c) { receive(c); });
  auto* s = state.get();
  input_ = std::move(state);
  optionSearch_ = Gtk::manage(new Gtk::Entry());
  optionSearch_->set_placeholder_text(texts_->search());
  optionSearch_->set_icon_from_icon_name("edit-find-symbolic");
  optionSearch_->set_size_request(kFieldWidth, 56);
  body_.pack_start(*optionSearch_, false, false);
  selectAll_ = Gtk::manage(new Gtk::CheckButton(texts_->selectAll()));
  body_.pack_start(*selectAll_, false, false);
  body_.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_max_content_height(280);
  scroll->set_propagate_natural_height(true);
  optionList_ = Gtk::manage(new Gtk::ListBox());
  optionList_->set_selection_mode(Gtk::SELECTION_NONE);
  scroll->add(*optionList_);
  body_.pack_start(*scroll, true, true);
  optionSearch_->signal_changed().connect([this, s] { s->setSearch(optionSearch_->get_text()); });
  selectAll_->signal_toggled().connect([this, s] {
    if (!syncing_) s->toggleAll();
  });
  auto alive = alive_;
  s->onStateChanged = [this, alive] {
    Glib::signal_idle().connect_once([this, alive] {
      if (*alive && optionList_) refreshOptions();
    });
  };
  refreshOptions();
}

void FilterEditorView::refreshOptions() {
  auto* s = static_cast<OptionsListFilterState*>(input_.get());
  syncing_ = true;
  auto all = s->allState();
  selectAll_->set_inconsistent(all == OptionsListFilterState::AllState::some);
  selectAll_->set_active(all == OptionsListFilterState::AllState::all);
  for (auto* child : optionList_->get_children()) optionList_->remove(*child);
  optionChecks_.clear();
  for (const auto& entry : s->visibleOptions()) {
    auto* check = Gtk::manage(new Gtk::CheckButton(entry.value));
    check->set_size_request(-1, 56);
    check->set_active(s->isSelected(entry));
    check->signal_toggled().connect([this, s, entry] {
      if (!syncing_) s->toggle(entry);
    });
    optionList_->append(*check);
    optionChecks_.push_back(check);
  }
  optionList_->show_all();
  syncing_ = false;
}

// ---- panel ---------------------------------------------------------------------------------------------------------

FiltersPanelView::FiltersPanelView(FiltersPanelState::Params params,
                                   std::shared_ptr<const PersistenceModuleLocalizations> texts,
                                   std::shared_ptr<DynamicFilterResolver> resolver)
    : state_(std::move(params)), texts_(std::move(texts)), resolver_(std::move(resolver)) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_max_content_height(kMaxHeight);
  set_propagate_natural_height(true);
  flow_.set_selection_mode(Gtk::SELECTION_NONE);
  flow_.set_column_spacing(8);
  flow_.set_row_spacing(8);
  flow_.set_max_children_per_line(30);
  flow_.set_homogeneous(false);
  // Chips keep their own size: the panel's spare room stays empty rather than stretching them.
  flow_.set_valign(Gtk::ALIGN_START);
  add(flow_);

  auto* addBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  addBox->pack_start(*Gtk::manage(new Gtk::Image("list-add-symbolic", Gtk::ICON_SIZE_MENU)), false, false);
  addBox->pack_start(*Gtk::manage(new Gtk::Label(texts_->addFilters())), false, false);
  add_.add(*addBox);
  add_.set_size_request(-1, kChipHeight);
  add_.set_name("dm_filters_add");
  add_.signal_clicked().connect([this] {
    addSearch_.set_text("");
    refreshAddList();
    addMenu_.popup();
  });
  clean_.set_label(texts_->clean());
  clean_.set_relief(Gtk::RELIEF_NONE);
  clean_.set_size_request(-1, kChipHeight);
  clean_.signal_clicked().connect([this] { state_.clean(); });

  // The add menu: title, close button, search and the offered columns.
  addMenu_.set_relative_to(add_);
  addMenu_.set_size_request(300, 290);
  auto* menuBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  menuBox->set_border_width(12);
  auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* title = Gtk::manage(new Gtk::Label());
  title->set_markup("<b>" + Glib::Markup::escape_text(texts_->selectFilter()) + "</b>");
  title->set_halign(Gtk::ALIGN_START);
  head->pack_start(*title, true, true);
  auto* closeAdd = iconButton("window-close-symbolic");
  closeAdd->signal_clicked().connect([this] {
    addMenu_.popdown();
    state_.columnSelected(std::nullopt);
  });
  head->pack_end(*closeAdd, false, false);
  menuBox->pack_start(*head, false, false);
  addSearch_.set_placeholder_text(texts_->searchFilters());
  addSearch_.set_icon_from_icon_name("edit-find-symbolic");
  addSearch_.set_name("dm_filters_select_popup");
  addSearch_.signal_changed().connect([this] { refreshAddList(); });
  menuBox->pack_start(addSearch_, false, false);
  auto* listScroll = Gtk::manage(new Gtk::ScrolledWindow());
  listScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  listScroll->set_size_request(-1, 168);
  addList_.set_selection_mode(Gtk::SELECTION_NONE);
  addList_.set_activate_on_single_click(true);
  addList_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    std::string name = row->get_name();
    Tsid id = Tsid::fromDecimal(name.substr(std::string("dm_filters_column:").size()));
    addMenu_.popdown();
    state_.columnSelected(id);
  });
  listScroll->add(addList_);
  menuBox->pack_start(*listScroll, true, true);
  menuBox->show_all();
  addMenu_.add(*menuBox);

  state_.onStateChanged = [this] { scheduleRebuild(); };
  state_.onOpenNewMenu = [this] {
    openNewAfterRebuild_ = true;
    scheduleRebuild();
  };
  if (state_.pendingColumn()) openNewAfterRebuild_ = true;
  rebuild();
  show_all();
}

FiltersPanelView::~FiltersPanelView() {
  *alive_ = false;
  state_.onStateChanged = nullptr;
  state_.onOpenNewMenu = nullptr;
  if (menu_) menu_->hide();
}

void FiltersPanelView::update(FiltersPanelState::Params params) { state_.update(std::move(params)); }

std::vector<Gtk::ListBoxRow*> FiltersPanelView::addRows() {
  std::vector<Gtk::ListBoxRow*> out;
  for (auto* child : addList_.get_children()) out.push_back(static_cast<Gtk::ListBoxRow*>(child));
  return out;
}

std::vector<std::string> FiltersPanelView::chipTexts() const {
  std::vector<std::string> out;
  for (auto* l : chipLabels_) out.push_back(l->get_text());
  return out;
}

void FiltersPanelView::refreshAddList() {
  for (auto* child : addList_.get_children()) addList_.remove(*child);
  for (const auto& item : searchAddFilterItems(state_.offeredItems(), addSearch_.get_text())) {
    auto* row = Gtk::manage(new Gtk::ListBoxRow());
    row->set_name("dm_filters_column:" + item.id.toDecimal());
    auto* label = Gtk::manage(new Gtk::Label(item.name));
    label->set_halign(Gtk::ALIGN_START);
    label->set_margin_top(6);
    label->set_margin_bottom(6);
    row->add(*label);
    addList_.append(*row);
  }
  addList_.show_all();
}

void FiltersPanelView::scheduleRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  auto alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    if (!*alive) return;
    rebuildQueued_ = false;
    rebuild();
  });
}

FilterEditorState::Params FiltersPanelView::editorParams(const FilterColumn& column,
                                                        ConditionalFilterExpressionPtr filter) {
  FilterEditorState::Params p;
  p.column = column;
  p.filter = std::move(filter);
  p.allowDynamicValues = state_.params().allowDynamicValues;
  p.resolver = resolver_;
  p.formulaContexts = state_.params().formulaContexts;
  p.onCancel = [this] { closeMenu(); };
  return p;
}

void FiltersPanelView::closeMenu() {
  if (menu_) menu_->popdown();
}

void FiltersPanelView::rebuild() {
  // The chips are made anew once no menu is open on one of them.
  if (menu_ && menu_->is_visible()) {
    rebuildAfterMenu_ = true;
    return;
  }
  editor_.reset();
  menu_.reset();
  *chipsAlive_ = false;
  chipsAlive_ = std::make_shared<bool>(true);
  if (add_.get_parent()) add_.get_parent()->remove(add_);
  if (clean_.get_parent()) clean_.get_parent()->remove(clean_);
  for (auto* child : flow_.get_children()) flow_.remove(*child);
  chipButtons_.clear();
  chipLabels_.clear();
  chipRemoves_.clear();
  newChip_ = nullptr;

  for (const auto& chip : state_.chips()) {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_size_request(-1, kChipHeight);
    auto* inner = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    if (chip.kind == FiltersPanelState::ChipKind::resolved) {
      inner->pack_start(*Gtk::manage(new Gtk::Label("ƒ")), false, false);
    }
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_markup(chip.kind == FiltersPanelState::ChipKind::newCondition ? std::string(Glib::Markup::escape_text(chip.column.name))
                                                                             : chipMarkup(chip.column.name, ""));
    inner->pack_start(*label, false, false);
    bool editable = chip.kind != FiltersPanelState::ChipKind::readOnly;
    if (editable && chip.kind != FiltersPanelState::ChipKind::newCondition) {
      inner->pack_start(*Gtk::manage(new Gtk::Image("pan-down-symbolic", Gtk::ICON_SIZE_MENU)), false, false);
    }
    button->add(*inner);
    button->set_sensitive(editable);
    box->pack_start(*button, false, false);
    Gtk::Button* remove = nullptr;
    if (editable && chip.kind != FiltersPanelState::ChipKind::newCondition) {
      remove = iconButton("window-close-symbolic");
      box->pack_start(*remove, false, false);
    }
    box->set_halign(Gtk::ALIGN_START);
    box->set_valign(Gtk::ALIGN_CENTER);
    flow_.insert(*box, -1);
    chipButtons_.push_back(button);
    chipLabels_.push_back(label);
    chipRemoves_.push_back(remove);

    if (chip.filter) {
      // The value part arrives with the raw value; a value that cannot be resolved leaves it as it was.
      auto alive = chipsAlive_;
      auto name = chip.column.name;
      auto type = chip.column.type;
      auto op = chip.filter->operator_();
      auto texts = texts_;
      chip.filter->value()->rawValue().onComplete(
          [alive, label, name, type, op, texts](const platform::async::Future<FilterRawValue>& f) {
            if (f.hasError()) {
              f.ignore();
              return;
            }
            if (!*alive) return;
            label->set_markup(chipMarkup(name, chipValueText(type, op, f.result(), *texts)));
          });
    }
    if (chip.kind == FiltersPanelState::ChipKind::editable) {
      auto filter = chip.filter;
      button->signal_clicked().connect([this, button, chip] { openChipMenu(*button, chip); });
      remove->signal_clicked().connect([this, filter] { state_.remove(filter); });
    } else if (chip.kind == FiltersPanelState::ChipKind::resolved) {
      auto id = chip.column.id;
      button->signal_clicked().connect([this, button, chip] { openChipMenu(*button, chip); });
      remove->signal_clicked().connect([this, id] { state_.removeResolved(id); });
    } else if (chip.kind == FiltersPanelState::ChipKind::newCondition) {
      newChip_ = button;
    }
  }
  for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(&add_), static_cast<Gtk::Widget*>(&clean_)}) {
    w->set_halign(Gtk::ALIGN_START);
    w->set_valign(Gtk::ALIGN_CENTER);
    flow_.insert(*w, -1);
  }
  flow_.show_all();
  if (openNewAfterRebuild_ && newChip_) {
    openNewAfterRebuild_ = false;
    auto alive = alive_;
    // After the next frame, once the chip has its place.
    Glib::signal_idle().connect_once([this, alive] {
      if (*alive) openNewConditionMenu();
    });
  }
}

void FiltersPanelView::openNewConditionMenu() {
  if (!newChip_ || !state_.pendingColumn()) return;
  const FilterColumn* column = state_.column(*state_.pendingColumn());
  if (!column) return;
  auto params = editorParams(*column, nullptr);
  params.onConfirm = [this](ConditionalFilterExpressionPtr c) {
    state_.confirmNew(c);
    closeMenu();
  };
  params.onResolvedConfirm = [this](const ResolvedFilterConfiguration& r) {
    state_.confirmNewDynamic(r);
    closeMenu();
  };
  if (menu_) menu_->hide();
  editor_ = std::make_unique<FilterEditorView>(std::move(params), texts_);
  // Made bare and then pointed at the chip: made pointing at it, the chip's hold took the reference we release.
  menu_ = std::make_unique<Gtk::Popover>();
  menu_->set_relative_to(*newChip_);
  menu_->add(*editor_);
  menuIsNew_ = true;
  menu_->signal_closed().connect([this] {
    if (menuIsNew_) {
      menuIsNew_ = false;
      state_.newMenuClosed();
    }
    menuClosed();
  });
  menu_->popup();
}

void FiltersPanelView::openChipMenu(Gtk::Widget& anchor, const FiltersPanelState::Chip& chip) {
  FilterEditorState::Params params;
  if (chip.kind == FiltersPanelState::ChipKind::resolved) {
    params = editorParams(chip.column, nullptr);
    params.allowDynamicValues = true;
    params.startInDynamicMode = true;
    params.initialOperator = chip.entry->configuration.operator_;
    params.initialMetadata = chip.entry->configuration.metadata;
    params.initialEndMetadata = chip.entry->configuration.endMetadata;
    auto id = chip.column.id;
    params.onResolvedConfirm = [this, id](const ResolvedFilterConfiguration& r) {
      closeMenu();
      state_.confirmDynamic(id, r);
    };
  } else {
    params = editorParams(chip.column, chip.filter);
    auto old = chip.filter;
    auto id = chip.column.id;
    params.onConfirm = [this, old](ConditionalFilterExpressionPtr c) {
      closeMenu();
      state_.confirmEdit(old, c);
    };
    params.onResolvedConfirm = [this, id](const ResolvedFilterConfiguration& r) {
      closeMenu();
      state_.confirmDynamic(id, r);
    };
  }
  if (menu_) menu_->hide();
  editor_ = std::make_unique<FilterEditorView>(std::move(params), texts_);
  menu_ = std::make_unique<Gtk::Popover>(anchor);
  menu_->add(*editor_);
  menuIsNew_ = false;
  menu_->signal_closed().connect([this] { menuClosed(); });
  menu_->popup();
}

void FiltersPanelView::menuClosed() {
  if (rebuildAfterMenu_) {
    rebuildAfterMenu_ = false;
    scheduleRebuild();
  }
}

}  // namespace veltra::persistence::data_sources
