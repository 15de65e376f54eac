#include "veltra/match_analysis/dashboard_settings/teams/field_panel_toolbar.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

struct FieldToolbarTexts {
  const char *saveField, *cannotSave, *clearMarkings, *clearQuestion, *savedFields, *switchSide, *depthLetter,
      *widthLetter, *apply, *saveMessage, *name, *mandatory, *cancel, *save, *confirm;
};
const FieldToolbarTexts& fieldToolbarTexts(bool pt) {
  static const FieldToolbarTexts en{
      "Save field", "Cannot save a predefined configuration", "Clear Markings",
      "Are you sure you want to clear all markings for this team? This action cannot be undone.",
      "Saved and predefined fields", "Switch side", "D", "W", "Apply dimensions",
      "The field will be saved as defined. If you want to make more changes, you must make them before saving. It "
      "will be available in the <b>fields</b> menu.",
      "Name", "* Mandatory field", "Cancel", "Save", "Confirm"};
  static const FieldToolbarTexts ptTexts{
      "Guardar campo", "Não é possível guardar uma configuração predefinida", "Limpar Marcações",
      "Tem a certeza que pretende limpar todas as marcações desta equipa? Esta ação não pode ser desfeita.",
      "Campos guardados e pre-definidos", "Trocar de lado", "P", "L", "Aplicar dimensões",
      "O campo será guardado conforme definido. Se quiser fazer mais alterações, deve realizá-las antes de guardar. "
      "Irá ficar disponível no menu de <b>campos</b>.",
      "Nome", "* Campo obrigatório", "Cancelar", "Guardar", "Confirmar"};
  return pt ? ptTexts : en;
}

constexpr std::uint32_t kSaveGlyph = 0xE161, kClearGlyph = 0xE6D0, kSwitchGlyph = 0xE915, kApplyGlyph = 0xE5CA,
                        kSaveInfoGlyph = 0xE88E;

void installFieldToolbarStyle() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  const auto& c = core::altTheme().colorScheme;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      ".ma-field-panel { background-color: #75991B; }"
      "button.ma-field-tool { background-image: none; border: none; box-shadow: none; border-radius: 8px;"
      " padding: 6px 12px; background-color: " + core::cssColor(c.surfaceContainerHigh) + "; }"
      "button.ma-field-tool label { color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) + "; }"
      "button.ma-field-tool:disabled { opacity: 0.38; }"
      ".ma-dimensions { background-color: " + core::cssColor(c.surfaceContainerHigh) + "; border-radius: 8px;"
      " padding: 4px 8px; }"
      ".ma-dimensions label { color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) + "; }"
      ".ma-dimensions entry { background-color: " + core::cssColor(c.surfaceContainerHighest) + "; border: none;"
      " box-shadow: none; }"
      ".ma-dimensions entry.error { box-shadow: inset 0 -2px " + core::cssColor(c.error) + "; color: " +
      core::cssColor(c.error) + "; }");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

// A whole number of at most six digits, or none.
std::optional<long> wholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  long value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

Gtk::Button* toolButton(std::uint32_t glyph, const char* label, const std::string& key) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(key);
  button->get_style_context()->add_class("ma-field-tool");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*Gtk::make_managed<core::IconLabel>(glyph, 20,
                                                      core::altTheme().colorScheme.onSurfaceVariantOrOnSurface()),
                  false, false);
  if (label) row->pack_start(*Gtk::make_managed<Gtk::Label>(label), false, false);
  button->add(*row);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

std::string roundedText(double value) { return std::to_string(std::lround(value)); }

}  // namespace

bool fieldDimensionTextValid(const std::string& text, double least, double most) {
  auto value = wholeNumber(text);
  return value && *value >= least && *value <= most;
}

bool fieldDimensionTextShownInvalid(const std::string& text, double least, double most) {
  auto value = wholeNumber(text);
  return value && (*value < least || *value > most);
}

bool canApplyFieldDimensions(const std::string& depth, const std::string& width) {
  return fieldDimensionTextValid(depth, kMinFieldDepth, kMaxFieldDepth) &&
         fieldDimensionTextValid(width, kMinFieldWidth, kMaxFieldWidth);
}

