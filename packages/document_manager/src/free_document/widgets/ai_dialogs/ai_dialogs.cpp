#include "veltra/document_manager/free_document/widgets/ai_dialogs/ai_dialogs.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <set>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/dimensions.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_tables_events.h"
#include "veltra/document_manager/free_document/widgets/filter_configuration/data_view_filter_configuration_bloc.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace aid_ds = persistence::data_sources;
using platform::async::Future;
using platform::ui::connectHandler;

namespace {

const platform::logging::Logger& aidLog() {
  static const platform::logging::Logger log("AiDialogs");
  return log;
}

void aidStyle(Gtk::Widget& w, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  w.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

constexpr const char* kAiGradient = "linear-gradient(to right, #BB57FD, #4B21F7)";
constexpr const char* kAiIcon = "assets/packages/document_manager/icons/ai_icon.svg";

std::string aidPx(double v) { return std::to_string(static_cast<int>(v)) + "px"; }
std::string aidSurface() { return core::cssColor(core::mainTheme().colorScheme.surface); }

Gtk::Widget* aidIcon(int size, core::Color color) {
  try {
    return core::ColoredSvg::fromAsset(kAiIcon, color, size, size);
  } catch (const std::exception&) {
    return Gtk::manage(new core::IconLabel(0xE65F, size));
  }
}

void aidSnack(Gtk::Widget& context, const std::string& message) {
  try {
    core::FloatingSnackBar::showWithType(context, message, core::SnackBarType::error);
  } catch (const std::logic_error&) {
    core::FloatingSnackBar::showWithTypeGlobal(message);
  }
}

std::string aiTooLongText(bool pt) {
  return pt ? "A descrição tem mais de 10 000 caracteres; encurte-a e tente de novo."
            : "The description has more than 10,000 characters; shorten it and try again.";
}

std::size_t aidCharacters(const std::string& text) {
  std::size_t characters = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  return characters;
}

}  // namespace

bool aiDescriptionTooLong(const std::string& text) { return aidCharacters(aiTrimmed(text)) > kAiMaximumDescription; }

AiTexts aiFilterTexts(bool pt) {
  if (pt)
    return {"Filtrar com inteligência artificial", "Descreva a filtragem", "Criar filtros com IA", "A criar os filtros",
            "Não foi possível criar filtros pela descrição definida", "Cancelar", aiTooLongText(true)};
  return {"Filter with artificial intelligence", "Describe the filtering", "Create filters with AI", "Creating filters",
          "Could not create filters from the defined description", "Cancel", aiTooLongText(false)};
}

AiTexts aiQueryTexts(bool pt) {
  if (pt)
    return {"Consultar com inteligência artificial", "Descreva a consulta", "Criar consulta com IA", "A criar a consulta",
            "Não foi possível criar a consulta pela descrição definida", "Cancelar", aiTooLongText(true)};
  return {"Query with artificial intelligence", "Describe the query", "Create query with AI", "Creating the query",
          "Could not create the query from the defined description", "Cancel", aiTooLongText(false)};
}

std::string aiTrimmed(const std::string& text) {
  const auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t from = 0, to = text.size();
  while (from < to && space(static_cast<unsigned char>(text[from]))) ++from;
  while (to > from && space(static_cast<unsigned char>(text[to - 1]))) --to;
  return text.substr(from, to - from);
}

bool aiDescriptionAccepted(const std::string& text, std::size_t minimum) {
  return aidCharacters(aiTrimmed(text)) >= minimum;
}

// ---- the framed box ----

AiInputPane::AiInputPane(AiTexts texts, std::size_t minimum, bool withCancel, int iconSize)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), texts_(std::move(texts)), minimum_(minimum), inDialog_(withCancel) {
  set_name("dm_ai_pane");
  set_size_request(585, 417);
  // The gradient shows as a 2 px frame around the surface.
  const double corner = core::radius.l;
  aidStyle(*this, std::string("box#dm_ai_pane { background-image: ") + kAiGradient + "; border-radius: " + aidPx(corner) +
                      "; padding: 2px; }");
  frame_.set_name("dm_ai_surface");
  aidStyle(frame_, "box { background-color: " + aidSurface() + "; border-radius: " + aidPx(corner - 2) +
                       "; padding: 16px; }");
  pack_start(frame_, true, true);

  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  header->pack_start(*aidIcon(iconSize, core::Color(0xFF7B3CFA)), Gtk::PACK_SHRINK);
  auto* title = Gtk::manage(new Gtk::Label(texts_.title));
  title->set_xalign(0);
  title->set_name("dm_ai_title");
  aidStyle(*title, "label { font-size: 18px; font-weight: 500; }");
  header->pack_start(*title, true, true);
  input_.pack_start(*header, Gtk::PACK_SHRINK);

  description_.set_name("dm_ai_description");
  description_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  description_.set_left_margin(8);
  description_.set_right_margin(8);
  description_.set_top_margin(8);
  description_.set_bottom_margin(8);
  description_.set_accepts_tab(false);
  auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->add(description_);
  // The menu's field is filled with the surface; the dialog's is white inside a thin black outline.
  const std::string fill = inDialog_ ? std::string("#FFFFFF") : aidSurface();
  aidStyle(fieldBox_, "box { background-color: " + fill + "; border-radius: 4px;" +
                          (inDialog_ ? " border: 1px solid #000000;" : "") + " }");
  aidStyle(description_, "textview, textview text { background-color: " + fill + "; }");
  // The hint sits inside the empty field, where the first line starts; clicks go through it to the field.
  hint_.set_text(texts_.hint);
  hint_.set_name("dm_ai_hint");
  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.set_margin_start(8);
  hint_.set_margin_top(8);
  aidStyle(hint_, "label { color: " + core::cssColor(core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface()) + "; }");
  fieldOverlay_.add(*scroll);
  fieldOverlay_.add_overlay(hint_);
  fieldOverlay_.set_overlay_pass_through(hint_, true);
  fieldBox_.pack_start(fieldOverlay_, true, true);
  fieldFrame_.set_name("dm_ai_field");
  fieldFrame_.pack_start(fieldBox_, true, true);
  input_.pack_start(fieldFrame_, true, true);

  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  execute_.set_name("dm_ai_execute");
  auto* executeContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  executeContent->pack_start(*aidIcon(18, core::Color(0xFFFFFFFF)), Gtk::PACK_SHRINK);
  executeContent->pack_start(*Gtk::manage(new Gtk::Label(texts_.button)), Gtk::PACK_SHRINK);
  execute_.add(*executeContent);
  buttons->pack_end(execute_, Gtk::PACK_SHRINK);
  if (withCancel) {
    cancel_.set_label(texts_.cancel);
    cancel_.set_name("dm_ai_cancel");
    buttons->pack_end(cancel_, Gtk::PACK_SHRINK);
  }
  input_.pack_start(*buttons, Gtk::PACK_SHRINK);
  stack_.add(input_, "input");

  progress_.set_valign(Gtk::ALIGN_CENTER);
  progress_.set_halign(Gtk::ALIGN_CENTER);
  auto* progressRow = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  progressRow->pack_start(*aidIcon(32, core::Color(0xFF7B3CFA)), Gtk::PACK_SHRINK);
  auto* progressText = Gtk::manage(new Gtk::Label(texts_.progress));
  progressText->set_name("dm_ai_progress");
  aidStyle(*progressText, "label { font-size: 32px; color: #7B3CFA; }");
  progressRow->pack_start(*progressText, Gtk::PACK_SHRINK);
  progress_.pack_start(*progressRow, Gtk::PACK_SHRINK);
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_size_request(36, 36);
  spinner->start();
  aidStyle(*spinner, "spinner { color: #7B3CFA; }");
  progress_.pack_start(*spinner, Gtk::PACK_SHRINK);
  stack_.add(progress_, "progress");
  frame_.pack_start(stack_, true, true);

  auto buffer = description_.get_buffer();
  watching_.push_back(connectHandler(buffer->signal_changed(), [this] {
    hint_.set_visible(description_.get_buffer()->get_text().empty());
    refresh();
  }));
  watching_.push_back(connectHandler(description_.signal_focus_in_event(), [this](GdkEventFocus*) {
    refresh();
    return false;
  }));
  // A field destroyed with the focus loses it after the buttons are gone.
  watching_.push_back(connectHandler(description_.signal_focus_out_event(), [this](GdkEventFocus*) {
    refresh();
    return false;
  }));
  connectHandler(execute_.signal_clicked(), [this] {
    if (executeEnabled() && onExecute) onExecute();
  });
  connectHandler(cancel_.signal_clicked(), [this] {
    if (onCancel) onCancel();
  });
  show_all();
  stack_.set_visible_child("input");
  refresh();
}

