#include "video_export/window/export_dialog.h"

#include "veltra/core/shared/widgets/dialogs.h"
#include "presentation/widgets/choice_widget.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/assets_manager/folder_picker.h"
#include "veltra/match_analysis/match_analysis_service.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::video_export {

namespace async = platform::async;

namespace {

constexpr std::uint32_t kFolderIcon = 0xE2C7;
constexpr std::uint32_t kGalleryIcon = 0xE413;
constexpr std::uint32_t kSaveIcon = 0xE161;

Gtk::Label* sectionLabel(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>();
  l->set_text(Glib::ustring(text).uppercase());
  l->set_xalign(0);
  l->get_style_context()->add_class("dim-label");
  return l;
}

}  // namespace

FolderPicker folderPickerOf(std::shared_ptr<assets_manager::FolderPickerService> service) {
  return [service](Gtk::Window* parent, std::string title) { return service->pickDirectory(std::move(title), parent); };
}

ExportConfigurationDialog::ExportConfigurationDialog(Gtk::Window* parent, FolderPicker picker, bool portuguese)
    : picker_(std::move(picker)), texts_(ExportDialogTexts::forLanguage(portuguese)), model_(portuguese) {
  set_name("export-configuration-dialog");
  set_title(texts_.header);
  set_modal(true);
  if (parent) set_transient_for(*parent);
  set_default_size(560, -1);
  auto* area = get_content_area();
  auto* header = Gtk::make_managed<Gtk::Label>(texts_.header);
  header->set_xalign(0);
  header->set_margin_start(24);
  header->set_margin_top(16);
  header->set_margin_bottom(16);
  auto attrs = Pango::AttrList();
  auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attrs.insert(bold);
  header->set_attributes(attrs);
  area->pack_start(*header, Gtk::PACK_SHRINK);
  area->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  body->set_border_width(24);
  body->pack_start(*sectionLabel(texts_.destination), Gtk::PACK_SHRINK);
  using Choice = presentation::ChoiceGridValue<ExportDestination>;
  auto* choices = Gtk::make_managed<presentation::ChoiceWidget<ExportDestination>>(
      std::vector<Choice>{{ExportDestination::folder, texts_.folderTitle, texts_.folderDescription, true,
                           core::outlinedIcon(kFolderIcon)},
                          {ExportDestination::assetsManager, texts_.galleryTitle, texts_.galleryDescription, false,
                           core::outlinedIcon(kGalleryIcon)}},
      model_.destination(), [this](ExportDestination d) {
        model_.chooseDestination(d);
        destinations_->setSelected(model_.destination());
        refresh();
      });
  destinations_ = choices;
  body->pack_start(*choices, Gtk::PACK_SHRINK);

  body->pack_start(*sectionLabel(texts_.saveLocation), Gtk::PACK_SHRINK);
  auto* folderRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  folderRow->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kFolderIcon), 20), Gtk::PACK_SHRINK);
  folderText_.set_xalign(0);
  folderText_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  folderRow->pack_start(folderText_, Gtk::PACK_EXPAND_WIDGET);
  select_.set_label(texts_.select);
  connectHandler(select_.signal_clicked(), [this] { async::unawaited(selectFolder(this, alive_)); });
  folderRow->pack_end(select_, Gtk::PACK_SHRINK);
  body->pack_start(*folderRow, Gtk::PACK_SHRINK);

  auto* nameLabel = Gtk::make_managed<Gtk::Label>(texts_.fileName);
  nameLabel->set_xalign(0);
  body->pack_start(*nameLabel, Gtk::PACK_SHRINK);
  name_.set_max_length(100);
  name_.set_activates_default(false);
  connectHandler(name_.signal_changed(), [this] {
    model_.setName(name_.get_text());
    refresh();
  });
  connectHandler(name_.signal_activate(), [this] {
    if (auto c = model_.start()) finish(c);
  });
  body->pack_start(name_, Gtk::PACK_SHRINK);
  problem_.set_xalign(0);
  problem_.set_line_wrap(true);
  problem_.get_style_context()->add_class("error");
  body->pack_start(problem_, Gtk::PACK_SHRINK);
  auto* note = Gtk::make_managed<Gtk::Label>(texts_.mandatory);
  note->set_xalign(0);
  note->get_style_context()->add_class("dim-label");
  body->pack_start(*note, Gtk::PACK_SHRINK);
  scroller->add(*body);
  area->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  area->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);

  add_button(texts_.cancel, Gtk::RESPONSE_CANCEL);
  start_ = add_button(texts_.start, Gtk::RESPONSE_OK);
  start_->get_style_context()->add_class("suggested-action");
  connectHandler(signal_response(), [this](int response) {
    if (response == Gtk::RESPONSE_OK) {
      if (auto c = model_.start()) finish(c);
      return;
    }
    finish(std::nullopt);
  });
  show_all_children();
  name_.grab_focus();
  refresh();
}

