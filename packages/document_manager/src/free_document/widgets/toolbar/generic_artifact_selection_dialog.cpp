#include "veltra/document_manager/free_document/widgets/toolbar/generic_artifact_selection_dialog.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <algorithm>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/utils/extensions/string_extension.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/platform/ui/modal_dialog.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::async::Completer;
using platform::async::Future;
using platform::ui::connectHandler;

const char* gaText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

void gaStyle(Gtk::Widget& widget, const std::string& body) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + body + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

std::string gaLower(const std::string& text) { return Glib::ustring(text).lowercase().raw(); }

}  // namespace

// ---- model ----

void ArtifactSelectionModel::startLoading() {
  loading_ = true;
  error_.reset();
}

void ArtifactSelectionModel::loaded(std::vector<core::ArtifactMetadata> items) {
  loaded_ = std::move(items);
  loading_ = false;
  error_.reset();
  filter();
}

void ArtifactSelectionModel::failed(std::string error) {
  loading_ = false;
  error_ = std::move(error);
}

void ArtifactSelectionModel::setSearch(std::string text) {
  search_ = std::move(text);
  filter();
}

void ArtifactSelectionModel::filter() {
  if (search_.empty()) {
    shown_ = loaded_;
    return;
  }
  const auto wanted = core::normalize(search_);
  shown_.clear();
  for (const auto& item : loaded_)
    if (core::normalize(item.name()).find(wanted) != std::string::npos) shown_.push_back(item);
}

void ArtifactSelectionModel::setSelected(Tsid id, bool selected) {
  auto at = std::find(selected_.begin(), selected_.end(), id);
  if (selected && at == selected_.end()) selected_.push_back(id);
  if (!selected && at != selected_.end()) selected_.erase(at);
}

ArtifactSelectionModel::Content ArtifactSelectionModel::content() const {
  if (loading_) return Content::loading;
  if (error_) return Content::error;
  return shown_.empty() ? Content::empty : Content::items;
}

std::string selectionCountText(std::size_t count, bool portuguese) {
  if (portuguese) return std::to_string(count) + (count == 1 ? " selecionado" : " selecionados");
  return std::to_string(count) + " selected";
}

std::string emptyArtifactsText(const std::string& kindName, bool searching, bool portuguese) {
  if (searching) return gaText(portuguese, "No results found", "Nenhum resultado encontrado");
  if (portuguese) return "Nenhum " + gaLower(kindName) + " disponível";
  return "No " + gaLower(kindName) + " available";
}

// ---- the dialog ----

