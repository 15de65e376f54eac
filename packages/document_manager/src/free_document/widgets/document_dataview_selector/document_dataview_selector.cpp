#include "veltra/document_manager/free_document/widgets/document_dataview_selector/document_dataview_selector.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::ui::connectHandler;

std::string dvsCss(core::Color c, double alpha) {
  char out[48];
  std::snprintf(out, sizeof out, "rgba(%d,%d,%d,%.2f)", c.red(), c.green(), c.blue(), alpha);
  return out;
}

void dvsStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + css + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

std::string dvsTrimmed(const std::string& text) {
  auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return "";
  auto last = text.find_last_not_of(" \t\n\r");
  return text.substr(first, last - first + 1);
}

std::string dvsErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

constexpr std::uint32_t kDvsEditGlyph = 0xF097;
constexpr double kDvsNameIconSize = 16;

core::EditableNameOptions dvsNameFieldOptions(DataViewNameEditOptions options) {
  core::EditableNameOptions field;
  field.name = std::move(options.name);
  field.onDone = std::move(options.onDone);
  const bool pt = options.portuguese;
  field.validator = [pt](const std::string& text) { return dataViewNameError(text, pt); };
  field.maxLength = DataViewNameEditMode::kMaxLength;
  field.maxWidth = DataViewNameEditMode::kWidth;
  field.iconSize = kDvsNameIconSize;
  return field;
}

// The body's medium text, and no frame around the entry whatever its state.
std::string dvsNameEntryCss() {
  const auto& body = core::mainTheme().textTheme.bodyMedium;
  std::string css = "entry, entry:focus, entry:hover, entry:disabled, entry:backdrop { border: none; "
                    "border-radius: 4px; box-shadow: none; outline: none; ";
  char size[64];
  std::snprintf(size, sizeof size, "font-size: %.2fpx; font-weight: %d; ", body.fontSize, body.fontWeight);
  css += size;
  if (!body.fontFamily.empty()) css += "font-family: \"" + body.fontFamily + "\"; ";
  return css + "}";
}

}  // namespace

DataViewItemsLoader dataViewItemsLoaderOf(std::shared_ptr<FreeDocumentServicePrivate> service) {
  return [service = std::move(service)](Tsid documentId) { return service->loadDataViewSelectorItems(documentId); };
}

// ---- selector ----

DocumentDataViewSelector::DocumentDataViewSelector(DocumentDataViewSelectorOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), options_(std::move(options)) {
  set_name("dm_document_dataview_selector");
  pack_start(body_, true, true);
  load();
}

DocumentDataViewSelector::~DocumentDataViewSelector() { *alive_ = false; }

void DocumentDataViewSelector::setDocumentId(Tsid documentId) {
  if (documentId == options_.documentId) return;
  options_.documentId = documentId;
  selected_.reset();
  load();
}

void DocumentDataViewSelector::load() {
  const int generation = ++generation_;
  shown_ = Shown::loading;
  items_.clear();
  render();
  auto future = options_.loadItems(options_.documentId);
  std::weak_ptr<bool> alive = alive_;
  future.onComplete([this, alive, generation](const auto& done) {
    // A closed view, or a load for an earlier document, drops its result.
    if (!alive.lock() || generation != generation_) {
      done.ignore();
      return;
    }
    if (done.hasError()) {
      message_.set_text(dvsErrorText(done.errorPtr()));
      shown_ = Shown::failed;
      render();
      return;
    }
    items_ = done.result();
    if (options_.initialDataViewId) {
      for (const auto& item : items_) {
        if (item.dmDataView.id == *options_.initialDataViewId) {
          selected_ = item.dmDataView;
          break;
        }
      }
    }
    shown_ = items_.empty() ? Shown::empty : Shown::list;
    render();
  });
}

void DocumentDataViewSelector::render() {
  for (auto* child : body_.get_children()) {
    body_.remove(*child);
    if (child != &message_) delete child;
  }
  rows_.clear();
  radios_.clear();
  if (shown_ == Shown::loading) {
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->start();
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    body_.pack_start(*spinner, true, true);
  } else if (shown_ == Shown::failed || shown_ == Shown::empty) {
    if (shown_ == Shown::empty)
      message_.set_text(options_.portuguese ? "Não existem fontes de dados no documento"
                                            : "No data views in document");
    message_.set_halign(Gtk::ALIGN_CENTER);
    message_.set_valign(Gtk::ALIGN_CENTER);
    message_.set_line_wrap(true);
    body_.pack_start(message_, true, true);
  } else {
    const auto& colours = core::mainTheme().colorScheme;
    Gtk::RadioButton::Group group = none_.get_group();
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (i > 0) body_.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)), Gtk::PACK_SHRINK);
      auto* row = Gtk::manage(new Gtk::EventBox());
      row->set_name("dm_dataview_selector_row:" + std::to_string(items_[i].dmDataView.id.toLong()));
      dvsStyle(*row, "background-color: " + dvsCss(colours.surfaceContainerHighest, 1) + ";");
      auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      line->set_border_width(12);
      auto* name = Gtk::manage(new Gtk::Label(items_[i].name));
      name->set_halign(Gtk::ALIGN_START);
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      auto* radio = Gtk::manage(new Gtk::RadioButton(group));
      radio->set_focus_on_click(false);
      line->pack_start(*name, true, true);
      line->pack_end(*radio, Gtk::PACK_SHRINK);
      row->add(*line);
      connectHandler(row->signal_button_release_event(), [this, i, radio](GdkEventButton* e) {
        // A click on the radio itself is its toggle's, not the row's.
        auto* from = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(e));
        if (from && (from == GTK_WIDGET(radio->gobj()) || gtk_widget_is_ancestor(from, GTK_WIDGET(radio->gobj()))))
          return false;
        tapItem(i);
        return true;
      });
      connectHandler(radio->signal_toggled(), [this, i, radio] {
        // A radio turned off is the other half of a switch, not a choice.
        if (syncing_ || !radio->get_active()) return;
        tapItem(i);
      });
      rows_.push_back(row);
      radios_.push_back(radio);
      body_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    showSelection();
  }
  body_.show_all();
}

