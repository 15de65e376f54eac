#include "veltra/dynamic_database_manager/designer/option_set_dialog.h"

#include <gtkmm/stylecontext.h>

#include <veltra/core/shared/l10n/core_localizations.h>

#include "designer_dialog.h"
#include "veltra/dynamic_database_manager/designer/option_sets_panel.h"
#include "veltra/dynamic_database_manager/l10n/designer_dialog_texts.h"

namespace veltra::dynamic_database_manager {

namespace {

std::optional<Tsid> linkedSet(const DDMBlocModel& model, Tsid rowId) {
  const auto table = model.selectedTableId();
  if (!table) return std::nullopt;
  auto links = model.columnsOptions().find(*table);
  if (links == model.columnsOptions().end()) return std::nullopt;
  auto link = links->second.find(rowId);
  if (link == links->second.end()) return std::nullopt;
  return link->second;
}

class OptionSetDialog final : public DesignerDialog {
 public:
  OptionSetDialog(Gtk::Widget& context, std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row)
      : DesignerDialog(context, designerDialogTexts(bloc->texts()->localeName()).optionsList, "ddm_option_set_dialog"),
        panel_(bloc, row, [this](const std::string& text) { showMessage(text); }, true) {
    const auto common = core::lookupCoreLocalizations(core::Locale(bloc->texts()->localeName()));
    set_default_size(520, 480);
    message_ = dialogLabel("", "body-small");
    message_->set_name("ddm_option_set_message");
    message_->get_style_context()->add_class("error");
    message_->set_line_wrap(true);
    message_->set_max_width_chars(60);
    message_->set_no_show_all(true);
    body().pack_start(*message_, false, false);
    body().pack_start(panel_, true, true);
    auto* close = Gtk::manage(new Gtk::Button(common->close()));
    close->set_name("ddm_option_set_close");
    close->get_style_context()->add_class("text-button");
    close->set_halign(Gtk::ALIGN_END);
    close->signal_clicked().connect([this] { left(); });
    body().pack_start(*close, false, false);
  }

 private:
  void showMessage(const std::string& text) {
    if (!message_) return;
    message_->set_text(text);
    message_->set_visible(!text.empty());
  }
  void confirmed() override { panel_.confirm(); }
  void left() override { finish(); }

  OptionSetsPanel panel_;
  Gtk::Label* message_ = nullptr;
};

}  // namespace

Gtk::Button* optionSetButton(const DDMBlocModel& model, Tsid rowId, const std::string& localeName,
                             std::function<void()> onClick) {
  const auto linked = linkedSet(model, rowId);
  std::string label = designerDialogTexts(localeName).optionsList;
  std::string entries;
  if (linked)
    if (auto set = model.options().find(*linked); set != model.options().end()) {
      label = set->second.name;
      if (set->second.listingOptions)
        for (const auto& o : set->second.listingOptions.value()) entries += (entries.empty() ? "" : ", ") + o.option;
    }
  auto* b = Gtk::manage(new Gtk::Button(label));
  b->set_name("ddm_column_options:" + rowId.toDecimal());
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->get_style_context()->add_class("text-button");
  if (!entries.empty()) b->set_tooltip_text(entries);
  b->signal_clicked().connect(std::move(onClick));
  return b;
}

void showOptionSetDialog(Gtk::Widget& context, std::shared_ptr<DynamicDatabaseManagerBloc> bloc, SelectedEntity row) {
  auto* dialog = new OptionSetDialog(context, std::move(bloc), row);
  dialog->show_all();
}

}  // namespace veltra::dynamic_database_manager
