#include "veltra/document_manager/document_setup/data_source_panel.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>

#include <cmath>
#include <map>

#include "veltra/core/shared/models/icon_data.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/document_manager/document/panel_inputs.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/document_setup/document_setup_bloc.h"
#include "veltra/document_manager/utils/data_source_editing.h"
#include "veltra/dynamic_database_manager/designer/designer_components.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/frame_clock.h"

namespace veltra::document_manager {

namespace async = platform::async;

namespace {

constexpr std::uint32_t kDspArrowCodePoint = 0xE5CC;   // chevron right
constexpr std::uint32_t kDspEmptyCodePoint = 0xE1DB;   // storage
constexpr std::uint32_t kDspCheckCodePoint = 0xE5CA;   // check
constexpr int kDspCategoryMs = 150;

void dspStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void dspClear(Gtk::Box& box) {
  for (auto* child : box.get_children()) box.remove(*child);
}

Gtk::Label* dspLabel(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_xalign(0);
  return label;
}

}  // namespace

struct DataSourcePanel::State : std::enable_shared_from_this<DataSourcePanel::State> {
  DataSourcePanelInputs in;
  std::shared_ptr<DataSourcePanelModel> model;
  async::LoopRef loop;
  DataSourcePanel* self = nullptr;
  TemplateTextField* name = nullptr;
  Gtk::Box* chips = nullptr;
  Gtk::Box* listing = nullptr;
  bool renderQueued = false;
  bool rendering = false;
  int drawn = 0;
  std::shared_ptr<platform::ui::FrameClock> clock;
  // Each category's opening, kept across the listing's renders: the arrow turning a quarter and the body growing
  // from nothing to its height (or back), and the widgets of the latest render that show them.
  struct Opening {
    std::shared_ptr<platform::ui::AnimationController> turn;
    Gtk::DrawingArea* arrow = nullptr;
    Gtk::ScrolledWindow* body = nullptr;
    int bodyHeight = 0;
  };
  std::map<std::string, Opening> openings;

  template <class F>
  void inLoop(F f) {
    if (auto* l = loop.get()) {
      async::Loop::Scope scope(*l);
      f();
    } else {
      f();
    }
  }

  void scheduleRender() {
    if (renderQueued) return;
    renderQueued = true;
    std::weak_ptr<State> weak = weak_from_this();
    Glib::signal_idle().connect_once([weak] {
      if (auto s = weak.lock()) {
        s->renderQueued = false;
        s->render();
      }
    });
  }

  void render() {
    if (!self) return;
    rendering = true;
    renderChips();
    renderListing();
    rendering = false;
    ++drawn;
  }

  void renderChips() {
    dspClear(*chips);
    const bool hasMain = model->selection().main.has_value();
    std::weak_ptr<State> weak = weak_from_this();
    for (const auto& source : model->dataSources()) {
      const std::string name = source->dataSourceName();
      auto* chip = Gtk::manage(new Gtk::ToggleButton());
      chip->set_name("dm_datasource_dialog_source:" + name);
      auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
      const bool selected = name == model->chipName();
      if (selected) row->pack_start(*Gtk::manage(new core::IconLabel(kDspCheckCodePoint, 16)), false, false);
      row->pack_start(*dspLabel(dataSourceLabel(name, in.portuguese)), false, false);
      chip->add(*row);
      chip->set_active(selected);
      chip->set_sensitive(chipPressable(name, model->chipName(), hasMain));
      dspStyle(*chip, "button { border-radius: 8px; padding: 4px 12px; }");
      chip->signal_toggled().connect([weak, name] {
        auto s = weak.lock();
        if (!s || s->rendering) return;
        s->inLoop([&] { async::unawaited(s->model->pressChip(name)); });
        s->scheduleRender();
      });
      chips->pack_start(*chip, false, false);
    }
    chips->show_all();
  }