void DocumentDataViewSelector::showSelection() {
  syncing_ = true;
  bool any = false;
  for (std::size_t i = 0; i < radios_.size(); ++i) {
    if (selected_ && items_[i].dmDataView.id == selected_->id) {
      radios_[i]->set_active(true);
      any = true;
    }
  }
  if (!any) none_.set_active(true);
  syncing_ = false;
}

void DocumentDataViewSelector::tapItem(std::size_t index) {
  if (index >= items_.size()) return;
  selected_ = items_[index].dmDataView;
  showSelection();
  if (options_.onSelected) options_.onSelected(items_[index].dmDataView);
}

Gtk::EventBox* DocumentDataViewSelector::rowAt(std::size_t index) {
  return index < rows_.size() ? rows_[index] : nullptr;
}

Gtk::RadioButton* DocumentDataViewSelector::radioAt(std::size_t index) {
  return index < radios_.size() ? radios_[index] : nullptr;
}

// ---- name chip ----

std::optional<std::string> dataViewNameError(const std::optional<std::string>& text, bool portuguese) {
  const char* required = portuguese ? "Obrigatório" : "Required";
  if (!text || text->empty()) return required;
  auto trimmed = dvsTrimmed(*text);
  if (trimmed.empty()) return required;
  if (Glib::ustring(trimmed).size() < 3) return std::string(portuguese ? "Mín 3 caracteres" : "Min 3 characters");
  return std::nullopt;
}

DataViewNameEditMode::DataViewNameEditMode(DataViewNameEditOptions options)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), field_(dvsNameFieldOptions(std::move(options))) {
  set_size_request(kWidth, -1);
  field_.set_size_request(kWidth, -1);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(dvsNameEntryCss());
  field_.entry().get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  field_.entry().get_style_context()->add_class("body-medium");
  pack_start(field_, Gtk::PACK_SHRINK);
  show_all();
}

FloatMenuLabel::FloatMenuLabel(const core::IconData& icon, Gtk::Widget& child, std::function<void()> onTap)
    : onTap_(std::move(onTap)) {
  const auto& colours = core::mainTheme().colorScheme;
  auto* iconBox = Gtk::manage(new Gtk::EventBox());
  iconBox->add(*Gtk::manage(new core::IconLabel(icon, 20, colours.primary)));
  dvsStyle(*iconBox, "background-color: " + dvsCss(colours.primary, 0.08) + "; border-radius: 6px; padding: 2px;");
  row_.pack_start(*iconBox, Gtk::PACK_SHRINK);
  row_.pack_start(child, Gtk::PACK_SHRINK);
  row_.set_margin_end(4);
  add(row_);
  connectHandler(signal_button_release_event(), [this](GdkEventButton*) {
    if (!onTap_) return false;
    onTap_();
    return true;
  });
  show_all();
}

DataViewNameWidget::DataViewNameWidget(DataViewNameOptions options)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), options_(std::move(options)), name_(options_.name) {
  render();
}

DataViewNameWidget::~DataViewNameWidget() { delete chip_; }

void DataViewNameWidget::enterEditMode() {
  if (editing_) return;
  editing_ = true;
  render();
}

void DataViewNameWidget::exitEditMode(const std::optional<std::string>& name) {
  if (!editing_) return;
  editing_ = false;
  std::optional<std::string> renamed;
  if (name) {
    auto trimmed = dvsTrimmed(*name);
    if (!trimmed.empty()) renamed = trimmed;
  }
  if (renamed) name_ = *renamed;
  render();
  if (renamed && options_.onRename) options_.onRename(*renamed);
}

void DataViewNameWidget::render() {
  if (chip_) {
    // The field that asked for this may still be running its handler: the old chip goes on the next turn.
    remove(*chip_);
    retired_.emplace_back(chip_);
    chip_ = nullptr;
    field_ = nullptr;
    Glib::signal_idle().connect_once(sigc::track_obj([this] { retired_.clear(); }, *this));
  }
  Gtk::Widget* child = nullptr;
  if (editing_) {
    auto* edit = Gtk::manage(new DataViewNameEditMode(
        {.name = name_,
         .onDone = [this](std::optional<std::string> done) { exitEditMode(done); },
         .portuguese = options_.portuguese}));
    field_ = &edit->field();
    child = edit;
  } else {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    line->pack_start(*Gtk::manage(new Gtk::Label(name_)), Gtk::PACK_SHRINK);
    line->pack_start(*Gtk::manage(new core::IconLabel(core::outlinedIcon(kDvsEditGlyph), 16)), Gtk::PACK_SHRINK);
    child = line;
  }
  auto* chip = new FloatMenuLabel(options_.icon, *child, editing_ ? std::function<void()>{} : [this] { enterEditMode(); });
  chip->set_name("dm_table_dataview_chip:" + std::to_string(options_.dataViewId.toLong()));
  chip_ = chip;
  pack_start(*chip_, Gtk::PACK_SHRINK);
  chip_->show_all();
}

}  // namespace veltra::document_manager
