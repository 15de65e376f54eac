#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_manager_dialog.h"

#include "veltra/document_manager/utils/snack_bar_exceptions.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_failure_log.h"
#include "veltra/document_manager/free_document/models/table_element.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_views.h"
#include "cf_swatch_colour.h"

namespace veltra::document_manager {

using platform::async::Future;
using Op = ConditionalFormattingOperator;

namespace {

std::string cfmText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

std::optional<persistence::JsonObject> cfmMetadataOf(const TemplateElement& element) {
  if (element.kind() == ElementKind::cell) return static_cast<const CellElement&>(element).metadata;
  if (element.kind() == ElementKind::table) return static_cast<const TableElement&>(element).metadata;
  return std::nullopt;
}

}  // namespace

struct ConditionalFormattingManagerDialog::State {
  std::shared_ptr<CfRuleEditorContext> context;
  CfRuleEditorOpener openEditor;
  TemplateElementPtr element;
  std::optional<persistence::JsonObject> metadata;
  std::vector<CfDroppedEntry> dropped;
  std::vector<ConditionalFormattingRule> rules;
  std::optional<ConditionalFormattingElementConfig> config;
  bool readOnly = false;
  bool hasUnreadRules = false;
  bool open = true;
  bool persisting = false;
  bool persistAgain = false;
  // Bumped whenever the cards are built again; a late summary or badge of older cards is dropped.
  std::shared_ptr<int> cardsGeneration = std::make_shared<int>(0);
  std::vector<std::shared_ptr<platform::async::Completer<void>>> waiting;
  ConditionalFormattingManagerDialog* dialog = nullptr;

  const ConditionalFormattingElementConfig& elementConfig() {
    if (!config) config = ConditionalFormattingElementConfig::fromElement(*element);
    return *config;
  }

  void wake() {
    auto waiters = std::move(waiting);
    waiting.clear();
    for (auto& w : waiters) w->complete();
  }