AiInputPane::~AiInputPane() {
  for (auto& c : watching_) c.disconnect();
}

std::string AiInputPane::text() const { return description_.get_buffer()->get_text(); }

bool AiInputPane::executeEnabled() const { return !loading_ && aiDescriptionAccepted(text(), minimum_); }

void AiInputPane::setLoading(bool on) {
  loading_ = on;
  stack_.set_visible_child(on ? "progress" : "input");
  refresh();
}

void AiInputPane::refresh() {
  const bool enabled = executeEnabled();
  execute_.set_sensitive(enabled);
  aidStyle(execute_, enabled ? std::string("button { color: #FFFFFF; border-radius: 20px; background-image: ") + kAiGradient + "; }"
                             : "button { border-radius: 20px; background-image: none; }");
  // A 2 px gradient frame while the field has the focus; otherwise the menu's field a 1 px frame in the outline
  // colour and the dialog's none. The field keeps its place either way.
  std::string frame;
  if (description_.has_focus())
    frame = std::string("box { background-image: ") + kAiGradient + "; border: none; padding: 2px; border-radius: 6px; }";
  else if (inDialog_)
    frame = "box { background-image: none; border: none; padding: 2px; border-radius: 6px; }";
  else
    frame = "box { background-image: none; border: 1px solid " + core::cssColor(core::mainTheme().colorScheme.outline) +
            "; padding: 1px; border-radius: 6px; }";
  aidStyle(fieldFrame_, frame);
}