  Gtk::Widget* tableItem(Tsid id, const std::string& tableName) {
    const auto flags = tableItemFlags(id, model->selection(), model->softDeletedIds());
    const auto& texts = dataSourcePanelTexts(in.portuguese);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->set_size_request(-1, 56);
    auto* box = Gtk::manage(new Gtk::CheckButton());
    box->set_name("dm_datasource_dialog_table:" + id.toString());
    box->set_active(flags.selected || flags.related);
    box->set_sensitive(flags.enabled);
    // The whole name shows only when it is cut; a blocked row's own tooltip is the row's.
    const core::TextStyle& body = core::mainTheme().textTheme.bodyLarge;
    auto* label = Gtk::manage(new core::OverflowTextTooltip(
        tableName, {body.fontFamily, body.fontSize, body.fontWeight, body.letterSpacing}));
    if (!(flags.selected || flags.related)) dspStyle(label->label(), "label { opacity: 0.75; }");
    box->add(*label);
    row->pack_start(*box, true, true);
    if (flags.related) {
      auto* related = dspLabel(texts.related);
      related->set_name("dm_datasource_dialog_related:" + id.toString());
      related->set_valign(Gtk::ALIGN_CENTER);
      dspStyle(*related, "label { border-radius: 8px; padding: 2px 8px; background: " +
                             core::cssColor(core::mainTheme().colorScheme.secondaryContainer) + "; }");
      row->pack_end(*related, false, false);
    }
    if (flags.reselectBlocked) row->set_tooltip_text(texts.blocked);
    std::weak_ptr<State> weak = weak_from_this();
    box->signal_toggled().connect([weak, id] {
      auto s = weak.lock();
      if (!s || s->rendering) return;
      s->inLoop([&] { async::unawaited(s->model->toggleTable(id)); });
    });
    return row;
  }

  Opening& openingOf(const std::string& category, bool open) {
    auto found = openings.find(category);
    if (found != openings.end()) return found->second;
    Opening& made = openings[category];
    made.turn = platform::ui::AnimationController::create(clock, kDspCategoryMs, platform::ui::curves::linear);
    made.turn->setProgress(open ? 1 : 0);
    std::weak_ptr<State> weak = weak_from_this();
    made.turn->addListener([weak, category](double) {
      if (auto s = weak.lock()) s->showOpening(category);
    });
    made.turn->addStatusListener([weak](platform::ui::AnimationStatus status) {
      // Closed: the body goes, and with it its rows.
      if (status != platform::ui::AnimationStatus::dismissed) return;
      if (auto s = weak.lock()) s->scheduleRender();
    });
    return made;
  }

  void showOpening(const std::string& category) {
    auto found = openings.find(category);
    if (found == openings.end()) return;
    const Opening& o = found->second;
    if (o.arrow) o.arrow->queue_draw();
    if (o.body && o.bodyHeight > 0)
      o.body->set_size_request(-1, static_cast<int>(std::lround(o.bodyHeight * o.turn->value())));
  }

  // The chevron turned a quarter toward the body as the block opens.
  Gtk::DrawingArea* categoryArrow(const std::string& category) {
    auto* arrow = Gtk::manage(new Gtk::DrawingArea());
    arrow->set_size_request(20, 20);
    arrow->set_valign(Gtk::ALIGN_CENTER);
    std::weak_ptr<State> weak = weak_from_this();
    arrow->signal_draw().connect([weak, category, arrow](const Cairo::RefPtr<Cairo::Context>& cr) {
      auto s = weak.lock();
      if (!s) return false;
      auto found = s->openings.find(category);
      const double turned = found == s->openings.end() ? 0 : found->second.turn->value();
      auto layout = arrow->create_pango_layout(Glib::ustring(1, static_cast<gunichar>(kDspArrowCodePoint)));
      Pango::FontDescription font;
      font.set_family(core::kOutlinedSymbolsFont);
      font.set_absolute_size(20 * PANGO_SCALE);
      layout->set_font_description(font);
      int w = 0, h = 0;
      layout->get_pixel_size(w, h);
      const auto ink = arrow->get_style_context()->get_color(arrow->get_state_flags());
      cr->translate(arrow->get_allocated_width() / 2.0, arrow->get_allocated_height() / 2.0);
      cr->rotate(turned * M_PI / 2);
      cr->set_source_rgba(ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha());
      cr->move_to(-w / 2.0, -h / 2.0);
      layout->show_in_cairo_context(cr);
      return true;
    });
    return arrow;
  }