namespace {

class ArtifactSelectionDialog {
 public:
  ArtifactSelectionDialog(Gtk::Widget& context, ArtifactSelectionDialogOptions options)
      : options_(std::move(options)), texts_(makeTexts(options_.portuguese)),
        search_(std::make_shared<core::TextController>()), searchBar_(search_, texts_),
        list_({gaText(options_.portuguese, "Name", "Nome")}, {}, {}, {}, {}, true,
              [this](const Tsid& id, bool selected) {
                model_.setSelected(id, selected);
                refreshFooter();
              }),
        cancel_(gaText(options_.portuguese, "Cancel", "Cancelar")),
        confirm_(gaText(options_.portuguese, "Confirm", "Confirmar")) {
    const bool pt = options_.portuguese;
    dialog_.set_name("dm_artifact_selection_dialog");
    dialog_.set_default_size(650, 612);
    dialog_.set_size_request(650, 612);
    dialog_.set_decorated(false);
    const core::ColorScheme& scheme = core::mainTheme().colorScheme;
    gaStyle(dialog_, "background-color: " + core::cssColor(scheme.surfaceContainerLowOrSurface()) +
                         "; border-radius: 16px;");
    auto* area = dialog_.get_content_area();
    area->set_border_width(16);
    area->set_spacing(0);
    // Header.
    auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    title_.set_name("dm_artifact_selection_title");
    title_.set_text(options_.title);
    title_.set_ellipsize(Pango::ELLIPSIZE_END);
    title_.set_xalign(0);
    title_.get_style_context()->add_class("headline-small");
    gaStyle(title_, "color: " + core::cssColor(scheme.onSurface) + ";");
    // The whole title as a tooltip only while it is cut.
    title_.set_has_tooltip(true);
    title_.signal_query_tooltip().connect(
        [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
          if (!titleIsCut()) return false;
          tooltip->set_text(options_.title);
          return true;
        },
        false);
    header->pack_start(title_, true, true);
    close_.set_name("dm_artifact_selection_close");
    close_.add(*Gtk::manage(new core::IconLabel(0xE5CD, 22)));
    close_.set_relief(Gtk::RELIEF_NONE);
    header->pack_end(close_, Gtk::PACK_SHRINK);
    area->pack_start(*header, Gtk::PACK_SHRINK);
    searchBar_.set_margin_top(16);
    searchBar_.set_margin_bottom(16);
    area->pack_start(searchBar_, Gtk::PACK_SHRINK);
    // Content.
    spinner_.set_size_request(48, 48);
    spinner_.set_halign(Gtk::ALIGN_CENTER);
    spinner_.set_valign(Gtk::ALIGN_CENTER);
    stack_.add(spinner_, "loading");
    auto* errorBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    errorBox->set_valign(Gtk::ALIGN_CENTER);
    errorBox->set_halign(Gtk::ALIGN_CENTER);
    auto* errorIcon = Gtk::manage(new core::IconLabel(0xE000, 48));
    errorBox->pack_start(*errorIcon, Gtk::PACK_SHRINK);
    errorText_.set_text(gaText(pt, "Error loading", "Erro ao carregar"));
    errorText_.set_margin_top(16);
    errorText_.get_style_context()->add_class("body-large");
    errorBox->pack_start(errorText_, Gtk::PACK_SHRINK);
    retry_.set_label(gaText(pt, "Update", "Atualizar"));
    retry_.set_name("dm_artifact_selection_retry");
    retry_.set_relief(Gtk::RELIEF_NONE);
    retry_.set_margin_top(8);
    errorBox->pack_start(retry_, Gtk::PACK_SHRINK);
    stack_.add(*errorBox, "error");
    scroller_.add(list_);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    stack_.add(scroller_, "items");
    auto* emptyBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    emptyBox->set_valign(Gtk::ALIGN_CENTER);
    emptyBox->set_halign(Gtk::ALIGN_CENTER);
    emptyIcon_ = Gtk::manage(new core::IconLabel(options_.icon, 48, scheme.primary));
    emptyBox->pack_start(*emptyIcon_, Gtk::PACK_SHRINK);
    emptyText_.set_margin_top(16);
    emptyText_.set_name("dm_artifact_selection_empty");
    emptyText_.get_style_context()->add_class("body-large");
    emptyBox->pack_start(emptyText_, Gtk::PACK_SHRINK);
    stack_.add(*emptyBox, "empty");
    stack_.set_vexpand(true);
    area->pack_start(stack_, true, true);
    // Footer.
    auto* footer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    count_.set_name("dm_artifact_selection_count");
    count_.set_xalign(0);
    count_.get_style_context()->add_class("body-medium");
    gaStyle(count_, "color: " + core::cssColor(scheme.onSurfaceVariantOrOnSurface()) + ";");
    footer->pack_start(count_, true, true);
    cancel_.set_name("dm_artifact_selection_cancel");
    confirm_.set_name("dm_artifact_selection_confirm");
    footer->pack_end(confirm_, Gtk::PACK_SHRINK);
    footer->pack_end(cancel_, Gtk::PACK_SHRINK);
    area->pack_start(*footer, Gtk::PACK_SHRINK);

    connectHandler(close_.signal_clicked(), [this] { finish(std::nullopt); });
    connectHandler(cancel_.signal_clicked(), [this] { finish(std::nullopt); });
    connectHandler(retry_.signal_clicked(), [this] { load(); });
    // Escape and the window manager's close.
    connectHandler(dialog_.signal_response(), [this](int) { finish(std::nullopt); });
    search_->addListener([this] {
      model_.setSearch(search_->text());
      refresh();
    });
    platform::ui::presentModalDialog(dialog_, &context, &confirm_);
    dialog_.show_all();
    refresh();
  }

  Future<std::optional<std::vector<Tsid>>> future() { return done_.future(); }