// ---- the filter menu ----

Future<std::vector<aid_ds::DataSourceColumnPtr>> aiFilterColumns(aid_ds::DataSourcePtr source, aid_ds::DataViewPtr view) {
  std::vector<aid_ds::DataSourceColumnPtr> columns;
  if (!source || !view) co_return columns;
  auto reading = view->tablesSchema();
  const auto own = co_await reading;
  std::vector<Tsid> ids;
  for (const auto& t : own)
    if (t && std::find(ids.begin(), ids.end(), t->id()) == ids.end()) ids.push_back(t->id());
  const auto start = ids;
  for (const Tsid id : start) {
    auto asking = source->getTableNeighbours(id);
    const auto neighbours = co_await asking;
    for (const Tsid n : neighbours.tableIds)
      if (std::find(ids.begin(), ids.end(), n) == ids.end()) ids.push_back(n);
  }
  auto schemaReading = source->getSchemaTables();
  const auto schema = co_await schemaReading;
  // The source asks about tables, and learns them from their columns.
  for (const Tsid id : ids)
    for (const auto& t : schema)
      if (t && t->id() == id) {
        for (const auto& c : t->columns()) columns.push_back(c);
        break;
      }
  co_return columns;
}

AiFilterMenuContent::AiFilterMenuContent(std::optional<DMDataSource> dmDataSource, aid_ds::DataViewPtr dataView,
                                         std::shared_ptr<aid_ds::DataSourceService> registry,
                                         std::function<void()> closeMenu,
                                         std::weak_ptr<DataViewFilterConfigurationBloc> bloc, bool portuguese)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), dmDataSource_(std::move(dmDataSource)), dataView_(std::move(dataView)),
      registry_(std::move(registry)), closeMenu_(std::move(closeMenu)), bloc_(std::move(bloc)),
      texts_(aiFilterTexts(portuguese)), pane_(texts_, kAiMinimumDescription, false, 24) {
  set_name("dm_ai_filter_menu");
  pack_start(pane_, true, true);
  pane_.onExecute = [this] { execute(); };
  show_all();
}

