#include "veltra/document_manager/free_document/widgets/cell_reference_selection_dialog.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dialog.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <any>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/core/shared/utils/reference_categories.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/logging/logging.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::async::Completer;
using platform::async::Future;
using platform::ui::connectHandler;
using Items = std::vector<core::ArtifactMetadata>;
using Categories = std::vector<core::ArtifactsCategory>;

const platform::logging::Logger& crLogger() {
  static const platform::logging::Logger logger("CellReferenceSelectionDialog");
  return logger;
}

bool crHolds(const Items& items, Tsid id) {
  return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.artifactCoordinateId() == id; });
}

}  // namespace

// ---- model ----

CellReferenceSelectionModel::CellReferenceSelectionModel(std::vector<Tsid> referenced,
                                                         std::optional<core::MetadataMap> metadata)
    : given_(metadata), selectedMetadata_(metadata), initialMetadata_(std::move(metadata)) {
  if (!referenced.empty()) selectedItem_ = initialItem_ = referenced.front();
}

void CellReferenceSelectionModel::carry(Items& items, Tsid id, const std::optional<core::MetadataMap>& metadata) {
  if (!metadata) return;
  for (auto& item : items)
    if (item.artifactCoordinateId() == id) item = item.withMetadata(metadata);
}

void CellReferenceSelectionModel::categoriesLoaded(Categories categories) {
  loadingCategories_ = false;
  categories_ = std::move(categories);
  categoriesShown_ = categories_;
  selectedCategory_.reset();
  if (!categories_.empty()) selectedCategory_ = categories_.front();
  error_.reset();
}

void CellReferenceSelectionModel::categoriesFailed(std::string error) {
  loadingCategories_ = false;
  error_ = std::move(error);
}

void CellReferenceSelectionModel::categoryFound(const core::ArtifactsCategory& category, Items items) {
  if (selectedItem_) carry(items, *selectedItem_, given_);
  selectedCategory_ = category;
  items_ = std::move(items);
  loadingItems_ = false;
}

void CellReferenceSelectionModel::startItems() { loadingItems_ = true; }

void CellReferenceSelectionModel::itemsLoaded(Items items) {
  const bool found = initialItem_ && crHolds(items, *initialItem_);
  if (found) carry(items, *initialItem_, initialMetadata_);
  items_ = std::move(items);
  loadingItems_ = false;
  error_.reset();
  if (found) {
    selectedItem_ = initialItem_;
    selectedMetadata_ = initialMetadata_;
    selectedPreviewData_ = initialPreviewData_;
  }
}

void CellReferenceSelectionModel::itemsFailed(std::string error) {
  loadingItems_ = false;
  error_ = std::move(error);
}

void CellReferenceSelectionModel::selectCategory(const core::ArtifactsCategory& category) {
  selectedCategory_ = category;
  selectedItem_.reset();
  selectedMetadata_.reset();
  selectedPreviewData_.reset();
}

void CellReferenceSelectionModel::selectItem(Tsid id, std::optional<core::MetadataMap> metadata,
                                             core::ArtifactPreviewData previewData) {
  selectedItem_ = id;
  selectedMetadata_ = metadata;
  selectedPreviewData_ = std::move(previewData);
  if (initialItem_ == id) {
    initialMetadata_ = metadata;
    initialPreviewData_ = selectedPreviewData_;
  } else {
    initialItem_.reset();
    initialMetadata_.reset();
    initialPreviewData_.reset();
  }
  carry(items_, id, metadata);
}

std::optional<CellReferenceSelection> CellReferenceSelectionModel::confirm() const {
  if (!selectedItem_) return std::nullopt;
  return CellReferenceSelection{selectedMetadata_, {*selectedItem_}};
}

CellReferenceTexts cellReferenceTexts(const std::string& name, bool pt) {
  if (pt)
    return {"Adicionar " + name,
            "Projectos",
            "Sem projectos disponíveis",
            "Sem itens disponíveis",
            "Erro ao carregar",
            "Pré visualização",
            "Selecionar um item para pré-visualizar",
            "Cancelar",
            "Adicionar"};
  return {"Add " + name,        "Projects", "No projects available", "No items available", "Error loading",
          "Preview",            "Select an item to preview",            "Cancel",            "Add"};
}