  static Future<void> persist(std::shared_ptr<State> self) {
    if (self->persisting) {
      self->persistAgain = true;
      co_return;
    }
    self->persisting = true;
    try {
      do {
        self->persistAgain = false;
        auto committed = co_await self->context->commitFormulas(self->rules);
        if (!self->open) break;
        std::map<std::string, std::optional<Tsid>> artifacts;
        for (const auto& r : committed) artifacts[r.id] = r.formulaArtifactCoordinateId;
        for (auto& r : self->rules) {
          if (auto it = artifacts.find(r.id); it != artifacts.end()) {
            r = r.copyWith(std::nullopt, std::nullopt, it->second);
          }
        }
        ConditionalFormattingRuleSet set;
        set.rules = self->rules;
        // What this version could not read is written back in its place, never lost.
        set.droppedEntries = self->dropped;
        auto written = set.writeToMetadata(self->metadata);
        co_await self->context->updateMetadata(self->element->id, written);
        self->metadata = std::move(written);
      } while (self->persistAgain);
    } catch (...) {
      logCfFailure("saveRuleSet", std::current_exception(), platform::logging::Level::SEVERE);
      self->persistAgain = false;
      if (self->open && self->dialog) {
        core::showErrorSnackBar(*self->dialog, cfmText(self->context->portuguese(),
                                                       "An error occurred in the intended operation.",
                                                       "Ocorreu um erro na operação pretendida."));
      }
    }
    self->persisting = false;
    self->wake();
  }
};

ConditionalFormattingManagerDialog::ConditionalFormattingManagerDialog(Gtk::Window* parent,
                                                                       std::shared_ptr<CfRuleEditorContext> context,
                                                                       CfRuleEditorOpener openEditor)
    : state_(std::make_shared<State>()) {
  state_->context = std::move(context);
  state_->openEditor = std::move(openEditor);
  state_->element = state_->context->element();
  state_->dialog = this;
  state_->metadata = cfmMetadataOf(*state_->element);
  state_->readOnly = ConditionalFormattingRuleSet::isReadOnlyIn(state_->metadata);
  if (auto set = ConditionalFormattingRuleSet::fromMetadata(state_->metadata, state_->element->id.toString())) {
    state_->rules = set->rules;
    state_->dropped = set->droppedEntries;
    state_->hasUnreadRules = !set->droppedEntries.empty();
  }
  const bool pt = state_->context->portuguese();
  set_name("cf_manager_dialog");
  set_title(cfmText(pt, "Conditional formatting", "Formatação condicional"));
  set_modal(true);
  if (parent) set_transient_for(*parent);
  set_default_size(640, 480);

  auto* content = get_content_area();
  content->set_spacing(12);
  content->set_border_width(16);
  auto* add = Gtk::manage(new Gtk::Button(cfmText(pt, "Add rule", "Adicionar regra")));
  add->set_name("cf_add_rule_button");
  add->set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  add->set_always_show_image(true);
  add->get_style_context()->add_class("suggested-action");
  add->set_halign(Gtk::ALIGN_START);
  add->set_sensitive(!state_->readOnly);
  add->signal_clicked().connect([this] { addRule().ignore(); });
  content->pack_start(*add, Gtk::PACK_SHRINK);
  if (state_->hasUnreadRules || state_->readOnly) {
    auto* notice = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    notice->set_name("cf_rule_set_read_notice");
    notice->pack_start(*Gtk::manage(new Gtk::Image("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON)),
                       Gtk::PACK_SHRINK);
    auto* text = Gtk::manage(new Gtk::Label(
        state_->readOnly
            ? cfmText(pt, "These conditional formatting rules were written by a newer version and cannot be changed.",
                      "Estas regras de formatação condicional foram escritas por uma versão mais recente e não podem "
                      "ser alteradas.")
            : cfmText(pt, "Some conditional formatting rules could not be read and are not applied.",
                      "Algumas regras de formatação condicional não puderam ser lidas e não são aplicadas.")));
    text->set_line_wrap(true);
    text->set_xalign(0);
    notice->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
    content->pack_start(*notice, Gtk::PACK_SHRINK);
  }
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  list_ = Gtk::manage(new core::ReorderableListView(Gtk::ORIENTATION_VERTICAL, 6,
                                                    [this](int from, int to) { moveRule(from, to); }));
  scroller->add(*list_);
  content->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  auto* close = add_button(cfmText(pt, "Close", "Fechar"), Gtk::RESPONSE_CLOSE);
  close->set_name("cf_close_button");
  signal_response().connect([this](int) { hide(); });
  signal_hide().connect([state = state_] { state->open = false; });
  rebuildCards();
  show_all_children();
}

ConditionalFormattingManagerDialog::~ConditionalFormattingManagerDialog() {
  state_->open = false;
  state_->dialog = nullptr;
  ++*state_->cardsGeneration;
}

const std::vector<ConditionalFormattingRule>& ConditionalFormattingManagerDialog::rules() const {
  return state_->rules;
}
bool ConditionalFormattingManagerDialog::isSaving() const { return state_->persisting; }
bool ConditionalFormattingManagerDialog::isReadOnly() const { return state_->readOnly; }

Future<void> ConditionalFormattingManagerDialog::settled() {
  if (!state_->persisting) return Future<void>::value();
  auto completer = std::make_shared<platform::async::Completer<void>>();
  state_->waiting.push_back(completer);
  return completer->future();
}

void ConditionalFormattingManagerDialog::moveRule(int from, int insertion) {
  if (state_->readOnly) return;
  auto& rules = state_->rules;
  if (from < 0 || from >= static_cast<int>(rules.size()) || insertion < 0 ||
      insertion > static_cast<int>(rules.size())) {
    return;
  }
  auto before = rules;
  core::applyReorder(rules, from, insertion);
  if (rules == before) return;
  rebuildCards();
  State::persist(state_).ignore();
}

void ConditionalFormattingManagerDialog::setRuleEnabled(int index, bool enabled) {
  auto& rules = state_->rules;
  if (state_->readOnly || index < 0 || index >= static_cast<int>(rules.size())) return;
  if (rules[static_cast<std::size_t>(index)].enabled == enabled) return;
  rules[static_cast<std::size_t>(index)] = rules[static_cast<std::size_t>(index)].copyWith(enabled);
  rebuildCards();
  State::persist(state_).ignore();
}

void ConditionalFormattingManagerDialog::deleteRule(int index) {
  auto& rules = state_->rules;
  if (state_->readOnly || index < 0 || index >= static_cast<int>(rules.size())) return;
  rules.erase(rules.begin() + index);
  rebuildCards();
  State::persist(state_).ignore();
}

namespace {
std::string tooManyRulesMessage(bool pt) {
  return TooManyRulesException().snackBarMessage(pt ? std::optional<core::Locale>(core::Locale("pt", "PT")) : std::nullopt);
}
}  // namespace

Future<void> ConditionalFormattingManagerDialog::addRule() {
  auto state = state_;
  if (state->readOnly || !state->openEditor) co_return;
  if (state->rules.size() >= ConditionalFormattingRuleSet::kMaxRules) {
    core::showErrorSnackBar(*this, tooManyRulesMessage(state->context->portuguese()));
    co_return;
  }
  auto rule = co_await state->openEditor(*this, state->elementConfig(), state->elementConfig().newRule());
  if (!rule || !state->open) co_return;
  // Another rule may have come meanwhile.
  if (state->rules.size() >= ConditionalFormattingRuleSet::kMaxRules) {
    if (state->dialog) core::showErrorSnackBar(*this, tooManyRulesMessage(state->context->portuguese()));
    co_return;
  }
  state->rules.push_back(*rule);
  rebuildCards();
  co_await State::persist(state);
}

Future<void> ConditionalFormattingManagerDialog::editRule(int index) {
  auto state = state_;
  if (state->readOnly || !state->openEditor || index < 0 || index >= static_cast<int>(state->rules.size())) co_return;
  auto id = state->rules[static_cast<std::size_t>(index)].id;
  auto rule = co_await state->openEditor(*this, state->elementConfig(), state->rules[static_cast<std::size_t>(index)]);
  if (!rule || !state->open) co_return;
  // The list may have changed while the editor was open: the edited rule is found again by its id.
  for (auto& r : state->rules) {
    if (r.id == id) r = *rule;
  }
  rebuildCards();
  co_await State::persist(state);
}

void ConditionalFormattingManagerDialog::rebuildCards() {
  const int count = static_cast<int>(state_->rules.size());
  ++*state_->cardsGeneration;
  if (count == 0) {
    list_->rebuild(1, [this](int) -> Gtk::Widget* {
      auto* empty = Gtk::manage(new Gtk::Label(cfmText(state_->context->portuguese(), "No conditional formatting rules yet.",
                                                       "Ainda não existem regras de formatação condicional.")));
      empty->set_name("cf_no_rules_text");
      empty->set_margin_top(24);
      return empty;
    });
  } else {
    list_->rebuild(count, [this](int i) { return buildCard(i); });
  }
  list_->show_all();
}

Gtk::Widget* ConditionalFormattingManagerDialog::buildCard(int index) {
  const auto& rule = state_->rules[static_cast<std::size_t>(index)];
  const bool pt = state_->context->portuguese();
  const auto i = std::to_string(index);
  auto* card = Gtk::manage(new Gtk::EventBox());
  card->set_name("cf_rule_card_" + rule.id);
  auto* tile = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  tile->set_name("cf_rule_tile_" + i);
  tile->set_border_width(8);
  tile->get_style_context()->add_class("frame");
  card->add(*tile);

  auto* handle = Gtk::manage(new Gtk::Image("list-drag-handle-symbolic", Gtk::ICON_SIZE_BUTTON));
  if (!handle->get_pixbuf()) handle->set_from_icon_name("open-menu-symbolic", Gtk::ICON_SIZE_BUTTON);
  handle->set_name("cf_drag_handle_" + i);
  tile->pack_start(*handle, Gtk::PACK_SHRINK);

  const auto& config = state_->elementConfig();
  if (config.scopes.size() > 1) {
    auto* chip = Gtk::manage(new CfScopeChip(rule.scope, pt));
    chip->set_name("cf_rule_scope_chip_" + i);
    tile->pack_start(*chip, Gtk::PACK_SHRINK);
  }
  auto services = state_->context->formulaFieldServices();
  std::shared_ptr<flows::FormulaService> formulas = services ? services->formulas : nullptr;
  auto* summary = Gtk::manage(new Gtk::Label(cfRuleSummary(rule, config, pt, formulas.get())));
  summary->set_name("cf_rule_summary_" + i);
  summary->set_xalign(0);
  summary->set_line_wrap(true);
  summary->set_lines(2);
  summary->set_ellipsize(Pango::ELLIPSIZE_END);
  tile->pack_start(*summary, Gtk::PACK_EXPAND_WIDGET);
  auto* badgeSlot = Gtk::manage(new Gtk::Box());
  tile->pack_start(*badgeSlot, Gtk::PACK_SHRINK);
  auto showBadge = [badgeSlot, i](const std::string& message) {
    auto* badge = Gtk::manage(new ConditionalFormattingWarningBadge(message));
    badge->set_name("cf_rule_warning_badge_" + i);
    badge->set_margin_start(4);
    badgeSlot->pack_start(*badge, Gtk::PACK_SHRINK);
    badge->show_all();
  };
  if (auto lost = cfRuleLostColumnWarning(rule, config, pt)) {
    showBadge(*lost);
  } else if (formulas && rule.type == ConditionalFormattingRuleType::formula) {
    // The friendly line and the references badge come later; cards built again meanwhile drop them.
    const int built = *state_->cardsGeneration;
    auto friendly = cfFriendlyRuleSummary(rule, config, pt, formulas, state_->context->formulaContexts());
    auto warning = cfRuleWarning(rule, config, pt, formulas);
    [](std::shared_ptr<int> generation, int built, Gtk::Label* summary, std::function<void(const std::string&)> showBadge,
       Future<std::string> friendly, Future<std::optional<std::string>> warning) -> Future<void> {
      auto line = co_await friendly;
      if (*generation != built) co_return;
      summary->set_text(line);
      auto badge = co_await warning;
      if (*generation != built || !badge) co_return;
      showBadge(*badge);
    }(state_->cardsGeneration, built, summary, showBadge, std::move(friendly), std::move(warning))
        .ignore();
  }

  auto* swatch = Gtk::manage(new CfFormatPreviewSwatch(rule.format, 32, 24, "Aa", false, pt));
  swatch->set_name("cf_rule_format_swatch_" + i);
  tile->pack_start(*swatch, Gtk::PACK_SHRINK);

  auto* toggle = Gtk::manage(new Gtk::Switch());
  toggle->set_name("cf_enable_toggle_" + i);
  toggle->set_active(rule.enabled);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->set_sensitive(!state_->readOnly);
  toggle->property_active().signal_changed().connect([this, toggle, index] {
    // Rebuilt from the list afterwards, so the switch goes idle first.
    bool on = toggle->get_active();
    Glib::signal_idle().connect_once([state = std::weak_ptr<State>(state_), this, index, on] {
      if (state.lock() && state.lock()->open) setRuleEnabled(index, on);
    });
  });
  tile->pack_start(*toggle, Gtk::PACK_SHRINK);

  auto* remove = Gtk::manage(new Gtk::Button());
  remove->set_name("cf_delete_rule_" + i);
  remove->set_image_from_icon_name("user-trash-symbolic", Gtk::ICON_SIZE_BUTTON);
  remove->set_relief(Gtk::RELIEF_NONE);
  remove->set_tooltip_text(cfmText(pt, "Delete", "Eliminar"));
  remove->set_sensitive(!state_->readOnly);
  remove->signal_clicked().connect([this, index] {
    Glib::signal_idle().connect_once([state = std::weak_ptr<State>(state_), this, index] {
      if (state.lock() && state.lock()->open) deleteRule(index);
    });
  });
  tile->pack_start(*remove, Gtk::PACK_SHRINK);

  card->signal_button_release_event().connect([this, index](GdkEventButton* event) {
    if (event->button != 1 || list_->dragging() >= 0) return false;
    editRule(index).ignore();
    return true;
  });
  return card;
}

}  // namespace veltra::document_manager