  void renderListing() {
    dspClear(*listing);
    for (auto& [category, o] : openings) {
      o.arrow = nullptr;
      o.body = nullptr;
    }
    const auto& texts = dataSourcePanelTexts(in.portuguese);
    if (model->listing().empty()) {
      const std::string chip = model->chipName();
      if (chip == dsp::kDynamicTablesDataSourceName && in.router) {
        auto onReturn = in.onTablesCreated;
        listing->pack_start(*Gtk::manage(new dynamic_database_manager::DataSourceEmptyState(
                                in.router, [onReturn] { if (onReturn) onReturn(); }, in.portuguese ? "pt" : "en")),
                            true, true);
      } else {
        auto* empty = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        empty->set_name("dm_datasource_dialog_empty");
        empty->set_valign(Gtk::ALIGN_CENTER);
        empty->pack_start(*Gtk::manage(new core::IconLabel(kDspEmptyCodePoint, 64)), false, false);
        auto* title = dspLabel(texts.emptyTitle);
        title->set_xalign(0.5);
        dspStyle(*title, "label { font-size: 18px; font-weight: 500; }");
        empty->pack_start(*title, false, false);
        auto* text = dspLabel(texts.emptyText(dataSourceLabel(chip, in.portuguese)));
        text->set_xalign(0.5);
        text->set_justify(Gtk::JUSTIFY_CENTER);
        text->set_line_wrap(true);
        empty->pack_start(*text, false, false);
        listing->pack_start(*empty, true, true);
      }
      listing->show_all();
      return;
    }
    const auto& scheme = core::mainTheme().colorScheme;
    std::weak_ptr<State> weak = weak_from_this();
    for (const auto& [category, tables] : model->listing()) {
      if (!category) {
        for (const auto& [id, tableName] : tables) listing->pack_start(*tableItem(id, tableName), false, false);
        continue;
      }
      const bool open = model->expanded(*category);
      Opening& opening = openingOf(*category, open);
      using platform::ui::AnimationStatus;
      if (open && opening.turn->status() != AnimationStatus::completed &&
          opening.turn->status() != AnimationStatus::forward)
        opening.turn->forward();
      if (!open && opening.turn->status() != AnimationStatus::dismissed &&
          opening.turn->status() != AnimationStatus::reverse)
        opening.turn->reverse();
      auto* header = Gtk::manage(new Gtk::Button());
      header->set_name("dm_datasource_dialog_category:" + *category);
      header->set_relief(Gtk::RELIEF_NONE);
      auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      opening.arrow = categoryArrow(*category);
      line->pack_start(*opening.arrow, false, false);
      line->pack_start(*dspLabel(*category), true, true);
      header->add(*line);
      const std::string border = core::cssColor(scheme.outlineVariant);
      dspStyle(*header, "button { border: 1px solid " + border + "; border-radius: " +
                            (open ? std::string("8px 8px 0 0") : std::string("8px")) + "; }");
      const std::string name = *category;
      header->signal_clicked().connect([weak, name] {
        if (auto s = weak.lock()) s->model->toggleCategory(name);
      });
      listing->pack_start(*header, false, false);
      // Open, or still closing: the body, shown as far as the block stands open.
      if (open || opening.turn->value() > 0) {
        auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        dspStyle(*body, "box { border: 1px solid " + border + "; border-top: none; border-radius: 0 0 8px 8px; "
                        "padding: 0 8px; }");
        for (const auto& [id, tableName] : tables) body->pack_start(*tableItem(id, tableName), false, false);
        auto* shown = Gtk::manage(new Gtk::ScrolledWindow());
        shown->set_name("dm_datasource_dialog_category_body:" + *category);
        shown->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
        shown->set_propagate_natural_height(false);
        shown->add(*body);
        opening.body = shown;
        listing->pack_start(*shown, false, false);
      }
      listing->pack_start(*Gtk::manage(new Gtk::Box()), false, false, 6);
    }
    listing->show_all();
    for (auto& [category, o] : openings) {
      if (!o.body) continue;
      int least = 0, natural = 0;
      o.body->get_child()->get_preferred_height(least, natural);
      o.bodyHeight = natural;
      showOpening(category);
    }
  }
};

DataSourcePanel::DataSourcePanel(DataSourcePanelInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16), state_(std::make_shared<State>()) {
  auto& s = *state_;
  s.in = std::move(inputs);
  s.self = this;
  s.clock = s.in.clock ? s.in.clock : platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  if (auto* loop = async::Loop::currentOrNull()) s.loop = loop->ref();
  set_name("dm_datasource_panel");
  set_margin_start(24);
  set_margin_end(24);
  const auto& texts = dataSourcePanelTexts(s.in.portuguese);

  TemplateTextFieldOptions nameOptions;
  nameOptions.initialValue = s.in.name;
  nameOptions.label = texts.name;
  nameOptions.validator = s.in.nameValidator;
  s.name = Gtk::manage(new TemplateTextField(std::move(nameOptions)));
  s.name->entry().set_name("dm_datasource_dialog_name");
  s.name->entry().set_max_length(static_cast<int>(DataSourceNameHelper::kMaxNameLength));
  std::weak_ptr<State> weak = state_;
  s.name->entry().signal_changed().connect([weak] {
    auto st = weak.lock();
    if (st && st->in.onNameChanged) st->in.onNameChanged(st->name->text());
  });
  pack_start(*s.name, false, false);

  s.chips = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  pack_start(*s.chips, false, false);

  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s.listing = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
  scroll->add(*s.listing);
  pack_start(*scroll, true, true);

  DataSourcePanelModel::Inputs modelInputs;
  modelInputs.dataSources = s.in.dataSources;
  modelInputs.selectedDataSourceName = s.in.selectedDataSourceName;
  modelInputs.mainSelected = s.in.mainSelected;
  modelInputs.relatedSelected = s.in.relatedSelected;
  modelInputs.onSelectionChanged = s.in.onSelectionChanged;
  modelInputs.onDataSourceChanged = s.in.onDataSourceChanged;
  modelInputs.portuguese = s.in.portuguese;
  s.model = DataSourcePanelModel::create(std::move(modelInputs));
  s.model->onChanged = [weak] {
    if (auto st = weak.lock()) st->scheduleRender();
  };
  s.model->onError = [weak](std::string message) {
    auto st = weak.lock();
    if (!st || !st->self) return;
    try {
      core::FloatingSnackBar::showWithType(*st->self, message, core::SnackBarType::error);
    } catch (const std::exception&) {
      platform::logging::Logger("DataSourcePanel").warning("No message host for: " + message);
    }
  };
  show_all();
  s.render();
  s.inLoop([&] { async::unawaited(s.model->reload()); });
}

DataSourcePanel::~DataSourcePanel() {
  state_->self = nullptr;
  state_->model->onChanged = nullptr;
  state_->model->onError = nullptr;
}

void DataSourcePanel::update(std::vector<dsp::DataSourcePtr> dataSources, std::string selectedDataSourceName,
                             std::optional<Tsid> mainSelected, std::set<Tsid> relatedSelected) {
  state_->inLoop([&] {
    state_->model->update(std::move(dataSources), std::move(selectedDataSourceName), mainSelected,
                          std::move(relatedSelected));
  });
}

const std::shared_ptr<DataSourcePanelModel>& DataSourcePanel::model() const { return state_->model; }
TemplateTextField& DataSourcePanel::nameField() { return *state_->name; }
int DataSourcePanel::drawn() const { return state_->drawn; }
double DataSourcePanel::categoryOpening(const std::string& category) const {
  auto found = state_->openings.find(category);
  if (found != state_->openings.end()) return found->second.turn->value();
  return state_->model->expanded(category) ? 1 : 0;
}

// ---- the side sheet ----------------------------------------------------------------------------------------------

namespace {

struct DspSheet : std::enable_shared_from_this<DspSheet> {
  std::unique_ptr<DataSourceSheetModel> model;
  core::SideSheetHandle handle;
  bool open = true;
  bool confirming = false;
  DataSourcePanel* panel = nullptr;
  Gtk::Button* create = nullptr;
  platform::async::StreamSubscription following;
  std::optional<DMDataSource> followed;

