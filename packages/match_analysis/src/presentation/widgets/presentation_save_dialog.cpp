#include "presentation/widgets/presentation_save_dialog.h"

#include <glibmm/markup.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include "presentation/widgets/detached.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::match_analysis::presentation {

namespace {

constexpr std::uint32_t kInfoIcon = 0xE88E;
constexpr std::uint32_t kCheckCircleIcon = 0xE86C;
constexpr std::uint32_t kSuccessGreen = 0xFF48C865;

std::string hex(core::Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", c.value & 0xFFFFFFu);
  return text;
}

Gtk::Label* label(const std::string& value, const std::string& size, const std::string& name,
                  std::optional<core::Color> colour = std::nullopt) {
  auto* l = Gtk::make_managed<Gtk::Label>();
  std::string open = "<span size='" + size + "'" + (colour ? " foreground='" + hex(*colour) + "'" : "") + ">";
  l->set_markup(open + Glib::Markup::escape_text(value) + "</span>");
  l->set_xalign(0);
  l->set_line_wrap(true);
  l->set_name(name);
  return l;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// ---- the form ---------------------------------------------------------------------------------------------------

PresentationSaveDialogWidget::PresentationSaveDialogWidget(std::shared_ptr<PresentationBloc> bloc,
                                                           const PresentationTexts& texts,
                                                           std::function<void()> onCancel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), bloc_(std::move(bloc)), texts_(texts) {
  set_name("presentation_save_dialog");
  set_size_request(kWidth, -1);
  const auto& scheme = core::lightColorScheme();
  platform::ui::setBackgroundColor(*this, scheme.surface.value);
  auto* header = label(texts_.savePresentation, "large", "presentation_save_title");
  header->set_margin_start(24);
  header->set_margin_top(16);
  header->set_margin_bottom(16);
  pack_start(*header, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);

  // While saving: the text over a spinner.
  auto* saving = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  saving->set_name("presentation_saving");
  saving->set_valign(Gtk::ALIGN_CENTER);
  auto* savingText = label(texts_.saving, "medium", "presentation_saving_text");
  savingText->set_halign(Gtk::ALIGN_CENTER);
  saving->pack_start(*savingText, false, false);
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->start();
  spinner->set_size_request(32, 32);
  saving->pack_start(*spinner, false, false);

  auto* form = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  form->set_margin_start(24);
  form->set_margin_end(24);
  form->set_margin_top(16);
  form->set_margin_bottom(16);
  form->pack_start(*label(texts_.howToSave, "medium", "presentation_save_prompt"), false, false);
  std::weak_ptr<bool> alive = alive_;
  choice_ = Gtk::make_managed<ChoiceWidget<PresentationSaveType>>(
      std::vector<ChoiceGridValue<PresentationSaveType>>{
          {PresentationSaveType::aggregated, texts_.singleVideo, texts_.singleVideoDescription, true, std::nullopt},
          {PresentationSaveType::individual, texts_.separate, texts_.separateDescription, true, std::nullopt}},
      saveType_, [this, alive](PresentationSaveType t) {
        if (alive.lock()) choose(t);
      });
  form->pack_start(*choice_, false, false);
  form->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  auto* descriptionRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  descriptionRow->pack_start(*label(texts_.cutsDescription, "medium", "presentation_save_description_label"), true,
                             true);
  switch_.set_name("presentation_save_description");
  switch_.set_active(true);
  switch_.set_valign(Gtk::ALIGN_CENTER);
  connectHandler(switch_.property_active().signal_changed(), [this, alive] {
    if (alive.lock()) validate();
  });
  descriptionRow->pack_start(switch_, false, false);
  form->pack_start(*descriptionRow, false, false);
  form->pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);

  // The file name for one save, or the note that each cut keeps its own.
  auto* nameColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  nameColumn->pack_start(*label(texts_.fileName + "*", "medium", "presentation_save_name_label"), false, false);
  name_.set_name("presentation_save_name");
  name_.set_max_length(100);
  connectHandler(name_.signal_changed(), [this, alive] {
    if (!alive.lock()) return;
    edited_ = true;
    validate();
  });
  connectHandler(name_.signal_activate(), [this, alive] {
    if (alive.lock() && save_.get_sensitive()) submit();
  });
  // The name takes the keys as the dialog opens: given once the field is on screen, so the window's own choice of
  // a first focus, made as it maps, does not take them back.
  auto focusedOnce = std::make_shared<bool>(false);
  connectHandler(name_.signal_map(), [this, alive, focusedOnce] {
    if (*focusedOnce) return;
    *focusedOnce = true;
    onIdleOnce([this, alive] {
      if (alive.lock() && name_.get_mapped()) name_.grab_focus();
    });
  });
  nameColumn->pack_start(name_, false, false);
  nameError_.set_name("presentation_save_name_error");
  nameError_.set_xalign(0);
  nameColumn->pack_start(nameError_, false, false);
  nameColumn->pack_start(*label(texts_.mandatoryField, "small", "presentation_save_mandatory", scheme.outline), false,
                         false);
  auto* warning = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  warning->set_name("presentation_save_no_name");
  platform::ui::setBackgroundColor(*warning, scheme.surfaceContainerHighest.value);
  auto* info = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kInfoIcon), 24, scheme.primary);
  info->set_margin_start(12);
  warning->pack_start(*info, false, false);
  auto* note = label(texts_.noNameNeeded, "medium", "presentation_save_no_name_text");
  note->set_margin_top(12);
  note->set_margin_bottom(12);
  note->set_margin_end(12);
  warning->pack_start(*note, true, true);
  kindStack_.add(*nameColumn, "name");
  kindStack_.add(*warning, "warning");
  kindStack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  kindStack_.set_transition_duration(150);
  kindStack_.set_homogeneous(false);
  form->pack_start(kindStack_, false, false);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  cancel_.set_label(texts_.cancel);
  cancel_.set_name("presentation_save_cancel");
  connectHandler(cancel_.signal_clicked(), [onCancel] {
    if (onCancel) onCancel();
  });
  save_.set_label(texts_.save);
  save_.set_name("presentation_save_submit");
  save_.get_style_context()->add_class("suggested-action");
  connectHandler(save_.signal_clicked(), [this, alive] {
    if (alive.lock()) submit();
  });
  buttons->pack_start(cancel_, false, false);
  buttons->pack_start(save_, false, false);
  form->pack_start(*buttons, false, false);

  body_.add(*form, "form");
  body_.add(*saving, "saving");
  body_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  body_.set_transition_duration(200);
  pack_start(body_, true, true);
  show_all_children();
  kindStack_.set_visible_child("name");
  body_.set_visible_child("form");
  validate();

  states_ = bloc_->stream().listen([this, alive](PresentationState state) {
    if (alive.lock()) onState(state);
  });
}

