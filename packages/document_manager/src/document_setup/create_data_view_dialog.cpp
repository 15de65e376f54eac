#include "veltra/document_manager/document_setup/create_data_view_dialog.h"

#include <algorithm>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_setup/columns_body.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::document_manager {

namespace async = platform::async;

namespace {

struct CdvTexts {
  std::string title, boxTitle, boxFirst, boxSecond, heading, back, apply, loadError;
};

CdvTexts cdvTexts(bool pt) {
  if (pt)
    return {"Campos",
            "Escolha de campos",
            "Por favor, selecione as tabelas e os respetivos itens que deseja incluir no seu formulário antes de "
            "continuar.",
            "Pode escolher campos de várias tabelas para personalizar a sua visualização",
            "Indica os campos que pretende inserir no formulário",
            "Voltar",
            "Aplicar",
            "Ocorreu um erro."};
  return {"Fields",
          "Field selection",
          "Please select the tables and their respective items you want to include in your form before continuing.",
          "You can choose fields from multiple tables to customize your view",
          "Indicate the fields you want to insert in the form",
          "Back",
          "Apply",
          "An error occurred."};
}

void cdvStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

constexpr int kCdvGap = 16;

struct CdvRun : std::enable_shared_from_this<CdvRun> {
  std::shared_ptr<core::DialogWithScaffoldMessager> dialog;
  Gtk::Box* content = nullptr;
  Gtk::Widget* placeholder = nullptr;
  ColumnsBody* body = nullptr;
  async::Completer<std::optional<DataViewFields>> done;
  bool finished = false;
  std::shared_ptr<FieldSelection> selected = std::make_shared<FieldSelection>();
  std::shared_ptr<VirtualColumnsSelection> virtuals = std::make_shared<VirtualColumnsSelection>();
  async::LoopRef loop;

  void finish(std::optional<DataViewFields> result) {
    if (finished) return;
    finished = true;
    done.complete(std::move(result));
    if (dialog) dialog->hide();
  }
};

// The edited view's columns first, then the body over them; on failure the body starts empty and says so.
async::Future<void> cdvPrepare(std::weak_ptr<CdvRun> weak, CreateDataViewDialogServices services,
                               DMDataSource dataSource, dsrc::DataViewPtr dataView, std::function<void()> makeBody,
                               std::string loadError) {
  std::optional<DataViewFields> prepared;
  try {
    auto preparing =
        prepareDataViewFields(services.dataSources, dataSource, dataView, services.references, services.formulas);
    prepared = co_await preparing;
  } catch (...) {
    platform::logging::Logger("CreateDataViewDialog")
        .warning("The data view's columns could not be prepared", platform::logging::errorText(std::current_exception()));
  }
  auto r = weak.lock();
  if (!r || r->finished) co_return;
  if (prepared) {
    *r->selected = std::move(prepared->selectedColumns);
    *r->virtuals = std::move(prepared->virtualColumns);
  }
  makeBody();
  if (prepared || !r->dialog) co_return;
  Glib::signal_idle().connect_once([weak, loadError] {
    auto rr = weak.lock();
    if (!rr || rr->finished || !rr->dialog) return;
    core::FloatingSnackBar::showOn(rr->dialog->messageHost(), loadError, core::SnackBarType::error);
  });
}

}  // namespace