  void load() {
    model_.startLoading();
    refresh();
    auto pending = options_.items ? options_.items() : Future<std::vector<core::ArtifactMetadata>>::value({});
    std::weak_ptr<bool> alive = alive_;
    pending.onComplete([this, alive](const Future<std::vector<core::ArtifactMetadata>>& f) {
      if (!alive.lock()) return;
      try {
        model_.loaded(f.result());
      } catch (const std::exception& e) {
        model_.failed(e.what());
      }
      refresh();
    });
  }

  void own(std::unique_ptr<ArtifactSelectionDialog> self) { self_ = std::move(self); }

 private:
  static core::LoadedLocalizations makeTexts(bool pt) {
    core::LoadedLocalizations texts;
    texts.add(core::lookupCoreLocalizations(core::Locale(pt ? "pt" : "en")));
    return texts;
  }

  void refresh() {
    const bool pt = options_.portuguese;
    searchBar_.set_visible(model_.showsSearch());
    switch (model_.content()) {
      case ArtifactSelectionModel::Content::loading:
        spinner_.start();
        stack_.set_visible_child("loading");
        break;
      case ArtifactSelectionModel::Content::error:
        spinner_.stop();
        stack_.set_visible_child("error");
        break;
      case ArtifactSelectionModel::Content::items: {
        spinner_.stop();
        std::vector<Tsid> ids;
        std::vector<std::vector<std::string>> rows;
        for (const auto& item : model_.shownItems()) {
          ids.push_back(item.artifactCoordinateId());
          rows.push_back({item.name()});
        }
        list_.update({gaText(pt, "Name", "Nome")}, ids, model_.selectedItems(), {}, rows, true);
        list_.show_all();
        stack_.set_visible_child("items");
        break;
      }
      case ArtifactSelectionModel::Content::empty: {
        spinner_.stop();
        const bool searching = !model_.search().empty();
        emptyIcon_->setIcon(searching ? core::outlinedIcon(0xE8B6) : options_.icon);
        emptyText_.set_text(emptyArtifactsText(options_.kindName, searching, pt));
        stack_.set_visible_child("empty");
        break;
      }
    }
    refreshFooter();
  }

  bool titleIsCut() { return title_.get_layout() && title_.get_layout()->is_ellipsized(); }

  void refreshFooter() {
    count_.set_visible(model_.showsCount());
    count_.set_text(selectionCountText(model_.selectedItems().size(), options_.portuguese));
    // Offered only while something is chosen.
    if (model_.canConfirm()) {
      confirm_.setOnPressed([this] {
        if (model_.canConfirm()) finish(model_.selectedItems());
      });
    } else {
      confirm_.setOnPressed({});
    }
  }

  void finish(std::optional<std::vector<Tsid>> answer) {
    if (finished_) return;
    finished_ = true;
    *alive_ = false;
    dialog_.hide();
    done_.complete(std::move(answer));
    // The dialog goes once the signal that ended it has returned.
    auto self = std::make_shared<std::unique_ptr<ArtifactSelectionDialog>>(std::move(self_));
    Glib::signal_idle().connect_once([self] { self->reset(); });
  }

  ArtifactSelectionDialogOptions options_;
  core::LoadedLocalizations texts_;
  ArtifactSelectionModel model_;
  Completer<std::optional<std::vector<Tsid>>> done_;
  std::unique_ptr<ArtifactSelectionDialog> self_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool finished_ = false;
  Gtk::Dialog dialog_;
  Gtk::Label title_;
  Gtk::Button close_;
  std::shared_ptr<core::TextController> search_;
  core::SearchBarWidget searchBar_;
  Gtk::Stack stack_;
  Gtk::Spinner spinner_;
  Gtk::Label errorText_;
  Gtk::Button retry_;
  Gtk::ScrolledWindow scroller_;
  core::SelectableList<Tsid> list_;
  core::IconLabel* emptyIcon_ = nullptr;
  Gtk::Label emptyText_;
  Gtk::Label count_;
  core::SecondaryButton cancel_;
  core::PrimaryButton confirm_;
};

}  // namespace

Future<std::optional<std::vector<Tsid>>> showGenericArtifactSelectionDialog(Gtk::Widget& context,
                                                                             ArtifactSelectionDialogOptions options) {
  auto dialog = std::make_unique<ArtifactSelectionDialog>(context, std::move(options));
  auto* raw = dialog.get();
  auto answer = raw->future();
  raw->own(std::move(dialog));
  raw->load();
  return answer;
}

}  // namespace veltra::document_manager