AiFilterMenuContent::~AiFilterMenuContent() { *alive_ = false; }

namespace {

Future<std::vector<aid_ds::ConditionalFilterExpressionPtr>> aidAskFilters(aid_ds::DataSourcePtr source,
                                                                          aid_ds::DataViewPtr view, std::string text) {
  auto gathering = aiFilterColumns(source, view);
  auto columns = co_await gathering;
  auto asking = source->createFiltersFromText(std::move(text), std::move(columns));
  co_return co_await asking;
}

}  // namespace

void AiFilterMenuContent::execute() {
  const std::string text = aiTrimmed(pane_.text());
  if (text.empty() || pane_.loading()) return;
  // Never sent cut down: refused whole, and the field keeps it.
  if (aiDescriptionTooLong(text)) return aidSnack(*this, texts_.tooLong);
  pane_.setLoading(true);
  aid_ds::DataSourcePtr source;
  try {
    if (registry_ && dmDataSource_) source = registry_->getDataSource(dmDataSource_->sourceName);
  } catch (...) {
    source = nullptr;
  }
  auto pending = source ? aidAskFilters(source, dataView_, text)
                        : Future<std::vector<aid_ds::ConditionalFilterExpressionPtr>>::value({});
  std::weak_ptr<bool> alive = alive_;
  pending.onComplete([this, alive](const Future<std::vector<aid_ds::ConditionalFilterExpressionPtr>>& f) {
    auto live = alive.lock();
    // Closed meanwhile: the answer goes nowhere.
    if (!live || !*live || !get_mapped()) return;
    std::vector<aid_ds::ConditionalFilterExpressionPtr> filters;
    try {
      filters = f.result();
    } catch (const std::exception& e) {
      aidLog().warning(std::string("Unable to create filters from text: ") + e.what());
    }
    auto bloc = bloc_.lock();
    if (!filters.empty() && bloc && !bloc->isClosed()) {
      bloc->add<filter_configuration::AddAiGeneratedFilters>(std::move(filters));
      if (closeMenu_) closeMenu_();
      return;
    }
    pane_.setLoading(false);
    aidSnack(*this, texts_.error);
  });
}

// ---- the general dialog ----

AiInputDialogBase::AiInputDialogBase(Gtk::Widget& context, AiTexts texts, std::size_t minimum) : texts_(texts) {
  auto* pane = Gtk::manage(new AiInputPane(texts, minimum, true, 32));
  pane_ = pane;
  // A tap outside closes it, as Cancel does.
  dialog_ = std::make_unique<core::DialogWithScaffoldMessager>(pane, true);
  dialog_->set_name("dm_ai_dialog");
  dialog_->set_title(texts.title);
  dialog_->set_modal(true);
  dialog_->set_resizable(false);
  aidStyle(*dialog_, "dialog, window { background-color: #FFFFFF; }");
  if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel()); top && top->get_is_toplevel())
    dialog_->set_transient_for(*top);
  pane->onExecute = [this] { execute(); };
  pane->onCancel = [this] { close(); };
  connectHandler(dialog_->signal_response(), [this](int) { close(); });
  dialog_->show_all();
  dialog_->present();
  pane->description().grab_focus();
}

