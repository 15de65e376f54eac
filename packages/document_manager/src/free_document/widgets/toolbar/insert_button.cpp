#include "veltra/document_manager/free_document/widgets/toolbar/insert_button.h"

#include <gtkmm/separator.h>

#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/widgets/toolbar/toolbar_button_style.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::async::Future;
using platform::ui::connectHandler;

const char* ibText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

}  // namespace

std::string insertOptionLabel(InsertOptions option, bool pt) {
  switch (option) {
    case InsertOptions::textBox: return ibText(pt, "Text Box", "Caixa de Texto");
    case InsertOptions::formula: return ibText(pt, "Formula", "Fórmula");
    case InsertOptions::chart: return ibText(pt, "Chart", "Gráfico");
  }
  return "";
}

std::uint32_t insertOptionIcon(InsertOptions option) {
  switch (option) {
    case InsertOptions::textBox: return 0xE264;
    case InsertOptions::formula: return 0xF866;
    case InsertOptions::chart: return 0xEF3E;
  }
  return 0;
}

std::shared_ptr<const TemplateFormatEvent> insertOptionEvent(InsertOptions option, std::optional<Point> position) {
  switch (option) {
    case InsertOptions::textBox: return std::make_shared<const AddTextBox>(position);
    case InsertOptions::formula: return std::make_shared<const AddFormula>(position);
    case InsertOptions::chart: return std::make_shared<const AddChart>(position);
  }
  return nullptr;
}

ReferenceColumnTypes insertableColumnTypes(const ReferenceColumnTypes& types) {
  ReferenceColumnTypes out;
  for (const auto& t : types)
    if (t && t->artifactSubtype != "formula") out.push_back(t);
  return out;
}

std::string importFromTitle(const std::string& shortName, bool pt) {
  return std::string(ibText(pt, "Import from ", "Importar de ")) + shortName;
}

InsertButton::InsertButton(TemplateFormatBloc& bloc, InsertButtonServices services)
    : ToolbarMenuButton("dm_toolbar_insert"), bloc_(bloc), services_(std::move(services)) {
  face().pack_start(*Gtk::manage(new core::IconLabel(0xE145, 22)), Gtk::PACK_SHRINK);
  if (!services_.chooseArtifacts) services_.chooseArtifacts = showGenericArtifactSelectionDialog;
  auto& m = menu();
  m.set_orientation(Gtk::ORIENTATION_VERTICAL);
  m.set_size_request(220, -1);
  m.get_style_context()->add_class("dm-insert-menu");
  title_.set_xalign(0);
  title_.set_margin_bottom(4);
  m.pack_start(title_, Gtk::PACK_SHRINK);
  m.pack_start(rows_, Gtk::PACK_SHRINK);
  auto* gap = Gtk::manage(new Gtk::Box());
  gap->set_size_request(-1, 8);
  m.pack_start(*gap, Gtk::PACK_SHRINK);
  // A module that registers its kind later is listed the next time the menu opens.
  connectHandler(popover().signal_show(), [this] { loadOptions(); });
  update(false);
}

InsertButton::~InsertButton() { *alive_ = false; }

void InsertButton::update(bool portuguese) {
  portuguese_ = portuguese;
  button().set_tooltip_text(ibText(portuguese, "Insert", "Inserir"));
  title_.set_markup(std::string("<span size=\"large\" foreground=\"#1B6BB8\">") + ibText(portuguese, "Insert", "Inserir") +
                    "</span>");
  loadOptions();
}

Gtk::Button* InsertButton::row(std::size_t index) { return index < buttons_.size() ? buttons_[index] : nullptr; }

void InsertButton::choose(std::size_t index) {
  if (index < options_.size() && options_[index].action) {
    auto action = options_[index].action;
    action();
  }
}

void InsertButton::loadOptions() {
  options_.clear();
  for (auto option : kInsertOptions) {
    options_.push_back({insertOptionLabel(option, portuguese_), core::outlinedIcon(insertOptionIcon(option)),
                        [this, option] {
                          auto centre = services_.visibleCenter ? services_.visibleCenter() : std::nullopt;
                          bloc_.add(insertOptionEvent(option, centre));
                          close();
                        }});
  }
  ReferenceColumnTypes types;
  try {
    if (services_.referenceColumnTypes) types = services_.referenceColumnTypes();
  } catch (const std::exception&) {
    types.clear();  // none registered
  }
  for (auto& type : insertableColumnTypes(types)) {
    options_.push_back({type->artifactDisplayName(), type->icon().value_or(core::outlinedIcon(0xE24D)),
                        [this, type] { insertArtifacts(type); }});
  }
  for (auto* child : rows_.get_children()) {
    rows_.remove(*child);
    delete child;
  }
  buttons_.clear();
  for (std::size_t i = 0; i < options_.size(); ++i) {
    rows_.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
    auto* b = Gtk::manage(new Gtk::Button());
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
    line->pack_start(*Gtk::manage(new core::IconLabel(options_[i].icon, 22)), Gtk::PACK_SHRINK);
    auto* label = Gtk::manage(new Gtk::Label(options_[i].label));
    label->set_xalign(0);
    label->get_style_context()->add_class("body-large");
    line->pack_start(*label, true, true);
    b->add(*line);
    b->set_name("dm_toolbar_insert_option_" + std::to_string(i));
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_focus_on_click(false);
    connectHandler(b->signal_clicked(), [this, i] { choose(i); });
    rows_.pack_start(*b, Gtk::PACK_SHRINK);
    buttons_.push_back(b);
  }
  rows_.show_all();
}

void InsertButton::insertArtifacts(std::shared_ptr<core::DynamicArtifactForReferenceColumnType> type) {
  if (!open()) return;
  std::weak_ptr<bool> alive = alive_;
  auto place = [this, alive](std::vector<Tsid> ids) {
    if (!alive.lock() || ids.empty()) return;
    auto centre = services_.visibleCenter ? services_.visibleCenter() : std::nullopt;
    bloc_.add(std::make_shared<const AddDynamicArtifacts>(std::move(ids), centre));
    close();
  };
  if (auto own = type->selectionAction()) {
    // The column type chooses in its own way; the menu stays open meanwhile.
    auto chosen = (*own)(*this);
    chosen.onComplete([place](const Future<std::vector<Tsid>>& f) {
      std::vector<Tsid> ids;
      try {
        ids = f.result();
      } catch (const std::exception&) {
        ids.clear();
      }
      place(std::move(ids));
    });
    return;
  }
  ArtifactSelectionDialogOptions options;
  options.icon = type->icon().value_or(core::outlinedIcon(0xE24D));
  options.kindName = type->artifactDisplayName();
  const std::string shortName = services_.moduleShortName ? services_.moduleShortName(type->moduleName) : type->moduleName;
  options.title = importFromTitle(shortName, portuguese_);
  options.items = [type] { return type->artifactsCategoryItems(); };
  options.portuguese = portuguese_;
  // The menu stays open while the user chooses.
  auto answer = services_.chooseArtifacts(*this, std::move(options));
  answer.onComplete([place](const Future<std::optional<std::vector<Tsid>>>& f) {
    std::vector<Tsid> ids;
    try {
      if (f.result()) ids = *f.result();
    } catch (const std::exception&) {
      ids.clear();
    }
    place(std::move(ids));
  });
}

}  // namespace veltra::document_manager
