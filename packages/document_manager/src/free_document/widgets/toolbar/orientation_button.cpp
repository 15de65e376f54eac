#include "veltra/document_manager/free_document/widgets/toolbar/orientation_button.h"

#include <gtkmm/separator.h>

#include "veltra/document_manager/free_document/bloc/template_format_page_events.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::ui::connectHandler;

const char* obText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

}  // namespace

std::optional<OrientationValue> toolbarOrientation(const TemplateFormatState& state, bool defaultPortrait) {
  if (!state.isFormatting()) return std::nullopt;
  const auto index = static_cast<std::size_t>(std::max(0, state.selectedPageIndex().value_or(0)));
  const auto& pages = state.model().templateDocument.pagesPortrait;
  const bool portrait = index < pages.size() ? static_cast<bool>(pages[index]) : defaultPortrait;
  return portrait ? OrientationValue::portrait : OrientationValue::landscape;
}

ApplyMode toolbarApplyMode(const TemplateFormatState& state) {
  return state.isFormatting() && state.selectedPageIndex() ? ApplyMode::current : ApplyMode::all;
}

OrientationMenuModel::OrientationMenuModel(OrientationValue orientation, ApplyMode mode)
    : input_(orientation), orientation_(orientation), original_(orientation), inputMode_(mode), mode_(mode),
      originalMode_(mode) {}

void OrientationMenuModel::open() {
  original_ = orientation_ = input_;
  originalMode_ = mode_ = inputMode_;
}

void OrientationMenuModel::setInputs(OrientationValue orientation, ApplyMode mode) {
  if (orientation != input_ && orientation != orientation_) orientation_ = original_ = orientation;
  if (mode != inputMode_ && mode != mode_) mode_ = originalMode_ = mode;
  input_ = orientation;
  inputMode_ = mode;
}

std::shared_ptr<const TemplateFormatEvent> OrientationMenuModel::apply() {
  original_ = orientation_;
  originalMode_ = mode_;
  return std::make_shared<const ChangePageOrientation>(orientation_, mode_ == ApplyMode::all);
}

void OrientationMenuModel::cancel() {
  orientation_ = original_;
  mode_ = originalMode_;
}

OrientationButton::OrientationButton(SendToEditor send, OrientationValue orientation, ApplyMode mode)
    : ToolbarMenuButton("dm_toolbar_orientation"), send_(std::move(send)), model_(orientation, mode) {
  face().pack_start(*Gtk::manage(new core::IconLabel(0xF678, 22)), Gtk::PACK_SHRINK);
  auto& m = menu();
  m.set_orientation(Gtk::ORIENTATION_VERTICAL);
  m.set_spacing(8);
  m.set_size_request(320, -1);
  title_.set_xalign(0);
  m.pack_start(title_, Gtk::PACK_SHRINK);
  m.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  applyToLabel_.set_xalign(0);
  m.pack_start(applyToLabel_, Gtk::PACK_SHRINK);
  applyTo_.set_name("dm_toolbar_orientation_apply_to");
  m.pack_start(applyTo_, Gtk::PACK_SHRINK);
  auto* radios = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  radios->set_homogeneous(true);
  landscape_.join_group(portrait_);
  portrait_.set_label("Vertical");
  landscape_.set_label("Horizontal");
  radios->pack_start(portrait_, true, true);
  radios->pack_start(landscape_, true, true);
  m.pack_start(*radios, Gtk::PACK_SHRINK);
  notice_.set_line_wrap(true);
  notice_.set_max_width_chars(40);
  notice_.set_xalign(0);
  m.pack_start(notice_, Gtk::PACK_SHRINK);
  auto* actions = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  actions->pack_end(apply_, Gtk::PACK_SHRINK);
  actions->pack_end(cancel_, Gtk::PACK_SHRINK);
  apply_.get_style_context()->add_class("suggested-action");
  apply_.set_name("dm_toolbar_orientation_apply");
  cancel_.set_name("dm_toolbar_orientation_cancel");
  m.pack_start(*actions, Gtk::PACK_SHRINK);

  connectHandler(applyTo_.signal_changed(), [this] {
    if (filling_) return;
    const int row = applyTo_.get_active_row_number();
    if (row >= 0) model_.pickMode(row == 0 ? ApplyMode::all : ApplyMode::current);
  });
  connectHandler(portrait_.signal_toggled(), [this] {
    if (!filling_ && portrait_.get_active()) model_.pick(OrientationValue::portrait);
  });
  connectHandler(landscape_.signal_toggled(), [this] {
    if (!filling_ && landscape_.get_active()) model_.pick(OrientationValue::landscape);
  });
  connectHandler(apply_.signal_clicked(), [this] {
    auto event = model_.apply();
    close();
    if (send_) send_(std::move(event));
  });
  connectHandler(cancel_.signal_clicked(), [this] {
    model_.cancel();
    show();
    close();
  });
  // Opening starts from the document's real orientation again.
  connectHandler(button().signal_clicked(), [this] {
    if (open()) {
      model_.open();
      show();
    }
  });
  show();
}

void OrientationButton::update(OrientationValue orientation, ApplyMode mode, bool portuguese) {
  portuguese_ = portuguese;
  model_.setInputs(orientation, mode);
  show();
}

void OrientationButton::show() {
  filling_ = true;
  const bool pt = portuguese_;
  button().set_tooltip_text(obText(pt, "Orientation", "Orientação"));
  title_.set_markup(std::string("<b>") + obText(pt, "Orientation", "Orientação") + "</b>");
  applyToLabel_.set_text(obText(pt, "Apply to", "Aplicar a"));
  applyTo_.remove_all();
  applyTo_.append(obText(pt, "Entire document", "Todo o documento"));
  applyTo_.append(obText(pt, "Selected page", "Página selecionada"));
  applyTo_.set_active(model_.mode() == ApplyMode::all ? 0 : 1);
  (model_.orientation() == OrientationValue::portrait ? portrait_ : landscape_).set_active(true);
  notice_.set_markup(std::string("<b>") + obText(pt, "The formatting", "A formatação") + "</b>" +
                     Glib::Markup::escape_text(obText(
                         pt, " will be changed, may result in loss of element positioning. You can revert this with \"undo\".",
                         " será alterada, poderá resultar na perda do posicionamento dos elementos. Pode reverter esta "
                         "situação com o \"undo\".")).raw());
  cancel_.set_label(obText(pt, "Cancel", "Cancelar"));
  apply_.set_label(obText(pt, "Apply", "Aplicar"));
  filling_ = false;
}

}  // namespace veltra::document_manager