// ---- the dialog ----

namespace {

void crStyle() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto& scheme = core::mainTheme().colorScheme;
  const auto primary = core::cssColor(scheme.primary);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      ".cr-tile { border: 2px solid " + core::cssColor(scheme.outlineVariant) + "; border-radius: 8px; padding: 4px; }\n"
      ".cr-tile.selected { border-color: " + primary + "; }\n"
      ".cr-category { border: 2px solid transparent; border-radius: 6px; padding: 8px 12px; }\n"
      ".cr-category.selected { border-color: " + primary + "; }\n"
      ".cr-primary { color: " + primary + "; }\n");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Gtk::Widget* crCentred(core::IconData icon, const std::string& text, const std::string& name, double opacity,
                       bool primary) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  auto* glyph = Gtk::manage(new core::IconLabel(icon, 48));
  if (primary) glyph->get_style_context()->add_class("cr-primary");
  glyph->set_opacity(opacity);
  box->pack_start(*glyph, Gtk::PACK_SHRINK);
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_name(name);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  box->pack_start(*label, Gtk::PACK_SHRINK);
  return box;
}

// An item's tile: 1.2 times as wide as high at whatever width its column gives, unless its content needs more.
class CrTile : public Gtk::Button {
 public:
  static constexpr double kAspect = 1.2;

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    Gtk::Button::get_preferred_height_for_width_vfunc(width, minimum, natural);
    const int wanted = static_cast<int>(width / kAspect);
    minimum = std::max(minimum, wanted);
    natural = std::max(natural, wanted);
  }
};

class CellReferenceDialog {
 public:
  using Type = std::shared_ptr<core::DynamicArtifactForReferenceColumnType>;

  CellReferenceDialog(Gtk::Widget& context, Type type, std::vector<Tsid> referenced,
                      std::optional<core::MetadataMap> metadata, bool portuguese)
      : type_(std::move(type)), groups_(dynamic_cast<core::ReferenceCategorySource*>(type_.get())),
        texts_(cellReferenceTexts(type_->artifactDisplayName(), portuguese)),
        icon_(type_->icon().value_or(core::outlinedIcon(0xE157))), model_(std::move(referenced), std::move(metadata)) {
    crStyle();
    dialog_.set_name("dm_cell_reference_dialog");
    dialog_.set_title(texts_.title);
    // No larger than the application window it opens over (less a margin), so that Add and Cancel stay in sight.
    int width = 1250, height = 750;
    if (auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel());
        top && top->get_is_toplevel() && top->get_width() >= 640 && top->get_height() >= 480) {
      width = std::min(width, top->get_width() - 32);
      height = std::min(height, top->get_height() - 48);
    }
    dialog_.set_default_size(width, height);
    auto* area = dialog_.get_content_area();
    area->set_border_width(16);
    area->set_spacing(16);
    title_.set_name("dm_cell_reference_title");
    title_.set_xalign(0);
    title_.set_markup("<span size=\"x-large\">" + Glib::Markup::escape_text(texts_.title).raw() + "</span>");
    area->pack_start(title_, Gtk::PACK_SHRINK);