AiInputDialogBase::~AiInputDialogBase() { *alive_ = false; }

void AiInputDialogBase::close() {
  if (finished_) return;
  finished_ = true;
  *alive_ = false;
  if (dialog_) dialog_->hide();
  done_.complete();
  // Released once the handlers running now have returned.
  auto self = std::move(self_);
  Glib::signal_idle().connect_once([self] {});
}

void AiInputDialogBase::execute() {
  const std::string text = aiTrimmed(pane_->text());
  if (text.empty() || pane_->loading() || finished_) return;
  if (aiDescriptionTooLong(text)) return aidSnack(*pane_, texts_.tooLong);
  pane_->setLoading(true);
  std::weak_ptr<bool> alive = alive_;
  Future<bool> pending = Future<bool>::value(false);
  try {
    pending = operate(text);
  } catch (...) {
    pending = Future<bool>::error(std::current_exception());
  }
  pending.onComplete([this, alive](const Future<bool>& f) {
    auto live = alive.lock();
    if (!live || !*live) return;
    bool answered = false;
    std::string message = texts_.error;
    try {
      answered = f.result();
    } catch (const AiAnswerRefused& e) {
      message = e.what();
    } catch (const std::exception& e) {
      aidLog().warning(std::string("The plain-language operation failed: ") + e.what());
    }
    if (answered) return close();
    pane_->setLoading(false);
    aidSnack(*pane_, message);
  });
}

// ---- the query table ----

LLMQueryTable llmQueryTableOf(std::string description, const aid_ds::QueryDataResult& result) {
  LLMQueryTable t;
  t.description = std::move(description);
  std::vector<Tsid> order;
  for (const auto& [id, name] : result.columnNames) {
    order.push_back(id);
    t.columnNames.emplace_back(id.toDecimal(), name);
  }
  for (const auto& row : result.rows) {
    QueryResult values;
    for (const Tsid id : order) {
      auto found = row.find(id);
      values.emplace_back(id.toDecimal(), found != row.end() ? found->second : persistence::DynamicValue());
    }
    t.rows.push_back(std::move(values));
  }
  return t;
}

std::shared_ptr<AIInputDialog<LLMQueryTable>> showLLMQueryTableDialog(Gtk::Widget& context, TemplateFormatBloc& editor,
                                                                      aid_ds::DataSourcePtr source,
                                                                      std::function<std::optional<Point>()> visibleCenter,
                                                                      bool portuguese) {
  auto operation = [source, portuguese](std::string description) -> Future<std::optional<LLMQueryTable>> {
    if (!source) return Future<std::optional<LLMQueryTable>>::value(std::nullopt);
    return source->queryDataFromText(description).then(
        [description, portuguese](std::optional<aid_ds::QueryDataResult> result) -> std::optional<LLMQueryTable> {
          if (!result || result->rows.empty()) return std::nullopt;
          // The editor would refuse it after the dialog closed, and the question would be lost.
          if (result->rows.size() > kQueryTableMaxRows || result->columnNames.size() > kQueryTableMaxColumns)
            throw AiAnswerRefused(portuguese
                                      ? "O resultado da consulta tem mais de 1000 linhas ou 100 colunas; a tabela não foi criada."
                                      : "The query result has more than 1,000 rows or 100 columns; no table was created.");
          return llmQueryTableOf(description, *result);
        });
  };
  auto* target = &editor;
  auto success = [target, visibleCenter](Gtk::Widget&, LLMQueryTable table) {
    std::optional<Point> position = visibleCenter ? visibleCenter() : std::nullopt;
    target->add<AddLLMQueryTable>(position, std::move(table.columnNames), std::move(table.rows));
  };
  return AIInputDialog<LLMQueryTable>::show(context, aiQueryTexts(portuguese), kAiMinimumDescription, operation, success);
}

}  // namespace veltra::document_manager