void ExportConfigurationDialog::refresh() {
  const auto& folder = model_.folder();
  folderText_.set_text(folder ? *folder : texts_.selectFolder);
  auto style = folderText_.get_style_context();
  // Once a name is typed, the missing folder is what holds Start back: it is marked, no longer muted.
  bool folderMissing = !folder && !trimmedName(model_.name()).empty();
  if (folder || folderMissing) {
    style->remove_class("dim-label");
  } else {
    style->add_class("dim-label");
  }
  if (folderMissing) {
    style->add_class("error");
  } else {
    style->remove_class("error");
  }
  auto problem = model_.nameProblem();
  problem_.set_text(problem ? *problem : "");
  problem_.set_visible(problem.has_value());
  if (start_) {
    start_->set_sensitive(model_.canStart());
    // A disabled Start tells what it waits for.
    auto hint = model_.startHint();
    start_->set_tooltip_text(hint ? *hint : "");
    start_->set_has_tooltip(hint.has_value());
  }
}

void ExportConfigurationDialog::finish(std::optional<ExportConfiguration> configuration) {
  if (done_.isCompleted()) return;
  done_.complete(std::move(configuration));
  hide();
}

async::Future<void> ExportConfigurationDialog::selectFolder(ExportConfigurationDialog* self, std::shared_ptr<bool> alive) {
  auto picking = self->picker_(self, self->texts_.selectFolder);
  auto folder = co_await picking;
  // The dialog may have closed meanwhile.
  if (!*alive) co_return;
  self->model_.folderChosen(folder);
  self->refresh();
}

async::Future<std::optional<ExportConfiguration>> showExportConfigurationDialog(Gtk::Window* parent, FolderPicker picker,
                                                                                bool portuguese) {
  auto* dialog = new ExportConfigurationDialog(parent, std::move(picker), portuguese);
  dialog->show();
  auto waiting = dialog->result();
  auto configuration = co_await waiting;
  // Destroyed once the current event is handled.
  onIdleOnce([dialog] { delete dialog; });
  co_return configuration;
}

VideoExportButton::VideoExportButton(std::vector<presentation::PlayableAnnotatedPtr> cuts, ExportLaunchFunction launch,
                                     FolderPicker picker, bool portuguese)
    : VideoExportButton([cuts] { return cuts; }, std::move(launch), std::move(picker), portuguese) {}

VideoExportButton::VideoExportButton(ExportCutsSource cuts, ExportLaunchFunction launch, FolderPicker picker,
                                     bool portuguese)
    : cuts_(std::move(cuts)), launch_(std::move(launch)), picker_(std::move(picker)), portuguese_(portuguese) {
  set_name("video-export-button");
  set_relief(Gtk::RELIEF_NONE);
  add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kSaveIcon), 24));
  set_tooltip_text(portuguese_ ? "Exportar vídeo" : "Export video");
  connectHandler(signal_clicked(), [this] {
    std::shared_ptr<bool> alive = alive_;
    ExportButtonActions actions;
    actions.portuguese = portuguese_;
    actions.openDialog = [this, alive]() -> async::Future<std::optional<ExportConfiguration>> {
      // Into the frame before the first wait: the lambda may not outlive it.
      VideoExportButton* self = this;
      std::shared_ptr<bool> live = alive;
      auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
      auto* dialog = new ExportConfigurationDialog(window, picker_, portuguese_);
      dialog_ = dialog;
      dialog->show();
      auto waiting = dialog->result();
      auto configuration = co_await waiting;
      if (*live && self->dialog_ == dialog) self->dialog_ = nullptr;
      onIdleOnce([dialog] { delete dialog; });
      co_return configuration;
    };
    actions.launch = launch_;
    actions.mounted = [this, alive] { return *alive && get_toplevel() && get_toplevel()->get_is_toplevel(); };
    actions.showSnackBar = [this, alive](const std::string& text) {
      if (!*alive) return;
      try {
        core::FloatingSnackBar::show(*this, text);
      } catch (const std::logic_error&) {
        // No message host around the button: nothing to show it in.
      }
    };
    auto cuts = cuts_ ? cuts_() : std::vector<presentation::PlayableAnnotatedPtr>{};
    async::unawaited(runExportFromButton(std::move(actions), std::move(cuts)));
  });
}

std::function<Gtk::Widget*(ExportCutsSource)> presentationExportButton(VideoExportServices services,
                                                                      std::shared_ptr<MatchAnalysisServicePrivate> module) {
  if (!services.windows || !module) return {};
  if (!services.router) services.router = installExportMessageRouter(services.windows);
  std::weak_ptr<MatchAnalysisServicePrivate> weak = module;
  auto dir = [weak]() -> async::Future<std::string> {
    auto m = weak.lock();
    if (!m) throw std::runtime_error("The match analysis module has gone");
    return m->getMatchAnalysisDir();
  };
  auto launch = desktopExportLaunch(services.windows, services.router, dir);
  auto pickerService = services.folderPicker ? services.folderPicker
                                             : std::make_shared<assets_manager::FolderPickerServiceImpl>();
  auto picker = folderPickerOf(pickerService);
  bool portuguese = module->inPortuguese();
  return [launch, picker, portuguese](ExportCutsSource cuts) -> Gtk::Widget* {
    return Gtk::make_managed<VideoExportButton>(std::move(cuts), launch, picker, portuguese);
  };
}

}  // namespace veltra::match_analysis::video_export