    // Shares of the width: the categories one, the items two, the preview one; the categories' column takes no
    // room while it is not shown.
    auto* row = Gtk::manage(new Gtk::Grid());
    row->set_column_homogeneous(true);
    row->set_vexpand(true);
    row->set_hexpand(true);
    auto* groupsBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    auto* heading = Gtk::manage(new Gtk::Label());
    heading->set_markup("<b>" + Glib::Markup::escape_text(texts_.projects).raw() + "</b>");
    heading->set_xalign(0);
    groupsBox->pack_start(*heading, Gtk::PACK_SHRINK);
    categoryList_.set_name("dm_cell_reference_categories");
    categoryList_.set_selection_mode(Gtk::SELECTION_NONE);
    categoryList_.set_activate_on_single_click(true);
    auto* groupsScroll = Gtk::manage(new Gtk::ScrolledWindow());
    groupsScroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    groupsScroll->add(categoryList_);
    groupsScroll->set_vexpand(true);
    groupsBox->pack_start(*groupsScroll, true, true);
    categoriesArea_.add(*groupsBox, "list");
    categoriesArea_.add(*crCentred(icon_, texts_.noProjects, "dm_cell_reference_no_projects", 1.0, true), "empty");
    categoriesBox_.pack_start(categoriesArea_, true, true);
    categoriesBox_.pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), Gtk::PACK_SHRINK, 12);
    categoriesBox_.set_name("dm_cell_reference_categories_panel");
    categoriesBox_.set_vexpand(true);
    row->attach(categoriesBox_, 0, 0, 1, 1);
    itemsArea_.set_name("dm_cell_reference_items_area");
    itemsArea_.set_hexpand(true);
    itemsArea_.set_vexpand(true);
    spinner_.set_size_request(48, 48);
    spinner_.set_halign(Gtk::ALIGN_CENTER);
    spinner_.set_valign(Gtk::ALIGN_CENTER);
    itemsArea_.add(spinner_, "loading");
    itemsArea_.add(*crCentred(core::outlinedIcon(0xE000), texts_.loadingFailed, "dm_cell_reference_error", 1.0, false),
                   "error");
    itemsArea_.add(*crCentred(icon_, texts_.noItems, "dm_cell_reference_no_items", 1.0, false), "empty");
    grid_.set_name("dm_cell_reference_items");
    grid_.set_column_spacing(12);
    grid_.set_row_spacing(12);
    grid_.set_column_homogeneous(true);
    grid_.set_valign(Gtk::ALIGN_START);
    itemsScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    itemsScroll_.add(grid_);
    itemsArea_.add(itemsScroll_, "items");
    row->attach(itemsArea_, 1, 0, 2, 1);
    auto* previewBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    previewBox->set_name("dm_cell_reference_preview_panel");
    previewBox->set_margin_start(16);
    previewBox->set_hexpand(true);
    auto* previewHeading = Gtk::manage(new Gtk::Label());
    previewHeading->set_markup("<b>" + Glib::Markup::escape_text(texts_.preview).raw() + "</b>");
    previewHeading->set_xalign(0);
    previewBox->pack_start(*previewHeading, Gtk::PACK_SHRINK);
    previewScroll_.set_name("dm_cell_reference_preview");
    previewScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    previewScroll_.set_vexpand(true);
    previewBox->pack_start(previewScroll_, true, true);
    row->attach(*previewBox, 3, 0, 1, 1);
    area->pack_start(*row, true, true);

    auto* footer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    cancel_.set_label(texts_.cancel);
    cancel_.set_name("dm_cell_reference_cancel");
    add_.set_label(texts_.add);
    add_.set_name("dm_cell_reference_add");
    add_.get_style_context()->add_class("suggested-action");
    footer->pack_end(add_, Gtk::PACK_SHRINK);
    footer->pack_end(cancel_, Gtk::PACK_SHRINK);
    area->pack_start(*footer, Gtk::PACK_SHRINK);

    connectHandler(cancel_.signal_clicked(), [this] { finish(std::nullopt); });
    connectHandler(add_.signal_clicked(), [this] {
      if (auto answer = model_.confirm()) finish(std::move(answer));
    });
    // Escape and the window manager's close.
    connectHandler(dialog_.signal_response(), [this](int) { finish(std::nullopt); });
    connectHandler(categoryList_.signal_row_activated(), [this](Gtk::ListBoxRow* row) {
      const auto at = static_cast<std::size_t>(row->get_index());
      const auto& all = model_.categories();
      if (!all || at >= all->size()) return;
      model_.selectCategory((*all)[at]);
      loadItems();
    });
    platform::ui::presentModalDialog(dialog_, &context, &add_);
    dialog_.show_all();
    refresh();
  }

  Future<std::optional<CellReferenceSelection>> future() { return done_.future(); }
  void own(std::unique_ptr<CellReferenceDialog> self) { self_ = std::move(self); }

  void loadCategories() {
    auto pending = groups_ ? groups_->referenceCategories() : Future<Categories>::value({});
    std::weak_ptr<bool> alive = alive_;
    pending.onComplete([this, alive](const Future<Categories>& f) {
      if (!alive.lock()) return;
      try {
        model_.categoriesLoaded(f.result());
      } catch (const std::exception& e) {
        model_.categoriesFailed(e.what());
        refresh();
        return;
      }
      if (model_.looksForSelectedCategory()) {
        findCategory(0);
      } else {
        loadItems();
      }
    });
  }

 private:
  Future<Items> itemsOf(std::optional<Tsid> category) {
    if (groups_) return groups_->referenceCategoryItems(category);
    return type_->artifactsCategoryItems();
  }

  // Looks through the categories in order for the one holding the chosen item.
  void findCategory(std::size_t at) {
    const auto categories = model_.categories().value_or(Categories{});
    if (at >= categories.size() || !model_.selectedItem()) {
      loadItems();
      return;
    }
    model_.startItems();
    refresh();
    const auto ticket = ++itemsTicket_;
    auto pending = itemsOf(categories[at].id);
    std::weak_ptr<bool> alive = alive_;
    pending.onComplete([this, alive, at, categories, ticket](const Future<Items>& f) {
      if (!alive.lock() || ticket != itemsTicket_) return;
      try {
        auto items = f.result();
        if (model_.selectedItem() && crHolds(items, *model_.selectedItem())) {
          model_.categoryFound(categories[at], std::move(items));
          refresh();
          return;
        }
      } catch (const std::exception& e) {
        crLogger().warning(std::string("Error finding category for item: ") + e.what());
        loadItems();
        return;
      }
      findCategory(at + 1);
    });
  }

  void loadItems() {
    model_.startItems();
    refresh();
    // Only the newest request shows: a slow answer for a category left meanwhile is dropped.
    const auto ticket = ++itemsTicket_;
    std::optional<Tsid> category;
    if (model_.selectedCategory()) category = model_.selectedCategory()->id;
    auto pending = itemsOf(category);
    std::weak_ptr<bool> alive = alive_;
    pending.onComplete([this, alive, ticket](const Future<Items>& f) {
      if (!alive.lock() || ticket != itemsTicket_) return;
      try {
        model_.itemsLoaded(f.result());
      } catch (const std::exception& e) {
        model_.itemsFailed(e.what());
      }
      refresh();
    });
  }

  void refresh() {
    // Categories.
    categoriesBox_.set_visible(model_.categories().has_value());
    if (const auto& all = model_.categories()) {
      categoriesArea_.set_visible_child(all->empty() ? "empty" : "list");
      // Rows are made once: remaking them would take the keyboard focus from the row just activated.
      if (categoryLabels_.size() != all->size()) {
        for (auto* child : categoryList_.get_children()) delete child;
        categoryLabels_.clear();
        for (const auto& category : *all) {
          auto* label = Gtk::manage(new Gtk::Label(category.name));
          label->set_xalign(0);
          label->set_ellipsize(Pango::ELLIPSIZE_END);
          label->get_style_context()->add_class("cr-category");
          auto* row = Gtk::manage(new Gtk::ListBoxRow());
          row->add(*label);
          categoryList_.append(*row);
          categoryLabels_.push_back(label);
        }
        categoryList_.show_all();
      }
      for (std::size_t at = 0; at < all->size(); ++at) {
        auto style = categoryLabels_[at]->get_style_context();
        if (model_.selectedCategory() && model_.selectedCategory()->id == (*all)[at].id) {
          style->add_class("selected");
        } else {
          style->remove_class("selected");
        }
      }
    }
    // Items.
    if (model_.loadingCategories() || model_.loadingItems()) {
      spinner_.start();
      itemsArea_.set_visible_child("loading");
    } else if (model_.error()) {
      spinner_.stop();
      itemsArea_.set_visible_child("error");
    } else if (model_.items().empty()) {
      spinner_.stop();
      itemsArea_.set_visible_child("empty");
    } else {
      spinner_.stop();
      fillItems();
      itemsArea_.set_visible_child("items");
    }
    refreshSelection();
  }

  void fillItems() {
    for (auto* child : grid_.get_children()) delete child;
    tiles_.clear();
    cards_.clear();
    int at = 0;
    for (const auto& item : model_.items()) {
      auto* tile = Gtk::manage(new CrTile());
      tile->set_relief(Gtk::RELIEF_NONE);
      tile->get_style_context()->add_class("cr-tile");
      tile->set_name("dm_cell_reference_tile");
      tile->set_tooltip_text(item.name());
      const Tsid id = item.artifactCoordinateId();
      std::weak_ptr<bool> alive = alive_;
      // The tile tells what it makes of being chosen: the preview's details and the reference metadata.
      core::ArtifactItemSelected chosen = [this, alive](const core::ArtifactPreviewData& details,
                                                        const std::optional<core::MetadataMap>& metadata, Tsid chosenId) {
        if (auto live = alive.lock(); live && *live) onItemSelected(details, metadata, chosenId);
      };
      Gtk::Widget* content = type_->selectableItemBuilder(item, std::move(chosen), model_.selectedItem() == id);
      if (!content) content = new Gtk::Label(item.name());
      // A picture the item draws in a window of its own (an exercise's pitch) would keep a press from the tile: the
      // box around the content takes every press its own controls leave, as a press on the tile.
      auto* presses = Gtk::manage(new Gtk::EventBox());
      presses->set_name("dm_cell_reference_tile_content");
      presses->add(*Gtk::manage(content));
      tile->add(*presses);
      auto* card = dynamic_cast<core::SelectableItemBuilder*>(content);
      connectHandler(tile->signal_clicked(), [this, id, card] { onTile(id, card); });
      // The press is kept from the tile's button, which would wait for a release that the box answers.
      connectHandler(presses->signal_button_press_event(), [](GdkEventButton* e) { return e->button == 1; });
      connectHandler(presses->signal_button_release_event(), [this, id, card](GdkEventButton* e) {
        if (e->button != 1) return false;
        onTile(id, card);
        return true;
      });
      grid_.attach(*tile, at % 2, at / 2);
      tiles_.emplace_back(id, tile);
      cards_.emplace_back(id, card);
      ++at;
    }
    grid_.show_all();
  }

  void onTile(Tsid id, core::SelectableItemBuilder* card) {
    // Enter on the tile already chosen adds it, as a second click would be too easy to make by mistake.
    GdkEvent* event = gtk_get_current_event();
    // A button activated by a key clicks on the key's release.
    const bool byKey = event && (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE);
    if (event) gdk_event_free(event);
    if (byKey && model_.selectedItem() == id) {
      if (auto answer = model_.confirm()) finish(std::move(answer));
      return;
    }
    // A card the column type made says itself what choosing it means; any other tile stands for its item.
    if (card && card->tap()) return;
    const auto& items = model_.items();
    auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.artifactCoordinateId() == id; });
    model_.selectItem(id, found != items.end() ? found->metadata() : std::nullopt);
    refreshSelection();
  }

  void onItemSelected(const core::ArtifactPreviewData& details, const std::optional<core::MetadataMap>& metadata, Tsid id) {
    model_.selectItem(id, metadata, details);
    refreshSelection();
  }

  void refreshSelection() {
    for (auto& [id, tile] : tiles_) {
      auto style = tile->get_style_context();
      if (model_.selectedItem() == id) {
        style->add_class("selected");
      } else {
        style->remove_class("selected");
      }
    }
    for (auto& [id, card] : cards_) {
      if (card) card->setSelected(model_.selectedItem() == id);
    }
    add_.set_sensitive(model_.selectedItem().has_value());
    if (model_.selectedItem() == previewed_ && model_.selectedMetadata() == previewedMetadata_ &&
        model_.selectedPreviewData() == previewedData_ && previewShown_)
      return;
    previewShown_ = true;
    previewed_ = model_.selectedItem();
    previewedMetadata_ = model_.selectedMetadata();
    previewedData_ = model_.selectedPreviewData();
    delete previewScroll_.get_child();
    Gtk::Widget* preview = nullptr;
    if (previewed_) {
      core::ArtifactCellMetadata properties;
      if (previewedMetadata_) properties[kReferencePreviewMetadataKey] = *previewedMetadata_;
      preview = type_->previewBuilder(*previewed_, previewedData_.value_or(core::ArtifactPreviewData{}), properties);
      if (!preview) preview = new Gtk::Box();
    } else {
      preview = crCentred(icon_, texts_.nothingSelected, "dm_cell_reference_nothing_selected", 0.5, false);
    }
    previewScroll_.add(*Gtk::manage(preview));
    previewScroll_.show_all();
  }

  void finish(std::optional<CellReferenceSelection> answer) {
    if (finished_) return;
    finished_ = true;
    *alive_ = false;
    dialog_.hide();
    done_.complete(std::move(answer));
    // The dialog goes once the signal that ended it has returned.
    auto self = std::make_shared<std::unique_ptr<CellReferenceDialog>>(std::move(self_));
    Glib::signal_idle().connect_once([self] { self->reset(); });
  }

  Type type_;
  core::ReferenceCategorySource* groups_;
  CellReferenceTexts texts_;
  core::IconData icon_;
  CellReferenceSelectionModel model_;
  Completer<std::optional<CellReferenceSelection>> done_;
  std::unique_ptr<CellReferenceDialog> self_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool finished_ = false;
  unsigned itemsTicket_ = 0;
  std::vector<std::pair<Tsid, Gtk::Button*>> tiles_;
  std::vector<Gtk::Label*> categoryLabels_;
  bool previewShown_ = false;
  std::optional<Tsid> previewed_;
  std::optional<core::MetadataMap> previewedMetadata_;
  std::optional<core::ArtifactPreviewData> previewedData_;
  std::vector<std::pair<Tsid, core::SelectableItemBuilder*>> cards_;
  Gtk::Dialog dialog_;
  Gtk::Label title_;
  Gtk::Box categoriesBox_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Stack categoriesArea_;
  Gtk::ListBox categoryList_;
  Gtk::Stack itemsArea_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow itemsScroll_;
  Gtk::Grid grid_;
  Gtk::ScrolledWindow previewScroll_;
  Gtk::Button cancel_, add_;
};

}  // namespace