  void refresh() {
    if (create) create->set_sensitive(open && !confirming && model->valid());
  }
  void close() {
    if (!open) return;
    open = false;
    following.cancel().ignore();
    handle.close();
  }
};

async::Future<void> dspConfirm(std::shared_ptr<DspSheet> sheet, EditDataSourceRequest request,
                               std::function<void(EditedDataSource)> onConfirm) {
  if (!sheet->open || sheet->confirming || !sheet->model->valid()) co_return;
  const auto tables = sheet->model->tableList();
  if (request.beforeConfirm) {
    sheet->confirming = true;
    sheet->refresh();
    std::weak_ptr<DspSheet> weak = sheet;
    std::function<bool()> stillOpen = [weak] {
      auto s = weak.lock();
      return s && s->open;
    };
    bool allowed = false;
    try {
      auto asking = request.beforeConfirm(tables, stillOpen);
      allowed = co_await asking;
    } catch (...) {
      platform::logging::Logger("DataSourcePanel")
          .warning("The check before saving the data source failed", platform::logging::errorText(std::current_exception()));
    }
    sheet->confirming = false;
    sheet->refresh();
    if (!allowed || !sheet->open) co_return;
  }
  EditedDataSource edited{sheet->model->name(), tables, sheet->model->selectedDataSourceName(),
                          *sheet->model->mainSelected(), request.dsId};
  sheet->close();
  if (onConfirm) onConfirm(std::move(edited));
}

}  // namespace

void describeEditedDataSource(EditDataSourceRequest& request, const std::vector<DMDataSource>& existing,
                              const std::optional<DMDataSource>& edited) {
  for (const auto& source : existing)
    if (!edited || source.id != edited->id) request.existingNames.push_back(source.name);
  if (!edited) return;
  request.dsId = edited->id;
  request.name = edited->name;
  request.mainSelected = edited->mainTable;
  request.relatedSelected = edited->relatedTables();
  request.selectedDataSourceName = edited->sourceName;
}

void editDataSource(Gtk::Widget& context, EditDataSourceRequest request,
                    std::function<void(EditedDataSource)> onConfirm) {
  const auto texts = DataSourceEditingTexts::forLocale(request.locale);
  const bool pt = documentManagerTextsFor(request.locale)->localeName == "pt";
  std::vector<dsp::DataSourcePtr> offered;
  if (request.dataSources) offered = offeredDataSources(request.dataSources->getAllDataSources(), request.documentType);
  std::vector<std::string> offeredNames;
  for (const auto& source : offered) offeredNames.push_back(source->dataSourceName());

  auto sheet = std::make_shared<DspSheet>();
  std::vector<Tsid> related = request.relatedSelected;
  sheet->model = std::make_unique<DataSourceSheetModel>(offeredNames, request.name, request.existingNames,
                                                        request.mainSelected, related,
                                                        request.selectedDataSourceName, request.locale);
  std::weak_ptr<DspSheet> weak = sheet;

  Gtk::Widget* body = nullptr;
  if (offered.empty()) {
    auto* none = dspLabel(texts.noDataSources);
    none->set_name("dm_datasource_dialog_none");
    body = none;
  } else {
    DataSourcePanelInputs in;
    in.dataSources = offered;
    in.selectedDataSourceName = sheet->model->selectedDataSourceName();
    in.mainSelected = request.mainSelected;
    in.relatedSelected = std::set<Tsid>(related.begin(), related.end());
    in.name = sheet->model->name();
    in.onNameChanged = [weak](const std::string& name) {
      auto s = weak.lock();
      if (!s) return;
      s->model->setName(name);
      s->refresh();
    };
    auto existing = request.existingNames;
    auto locale = request.locale;
    in.nameValidator = [existing, locale](const std::string& name) {
      return DataSourceNameHelper::validator(name, &existing, locale);
    };
    in.onSelectionChanged = [weak](std::optional<Tsid> main, std::set<Tsid> relatedTables) {
      auto s = weak.lock();
      if (!s) return;
      s->model->chooseTables(main, std::vector<Tsid>(relatedTables.begin(), relatedTables.end()));
      s->refresh();
    };
    in.onDataSourceChanged = [weak](std::string name) {
      if (auto s = weak.lock()) s->model->chooseDataSource(std::move(name));
    };
    auto services = request.dataSources;
    auto type = request.documentType;
    in.onTablesCreated = [weak, services, type] {
      auto s = weak.lock();
      if (!s || !s->panel || !services) return;
      auto again = offeredDataSources(services->getAllDataSources(), type);
      std::vector<std::string> names;
      for (const auto& source : again) names.push_back(source->dataSourceName());
      s->model->setOffered(names);
      const auto& chosen = s->model->mainSelected();
      const auto& relatedNow = s->model->relatedSelected();
      s->panel->update(again, s->model->selectedDataSourceName(), chosen,
                       std::set<Tsid>(relatedNow.begin(), relatedNow.end()));
    };
    in.router = request.router;
    in.portuguese = pt;
    sheet->panel = Gtk::manage(new DataSourcePanel(std::move(in)));
    sheet->panel->set_size_request(-1, 480);
    body = sheet->panel;
  }

  auto* title = dspLabel(texts.addTitle);
  dspStyle(*title, "label { font-size: 22px; }");
  auto* cancel = Gtk::manage(new Gtk::Button(texts.cancel));
  cancel->set_name("dm_datasource_dialog_cancel");
  cancel->set_relief(Gtk::RELIEF_NONE);
  auto* create = Gtk::manage(new Gtk::Button(texts.create));
  create->set_name("dm_datasource_dialog_save");
  create->get_style_context()->add_class("suggested-action");
  sheet->create = create;
  sheet->refresh();

  auto confirm = [weak, request, onConfirm] {
    auto s = weak.lock();
    if (!s) return;
    async::unawaited(dspConfirm(s, request, onConfirm));
  };
  create->signal_clicked().connect(confirm);
  cancel->signal_clicked().connect([weak] {
    if (auto s = weak.lock()) s->close();
  });

  core::SideSheetOptions options;
  options.header = title;
  options.body = body;
  options.cancelAction = cancel;
  options.confirmAction = create;
  options.closeButtonKey = "dm_datasource_dialog_close";
  options.width = 600;
  options.onConfirm = confirm;
  // The sheet lives until it has closed, however it closed.
  options.onDismiss = [sheet] {
    sheet->open = false;
    sheet->following.cancel().ignore();
    sheet->panel = nullptr;
    sheet->create = nullptr;
  };
  sheet->handle = core::showModalSideSheet(context, std::move(options));

  auto followDataSources = request.followDataSources;
  if (!followDataSources && request.follow) {
    followDataSources = [bloc = request.follow](EditDataSourceRequest::DataSourcesListener listener) {
      return bloc->stream().listen([listener](DocumentSetupState state) {
        // A state without a document says nothing of its data sources.
        if (const auto current = state.model.currentDocument()) listener(current->dmDataSources);
      });
    };
  }
  if (followDataSources && request.dsId) {
    const Tsid dsId = *request.dsId;
    auto deleted = texts.deletedByAnotherUser;
    Gtk::Widget* anchor = &context;
    sheet->following = followDataSources([weak, dsId, deleted, anchor](const OrderedMap<DMDataSource>& sources) {
      auto s = weak.lock();
      if (!s || !s->open) return;
      const DMDataSource* now = sources.find(dsId);
      if (!now) {
        s->close();
        try {
          core::FloatingSnackBar::showWithType(*anchor, deleted, core::SnackBarType::error);
        } catch (const std::exception&) {
        }
        return;
      }
      if (s->followed && *s->followed == *now) return;
      const bool first = !s->followed;
      s->followed = *now;
      if (first || !s->panel) return;
      // Changed elsewhere: shown again as it now is.
      if (s->panel->nameField().text() != now->name) s->panel->nameField().entry().set_text(now->name);
      const auto relatedNow = now->relatedTables();
      s->model->chooseTables(now->mainTable, relatedNow);
      s->model->chooseDataSource(now->sourceName);
      s->panel->update(s->panel->model()->dataSources(), now->sourceName, now->mainTable,
                       std::set<Tsid>(relatedNow.begin(), relatedNow.end()));
      s->refresh();
    });
  }
}

}  // namespace veltra::document_manager