PresentationSaveDialogWidget::~PresentationSaveDialogWidget() {
  *alive_ = false;
  if (states_) detached(states_->cancel());
}

std::optional<std::string> PresentationSaveDialogWidget::nameError() const {
  if (!edited_ || saveType_ != PresentationSaveType::aggregated) return std::nullopt;
  // A name of blanks names nothing: refused like an empty one.
  if (blank(name_.get_text())) return texts_.mandatoryField;
  return std::nullopt;
}

void PresentationSaveDialogWidget::choose(PresentationSaveType type) {
  saveType_ = type;
  choice_->setSelected(type);
  kindStack_.set_visible_child(type == PresentationSaveType::aggregated ? "name" : "warning");
  validate();
}

void PresentationSaveDialogWidget::validate() {
  bool valid = saveType_ == PresentationSaveType::individual || !blank(name_.get_text());
  save_.set_sensitive(valid);
  auto error = nameError();
  nameError_.set_markup(error ? "<span size='small' foreground='" + hex(core::lightColorScheme().error) + "'>" +
                                    Glib::Markup::escape_text(*error) + "</span>"
                              : "");
  nameError_.set_visible(error.has_value());
}

void PresentationSaveDialogWidget::onState(const PresentationState& state) {
  body_.set_visible_child(state.stage == PresentationStage::savingPresentation ? "saving" : "form");
}

void PresentationSaveDialogWidget::submit() {
  if (bloc_->isClosed()) return;
  if (saveType_ == PresentationSaveType::aggregated) {
    if (blank(name_.get_text())) return;
    SaveAggregated e;
    e.name = name_.get_text();
    e.containsDescription = switch_.get_active();
    bloc_->send(std::move(e));
  } else {
    SaveIndividual e;
    e.containsDescription = switch_.get_active();
    bloc_->send(std::move(e));
  }
}

// ---- success ----------------------------------------------------------------------------------------------------

PresentationSaveDialogSuccess::PresentationSaveDialogSuccess(const PresentationTexts& texts,
                                                             std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_name("presentation_save_success");
  set_margin_start(32);
  set_margin_end(32);
  set_margin_top(24);
  set_margin_bottom(16);
  // The green check over a white disc of 32, so its inside reads white on any surface.
  auto* disc = Gtk::make_managed<Gtk::DrawingArea>();
  disc->set_size_request(48, 48);
  connectHandler(disc->signal_draw(), [disc](const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->arc(disc->get_allocated_width() / 2.0, disc->get_allocated_height() / 2.0, 16, 0, 2 * G_PI);
    cr->set_source_rgb(1, 1, 1);
    cr->fill();
    return false;
  });
  auto* checkIcon = Gtk::make_managed<Gtk::Overlay>();
  checkIcon->set_name("presentation_save_success_check");
  checkIcon->set_halign(Gtk::ALIGN_CENTER);
  checkIcon->add(*disc);
  auto* check = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kCheckCircleIcon), 48, core::Color(kSuccessGreen));
  check->set_halign(Gtk::ALIGN_CENTER);
  check->set_valign(Gtk::ALIGN_CENTER);
  checkIcon->add_overlay(*check);
  check_ = checkIcon;
  pack_start(*checkIcon, false, false);
  auto* text = label(texts.saved, "large", "presentation_save_success_text");
  text->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*text, false, false);
  close_ = Gtk::make_managed<Gtk::Button>(texts.close);
  close_->set_name("presentation_save_success_close");
  close_->set_relief(Gtk::RELIEF_NONE);
  close_->set_halign(Gtk::ALIGN_CENTER);
  connectHandler(close_->signal_clicked(), [onClose] {
    if (onClose) onClose();
  });
  pack_start(*close_, false, false);
  show_all_children();
}