Future<std::optional<CellReferenceSelection>> showCellReferenceSelectionDialog(
    Gtk::Widget& context, std::shared_ptr<core::DynamicArtifactForReferenceColumnType> columnType,
    std::vector<Tsid> referenced, std::optional<core::MetadataMap> metadata, bool portuguese) {
  if (!columnType) return Future<std::optional<CellReferenceSelection>>::value(std::nullopt);
  auto dialog = std::make_unique<CellReferenceDialog>(context, std::move(columnType), std::move(referenced),
                                                      std::move(metadata), portuguese);
  auto* raw = dialog.get();
  auto answer = raw->future();
  raw->own(std::move(dialog));
  raw->loadCategories();
  return answer;
}

Future<std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>>>
showCellReferenceSelectionDialogForCell(Gtk::Widget& context,
                                        std::shared_ptr<core::DynamicArtifactForReferenceColumnType> columnType,
                                        std::vector<Tsid> referenced, std::optional<nlohmann::json> metadata,
                                        bool portuguese) {
  std::optional<core::MetadataMap> map;
  if (metadata && metadata->is_object()) map = metadata->get<core::MetadataMap>();
  using Answer = std::optional<std::pair<std::vector<Tsid>, std::optional<nlohmann::json>>>;
  return showCellReferenceSelectionDialog(context, std::move(columnType), std::move(referenced), std::move(map),
                                          portuguese)
      .then([](std::optional<CellReferenceSelection> chosen) -> Answer {
        if (!chosen) return std::nullopt;
        std::optional<nlohmann::json> json;
        if (chosen->metadata) json = nlohmann::json(*chosen->metadata);
        return std::make_pair(chosen->selectedItems, json);
      });
}

}  // namespace veltra::document_manager