FieldPanelToolbar::FieldPanelToolbar(std::shared_ptr<TeamsManagementBloc> bloc, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), bloc_(std::move(bloc)), pt_(portuguese) {
  installFieldToolbarStyle();
  const auto& t = fieldToolbarTexts(pt_);
  std::weak_ptr<bool> alive = alive_;
  save_ = toolButton(kSaveGlyph, t.saveField, kSaveFieldKey);
  connectHandler(save_->signal_clicked(), [this, alive] {
    if (!alive.expired()) saveField();
  });
  pack_start(*save_, false, false);
  clear_ = toolButton(kClearGlyph, nullptr, kClearMarkingsKey);
  clear_->set_tooltip_text(t.clearMarkings);
  connectHandler(clear_->signal_clicked(), [this, alive] {
    if (!alive.expired()) clearMarkings();
  });
  pack_start(*clear_, false, false);

  // The rest sits at the right end and scrolls sideways when the row is narrow.
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->set_propagate_natural_height(true);
  auto* rest = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  rest->set_halign(Gtk::ALIGN_END);
  auto* saved = Gtk::make_managed<Gtk::Button>();
  saved->set_name(kSavedFieldsKey);
  saved->get_style_context()->add_class("ma-field-tool");
  saved->set_tooltip_text(t.savedFields);
  saved->set_valign(Gtk::ALIGN_CENTER);
  saved->add(*Gtk::manage(core::ColoredSvg::fromAsset("assets/packages/match_analysis/assets/icons/soccer_field_icon.svg",
                                                      core::altTheme().colorScheme.onSurfaceVariantOrOnSurface(), 20,
                                                      20, std::string("match_analysis"))));
  connectHandler(saved->signal_clicked(), [this, alive] {
    if (!alive.expired() && onOpenSavedFields) onOpenSavedFields();
  });
  rest->pack_start(*saved, false, false);
  switchSide_ = toolButton(kSwitchGlyph, t.switchSide, kSwitchSideKey);
  connectHandler(switchSide_->signal_clicked(), [this, alive] {
    if (!alive.expired()) bloc_->send(ToggleTeamsPlacementEvent{});
  });
  rest->pack_start(*switchSide_, false, false);

  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  form->get_style_context()->add_class("ma-dimensions");
  form->set_size_request(336, -1);
  auto addInput = [&](Gtk::Entry& entry, const char* key, const char* letter) {
    entry.set_name(key);
    entry.set_width_chars(4);
    entry.set_max_length(6);
    entry.set_hexpand(true);
    core::applyInputFormatter(entry, core::FilteringTextInputFormatterExtension::digitsOnly());
    connectHandler(entry.signal_changed(), [this, alive] {
      if (!alive.expired()) dimensionsEdited();
    });
    connectHandler(entry.signal_activate(), [this, alive] {
      if (!alive.expired()) applyDimensions();
    });
    form->pack_start(*Gtk::make_managed<Gtk::Label>(letter), false, false);
    form->pack_start(entry, true, true);
    form->pack_start(*Gtk::make_managed<Gtk::Label>("M"), false, false);
  };
  addInput(depth_, kDepthKey, t.depthLetter);
  addInput(width_, kWidthKey, t.widthLetter);
  apply_ = toolButton(kApplyGlyph, nullptr, kApplyKey);
  apply_->set_tooltip_text(t.apply);
  connectHandler(apply_->signal_clicked(), [this, alive] {
    if (!alive.expired()) applyDimensions();
  });
  form->pack_start(*apply_, false, false);
  rest->pack_start(*form, false, false);
  scroller->add(*rest);
  // Anchored at its right end: on a narrow panel the dimensions and their apply button stay in sight and the row
  // scrolls to the left for the rest.
  auto sideways = scroller->get_hadjustment();
  connectHandler(sideways->signal_changed(), [sideways] {
    sideways->set_value(sideways->get_upper() - sideways->get_page_size());
  });
  pack_start(*scroller, true, true);
  show_all();
  save_->set_no_show_all(true);
  clear_->set_no_show_all(true);
  switchSide_->set_no_show_all(true);
  save_->hide();
  clear_->hide();
  switchSide_->hide();
  follow(bloc_->state().model);
}

FieldPanelToolbar::~FieldPanelToolbar() { alive_.reset(); }