async::Future<std::optional<DataViewFields>> showCreateDataViewDialog(Gtk::Widget& context,
                                                                      flows::FormulaContexts formulaContexts,
                                                                      DMDataSource dataSource,
                                                                      CreateDataViewDialogServices services,
                                                                      dsrc::DataViewPtr dataView) {
  auto run = std::make_shared<CdvRun>();
  if (auto* loop = async::Loop::currentOrNull()) run->loop = loop->ref();
  const auto texts = cdvTexts(services.portuguese);
  const auto& scheme = core::mainTheme().colorScheme;

  auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  frame->set_name("dm_dataview_dialog");
  // Shorter than designed over a shorter window, so that Apply stays on the screen; the lists scroll.
  int frameHeight = 164 + 512 + 88 + 2 * kCdvGap;
  constexpr int kLeastFrameHeight = 480, kAroundFrame = 2 * kCdvGap + 48;
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel());
      top && top->get_is_toplevel() && top->get_height() >= kLeastFrameHeight + kAroundFrame)
    frameHeight = std::min(frameHeight, top->get_height() - kAroundFrame);
  frame->set_size_request(1097 + 2 * kCdvGap, frameHeight);
  frame->set_margin_start(kCdvGap);
  frame->set_margin_end(kCdvGap);
  frame->set_margin_top(kCdvGap);
  frame->set_margin_bottom(kCdvGap);

  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  header->set_size_request(-1, 164);
  auto* titleRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
  auto* title = Gtk::manage(new Gtk::Label(texts.title));
  title->set_xalign(0);
  cdvStyle(*title, "label { font-size: 22px; font-weight: 500; }");
  titleRow->pack_start(*title, true, true);
  auto* close = Gtk::manage(new Gtk::Button());
  close->set_name("dm_dataview_dialog_close");
  close->set_relief(Gtk::RELIEF_NONE);
  close->add(*Gtk::manage(new core::IconLabel(0xE5CD, 24)));
  titleRow->pack_end(*close, false, false);
  header->pack_start(*titleRow, false, false);
  header->pack_start(*Gtk::manage(new Gtk::Box()), false, false, 10);
  auto* info = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  cdvStyle(*info, "box { background: " + core::cssColor(scheme.surfaceContainerLowOrSurface()) +
                      "; border-radius: 8px; padding: 12px 16px; }");
  info->pack_start(*Gtk::manage(new core::IconLabel(0xE88E, 24, scheme.primary)), false, false);
  auto* infoText = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  auto* boxTitle = Gtk::manage(new Gtk::Label(texts.boxTitle));
  boxTitle->set_xalign(0);
  cdvStyle(*boxTitle, "label { font-weight: bold; }");
  auto* boxText = Gtk::manage(new Gtk::Label(texts.boxFirst + "\n" + texts.boxSecond));
  boxText->set_xalign(0);
  boxText->set_line_wrap(true);
  infoText->pack_start(*boxTitle, false, false);
  infoText->pack_start(*boxText, false, false);
  info->pack_start(*infoText, true, true);
  header->pack_start(*info, false, false);
  frame->pack_start(*header, false, false);

  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_size_request(33, 33);
  spinner->start();
  frame->pack_start(*spinner, true, true);
  run->content = frame;
  run->placeholder = spinner;

  run->dialog = std::make_shared<core::DialogWithScaffoldMessager>(frame);
  auto& dialog = *run->dialog;
  dialog.set_title(texts.title);
  dialog.set_modal(true);
  dialog.set_resizable(false);
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel()); top && top->get_is_toplevel())
    dialog.set_transient_for(*top);
  std::weak_ptr<CdvRun> weak = run;
  close->signal_clicked().connect([weak] {
    if (auto r = weak.lock()) r->finish(std::nullopt);
  });
  // Escape (the dialog's close) and the window's own close give nothing.
  dialog.signal_response().connect([weak](int) {
    if (auto r = weak.lock()) r->finish(std::nullopt);
  });
  dialog.signal_hide().connect([run] {
    // The dialog goes once its own handlers have returned.
    Glib::signal_idle().connect_once([run] {
      run->body = nullptr;
      run->dialog.reset();
    });
  });

  auto makeBody = [weak, dataSource, services, formulaContexts, dataView, texts]() {
    auto r = weak.lock();
    if (!r || r->finished) return;
    ColumnsBodyInputs in;
    in.width = 1097;
    in.dmDataSource = dataSource;
    in.bottomBarHeight = 88;
    in.selectedColumns = r->selected;
    in.virtualColumns = r->virtuals;
    std::weak_ptr<CdvRun> w = r;
    in.onSelectionChanged = [w](const FieldSelection& selection) {
      if (auto rr = w.lock()) *rr->selected = selection;
      return true;
    };
    in.onApply = [w] {
      auto rr = w.lock();
      if (!rr || rr->selected->empty()) return;
      rr->finish(DataViewFields{*rr->selected, *rr->virtuals});
    };
    in.onClose = [w] {
      if (auto rr = w.lock()) rr->finish(std::nullopt);
    };
    in.actionType = DataViewActionType::readAndWrite;
    in.columnsTitle = texts.heading;
    in.cancelLabel = texts.back;
    in.applyLabel = texts.apply;
    in.closeOnApply = false;
    in.dataView = dataView;
    in.formulaContexts = formulaContexts;
    in.dataSourceService = services.dataSources;
    in.formulaFields = services.formulaFields;
    in.portuguese = services.portuguese;
    r->content->remove(*r->placeholder);
    r->placeholder = nullptr;
    r->body = Gtk::manage(new ColumnsBody(std::move(in)));
    r->content->pack_start(*r->body, true, true);
    r->body->show();
    // Enter applies, as the window's default, whenever Apply may be pressed.
    r->body->applyButton().set_can_default(true);
    r->dialog->set_default(r->body->applyButton());
  };

  dialog.show_all();
  dialog.present();

  if (!dataView) {
    makeBody();
  } else {
    async::unawaited(cdvPrepare(weak, services, dataSource, dataView, makeBody, texts.loadError));
  }
  return run->done.future();
}

}  // namespace veltra::document_manager