// ---- the dialog and its outcomes --------------------------------------------------------------------------------

PresentationSaveDialog::PresentationSaveDialog(Gtk::Widget& context, std::shared_ptr<PresentationBloc> bloc,
                                               const PresentationTexts& texts, bool popOnCancel)
    : bloc_(std::move(bloc)), texts_(texts), popOnCancel_(popOnCancel) {
  parent_ = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  std::weak_ptr<bool> alive = alive_;
  form_ = Gtk::make_managed<PresentationSaveDialogWidget>(bloc_, texts_, [this, alive] {
    if (alive.lock()) close();
  });
  // A tap outside closes it, as Cancel does.
  dialog_ = std::make_unique<core::DialogWithScaffoldMessager>(form_, true);
  dialog_->set_name("presentation_save_dialog_window");
  // Named by what it does, not by the program.
  dialog_->set_title(texts_.savePresentation);
  dialog_->set_modal(true);
  if (parent_) dialog_->set_transient_for(*parent_);
  connectHandler(dialog_->signal_response(), [this, alive](int) {
    if (alive.lock()) close();
  });
  // Only outcomes after opening count.
  handled_ = bloc_->state().outcome;
  states_ = bloc_->stream().listen([this, alive](PresentationState state) {
    if (alive.lock()) onState(state);
  });
  dialog_->show_all();
  dialog_->present();
}

PresentationSaveDialog::~PresentationSaveDialog() {
  *alive_ = false;
  if (states_) detached(states_->cancel());
  if (dialog_) dialog_->hide();
  if (success_) success_->hide();
}

bool PresentationSaveDialog::isOpen() const { return dialog_ && dialog_->get_visible(); }

void PresentationSaveDialog::close() {
  if (dialog_) dialog_->hide();
}

void PresentationSaveDialog::onState(const PresentationState& state) {
  if (state.outcome == handled_) return;
  handled_ = state.outcome;
  switch (state.stage) {
    case PresentationStage::confirmSaveOverwrite:
      if (state.saveData) askToReplace(*state.saveData);
      break;
    case PresentationStage::presentationSavedError:
      if (isOpen()) core::FloatingSnackBar::showOn(dialog_->messageHost(), texts_.saveError, core::SnackBarType::error);
      break;
    case PresentationStage::presentationSavedSuccessfully:
      close();
      showSuccess();
      break;
    default:
      break;
  }
}

void PresentationSaveDialog::askToReplace(SaveData data) {
  core::ConfirmDialogOptions o;
  o.title = texts_.savePresentation;
  o.message = texts_.overwriteMessage;
  o.cancelLabel = texts_.cancel;
  o.confirmLabel = texts_.confirm;
  o.cancelButtonKey = "presentation_overwrite_cancel";
  o.confirmButtonKey = "presentation_overwrite_confirm";
  std::weak_ptr<bool> alive = alive_;
  Gtk::Widget& context = isOpen() ? static_cast<Gtk::Widget&>(*dialog_) : static_cast<Gtk::Widget&>(*parent_);
  auto bloc = bloc_;
  core::showConfirmDialog(context, std::move(o))
      .onComplete([this, alive, bloc, data](const Future<std::optional<bool>>& answer) {
        bool yes = !answer.hasError() && answer.result() == std::optional<bool>(true);
        if (yes) {
          if (!bloc->isClosed()) {
            SaveOverwriteConfirmation e;
            e.saveData = data;
            bloc->send(std::move(e));
          }
          return;
        }
        if (alive.lock() && popOnCancel_) close();
      });
}

void PresentationSaveDialog::showSuccess() {
  std::weak_ptr<bool> alive = alive_;
  success_ = std::make_unique<Gtk::Dialog>();
  success_->set_name("presentation_save_success_dialog");
  success_->set_title(texts_.saved);
  success_->set_modal(true);
  success_->set_decorated(false);
  if (parent_) success_->set_transient_for(*parent_);
  auto* view = Gtk::make_managed<PresentationSaveDialogSuccess>(texts_, [this, alive] {
    if (alive.lock() && success_) success_->hide();
  });
  success_->get_content_area()->pack_start(*view, true, true);
  connectHandler(success_->signal_response(), [this, alive](int) {
    if (alive.lock() && success_) success_->hide();
  });
  success_->show_all();
  success_->present();
}

}  // namespace veltra::match_analysis::presentation