void FieldPanelToolbar::follow(const TeamsManagementBlocModel& model) {
  const auto& t = fieldToolbarTexts(pt_);
  const bool hasMarkings = !model.selectedTeamMarkings().empty();
  save_->set_visible(hasMarkings);
  clear_->set_visible(hasMarkings);
  const bool canSave = model.canSaveFieldConfiguration();
  if (canSave_ != canSave) {
    canSave_ = canSave;
    save_->set_sensitive(canSave);
    if (canSave) {
      save_->set_has_tooltip(false);
    } else {
      save_->set_tooltip_text(t.cannotSave);
    }
  }
  switchSide_->set_visible(model.anyTeamSetted());
  // A text whose value did not change keeps what the user typed; a new value (applied here or elsewhere) replaces it.
  const double depth = model.field() ? model.field()->depth : 120;
  const double width = model.field() ? model.field()->width : 90;
  if (shownDepth_ != depth) {
    shownDepth_ = depth;
    depth_.set_text(roundedText(depth));
  }
  if (shownWidth_ != width) {
    shownWidth_ = width;
    width_.set_text(roundedText(width));
  }
  dimensionsEdited();
}

void FieldPanelToolbar::dimensionsEdited() {
  const std::string depth = depth_.get_text(), width = width_.get_text();
  auto mark = [](Gtk::Entry& entry, bool invalid) {
    if (invalid) {
      entry.get_style_context()->add_class("error");
    } else {
      entry.get_style_context()->remove_class("error");
    }
  };
  mark(depth_, fieldDimensionTextShownInvalid(depth, kMinFieldDepth, kMaxFieldDepth));
  mark(width_, fieldDimensionTextShownInvalid(width, kMinFieldWidth, kMaxFieldWidth));
  apply_->set_sensitive(canApplyFieldDimensions(depth, width));
}

void FieldPanelToolbar::applyDimensions() {
  const std::string depth = depth_.get_text(), width = width_.get_text();
  if (!canApplyFieldDimensions(depth, width)) return;
  UpdateProjectFieldDimensions update;
  update.depth = static_cast<double>(*wholeNumber(depth));
  update.width = static_cast<double>(*wholeNumber(width));
  bloc_->send(update);
}

void FieldPanelToolbar::saveField() {
  const auto& t = fieldToolbarTexts(pt_);
  auto name = std::make_shared<core::TextController>();
  core::GenericInputDialogOptions options;
  options.title = t.saveField;
  auto* message = Gtk::make_managed<Gtk::Label>();
  message->set_markup(t.saveMessage);
  message->set_line_wrap(true);
  message->set_xalign(0);
  message->set_max_width_chars(60);
  VerticalDissmissableMessageBox::Options box;
  box.icon = core::IconData{kSaveInfoGlyph, core::kOutlinedSymbolsFont, std::nullopt};
  box.iconColor = core::altTheme().colorScheme.primary;
  box.backgroundColor = core::Color(0xFFFFF3DC);
  box.content = message;
  options.messageWidget = Gtk::make_managed<VerticalDissmissableMessageBox>(box);
  options.confirmLabel = t.save;
  options.cancelLabel = t.cancel;
  const std::string mandatory = t.mandatory;
  options.fields.push_back(core::GenericInputDialogFields{
      std::string(t.name) + "*", 64, name, [mandatory](const std::string& text) -> std::optional<std::string> {
        // A name of blanks only is no name.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) return mandatory;
        return std::nullopt;
      }});
  auto bloc = bloc_;
  options.onConfirm = [bloc, name] {
    SaveCurrentConfigurationAsTemplate save;
    save.name = name->text();
    bloc->send(std::move(save));
  };
  core::GenericInputDialog::show(*this, std::move(options)).ignore();
}

void FieldPanelToolbar::clearMarkings() {
  const auto& t = fieldToolbarTexts(pt_);
  core::ConfirmDialogOptions options;
  options.title = t.clearMarkings;
  options.message = t.clearQuestion;
  options.cancelLabel = t.cancel;
  options.confirmLabel = t.confirm;
  options.confirmButtonKey = "ma_dashboard_clear_markings_confirm";
  options.cancelButtonKey = "ma_dashboard_clear_markings_cancel";
  auto asked = core::showConfirmDialog(*this, std::move(options));
  auto bloc = bloc_;
  [](platform::async::Future<std::optional<bool>> answer,
     std::shared_ptr<TeamsManagementBloc> bloc) -> platform::async::Future<void> {
    auto confirmed = co_await answer;
    if (confirmed == true) bloc->send(ClearMarkings{});
  }(std::move(asked), bloc).ignore();
}

}  // namespace veltra::match_analysis
