// The gallery page and the chooser dialog: the view area they share (filters or bulk header, grid or list, drop
// hint, import panel), the cards and rows with their menus and drag out, and the actions behind them. Every
// user action becomes an event of the screen's state container.

#include <gdk/gdkkeysyms.h>
#include <gdkmm/cursor.h>
#include <gdkmm/general.h>
#include <glibmm/convert.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "veltra/assets_manager/file_helpers.h"
#include "veltra/assets_manager/folder_picker.h"
#include "veltra/assets_manager/views/asset_pictures.h"
#include "veltra/assets_manager/views/assets_views.h"
#include "veltra/assets_manager/views/video_playback.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/form_sheets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/core/shared/widgets/value_filters.h"
#include "veltra/platform/ui/drag_drop.h"
#include "veltra/platform/ui/keys.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "veltra/platform/ui/svg.h"

namespace veltra::assets_manager {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

namespace fs = std::filesystem;
using Kind = AssetsManagerStateKind;

// Icons of the outlined symbol font.
constexpr std::uint32_t kIconImage = 0xE3F4;
constexpr std::uint32_t kIconVideo = 0xE41B;
constexpr std::uint32_t kIconMore = 0xE5D4;
constexpr std::uint32_t kIconSync = 0xE627;
constexpr std::uint32_t kIconAdd = 0xE145;
constexpr std::uint32_t kIconClose = 0xE5CD;
constexpr std::uint32_t kIconCheckBox = 0xE834;
constexpr std::uint32_t kIconCheckBoxBlank = 0xE835;
constexpr std::uint32_t kIconList = 0xE5D2;
constexpr int kRowMenuWidth = 48;
constexpr std::uint32_t kIconGrid = 0xE9B0;
constexpr std::uint32_t kIconUpload = 0xF09B;
constexpr std::uint32_t kIconError = 0xE000;
constexpr std::uint32_t kIconCheckCircle = 0xE86C;
constexpr std::uint32_t kIconCancel = 0xE5C9;
constexpr std::uint32_t kIconSearch = 0xE8B6;
constexpr std::uint32_t kIconDoc = 0xE873;
constexpr std::uint32_t kIconPlayCircle = 0xE1C4;

// Drags that start on an asset card or row are the library's own; drops refuse them.
constexpr const char* kInternalDragKey = "veltra-assets-drag";

const core::ColorScheme& uiScheme() { return core::darkColorScheme(); }

std::uint32_t actionIcon(AssetsActions a) {
  switch (a) {
    case AssetsActions::editName: return 0xF097;
    case AssetsActions::upload: return 0xF09B;
    case AssetsActions::download: return 0xF090;
    case AssetsActions::exportAsset: return 0xE6B8;
    case AssetsActions::removeFromDevice: return 0xE5CD;
    case AssetsActions::deleteAsset: return 0xE92E;
  }
  return 0;
}

std::uint32_t stateIcon(AssetState s) { return assetStateIcon(s); }

Gtk::Label* text(const std::string& value, const char* css = nullptr) { return core::styledText(value, css); }

core::IconLabel* icon(std::uint32_t code, double size, std::optional<core::Color> color = std::nullopt) {
  return Gtk::manage(new core::IconLabel(code, size, color));
}

void paintLabel(Gtk::Label& label, core::Color colour) {
  auto p = Gtk::CssProvider::create();
  p->load_from_data("* { color: " + core::cssColor(colour) + "; }");
  label.get_style_context()->add_provider(p, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// An icon over a white square inset by 5 on every side, so a filled mark shows white inside over a picture.
Gtk::Widget* iconWithWhiteBackground(std::uint32_t code, double size, core::Color color) {
  auto* stack = Gtk::manage(new Gtk::Overlay());
  auto* white = Gtk::manage(new Gtk::DrawingArea());
  white->set_size_request(static_cast<int>(size), static_cast<int>(size));
  white->signal_draw().connect([white](const Cairo::RefPtr<Cairo::Context>& cr) {
    double w = white->get_allocated_width(), h = white->get_allocated_height();
    if (w <= 10 || h <= 10) return true;
    cr->set_source_rgb(1, 1, 1);
    cr->rectangle(5, 5, w - 10, h - 10);
    cr->fill();
    return true;
  });
  stack->add(*white);
  auto* glyph = icon(code, size, color);
  glyph->set_halign(Gtk::ALIGN_CENTER);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  stack->add_overlay(*glyph);
  stack->set_halign(Gtk::ALIGN_CENTER);
  stack->set_valign(Gtk::ALIGN_CENTER);
  return stack;
}

// The owner's initial in #CB3819 on the even mix of white and that colour.
Gtk::Widget* userAvatar(const std::string& initial) {
  auto* badge = Gtk::manage(new core::CircularBadge(initial, 24));
  static const Glib::RefPtr<Gtk::CssProvider> look = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("* { background-color: #E59B8C; color: #CB3819; padding: 0; }");
    return p;
  }();
  badge->get_style_context()->add_provider(look, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  badge->get_style_context()->add_class("label-medium");
  badge->get_style_context()->remove_class("title-medium");
  badge->set_name("assets_user_avatar");
  return badge;
}

// A state's icon and name in its foreground colour on its background colour, inside a rounded border of that colour.
Gtk::Widget* stateChip(AssetState state, const std::string& name, const AssetsManagerLocalizations& texts) {
  auto* chip = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  chip->set_name(name);
  chip->set_halign(Gtk::ALIGN_START);
  chip->set_valign(Gtk::ALIGN_CENTER);
  const core::Color fg = foregroundColor(state);
  const core::Color bg = backgroundColor(state);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { background-color: " + core::cssColor(bg) + "; border: 1px solid " + core::cssColor(bg) +
                           "; border-radius: 8px; padding: 2px 2px; }");
  chip->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto* glyph = icon(stateIcon(state), 18, fg);
  chip->pack_start(*glyph, false, false);
  auto* label = text(texts.stateName(state), "label-medium");
  auto labelCss = Gtk::CssProvider::create();
  labelCss->load_from_data("* { color: " + core::cssColor(fg) + "; }");
  label->get_style_context()->add_provider(labelCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  label->set_margin_end(4);
  chip->pack_start(*label, false, false);
  return chip;
}

Gtk::Button* glyphButton(std::uint32_t code, const std::string& tooltip, std::function<void()> onPressed,
                        double size = 24) {
  auto* b = Gtk::manage(new Gtk::Button());
  b->set_relief(Gtk::RELIEF_NONE);
  b->add(*icon(code, size, core::darkColorScheme().onSurfaceVariantOrOnSurface()));
  b->set_tooltip_text(tooltip);
  if (onPressed) b->signal_clicked().connect(std::move(onPressed));
  return b;
}

void clear(Gtk::Container& box) {
  for (auto* child : box.get_children()) {
    box.remove(*child);
    delete child;
  }
}

// The look of a click target over its children: the pointer cursor, a dashed rounded border when one is given,
// and while the pointer is over it (and `tinted`) the on-surface colour at 8 %. The box carries the class
// "assets-hovered" meanwhile.
struct Dashed {
  core::Color color;
  double radius = 12;
};
void decorate(Gtk::EventBox& box, bool tinted, std::optional<Dashed> dashed) {
  auto hovered = std::make_shared<bool>(false);
  auto tint = uiScheme().onSurface;
  auto* target = &box;
  // Painted over the children, after the box has drawn them.
  connectHandler(box.signal_draw(),
      [target, hovered, tinted, dashed, tint](const Cairo::RefPtr<Cairo::Context>& cr) {
        double w = target->get_allocated_width(), h = target->get_allocated_height();
        auto rounded = [&](double inset, double r) {
          double x0 = inset, y0 = inset, x1 = w - inset, y1 = h - inset;
          cr->begin_new_sub_path();
          cr->arc(x1 - r, y0 + r, r, -M_PI / 2, 0);
          cr->arc(x1 - r, y1 - r, r, 0, M_PI / 2);
          cr->arc(x0 + r, y1 - r, r, M_PI / 2, M_PI);
          cr->arc(x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
          cr->close_path();
        };
        double radius = dashed ? dashed->radius : 0;
        cr->save();
        if (*hovered && tinted) {
          cr->set_source_rgba(tint.red() / 255.0, tint.green() / 255.0, tint.blue() / 255.0, 0.08);
          if (radius > 0) rounded(0, radius);
          else cr->rectangle(0, 0, w, h);
          cr->fill();
        }
        if (dashed) {
          const auto& c = dashed->color;
          cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
          cr->set_line_width(1.5);
          cr->set_dash(std::vector<double>{6, 4}, 0);
          rounded(0.75, radius);
          cr->stroke();
        }
        cr->restore();
        return false;
      },
      true);
  box.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  connectHandler(box.signal_enter_notify_event(), [target, hovered](GdkEventCrossing*) {
    *hovered = true;
    target->get_style_context()->add_class("assets-hovered");
    target->queue_draw();
    return false;
  });
  connectHandler(box.signal_leave_notify_event(), [target, hovered](GdkEventCrossing* e) {
    // Into one of its own children is still over it.
    if (e->detail == GDK_NOTIFY_INFERIOR) return false;
    *hovered = false;
    target->get_style_context()->remove_class("assets-hovered");
    target->queue_draw();
    return false;
  });
  connectHandler(box.signal_realize(), [target] {
    if (auto window = target->get_window()) window->set_cursor(Gdk::Cursor::create(target->get_display(), Gdk::HAND2));
  });
}

// The screens' texts that no other part of the library needs.
struct ScreenTexts {
  bool pt = false;
  std::string s(const char* en, const char* ptText) const { return pt ? ptText : en; }
};

std::string orderLabel(OrderBy o, const ScreenTexts& t) {
  switch (o) {
    case OrderBy::nameAsc: return t.s("Name", "Nome") + ": A-Z";
    case OrderBy::nameDesc: return t.s("Name", "Nome") + ": Z-A";
    case OrderBy::importDateAsc: return t.s("Import: Oldest", "Importação: Mais antigo");
    case OrderBy::importDateDesc: return t.s("Import: Most recent", "Importação: Mais recente");
  }
  return {};
}

std::string durationText(std::int64_t micros) {
  std::int64_t seconds = micros / 1000000;
  std::int64_t h = seconds / 3600, m = (seconds / 60) % 60, sec = seconds % 60;
  char buffer[64];
  if (h > 0) {
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                  static_cast<long long>(sec));
  } else {
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>(m), static_cast<long long>(sec));
  }
  return buffer;
}

// The desktop's file chooser for the offered extensions above the widget's window; none when cancelled.
platform::async::Future<std::optional<std::vector<PickedFile>>> pickWithDialog(Gtk::Widget* parent, std::string title,
                                                                               const ScreenTexts& t,
                                                                               std::vector<std::string> extensions) {
  Gtk::Window* window = parent ? dynamic_cast<Gtk::Window*>(parent->get_toplevel()) : nullptr;
  return pickFiles(std::move(title), t.s("Supported files", "Ficheiros suportados"), std::move(extensions), window);
}

}  // namespace

// The part of both screens that shows the assets: header line, grid or list, the drop hint and the import panel.
class AssetsScreenArea : public Gtk::Box {
 public:
  AssetsScreenArea(std::shared_ptr<AssetsManagerBloc> bloc, bool isGallery, core::Locale locale)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), bloc_(std::move(bloc)), isGallery_(isGallery), locale_(locale) {
    texts_ = lookupAssetsManagerLocalizations(locale_);
    t_.pt = texts_->portuguese();
    loaded_ = std::make_shared<core::LoadedLocalizations>();
    loaded_->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale_));
    pack_start(header_, false, false);
    header_.set_size_request(-1, 48);
    scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    scroll_.add(content_);
    body_.add(scroll_);
    body_.add_overlay(dropHint_);
    dropHint_.set_no_show_all(true);
    dropHint_.set_name(isGallery_ ? "gallery_drop_overlay" : "assets_choice_drop_overlay");
    platform::ui::setBackgroundColor(dropHint_, isGallery_ ? 0x80E5EDF9 : (0x80000000 | (uiScheme().outline.value & 0xFFFFFF)));
    auto* hint = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    hint->set_halign(Gtk::ALIGN_CENTER);
    hint->set_valign(Gtk::ALIGN_CENTER);
    hint->pack_start(*icon(kIconUpload, 24, core::Color(0xFFFFFFFF)), false, false);
    hint->pack_start(*text(t_.s("Drop files here", "Solte ficheiros aqui"), "title-small"), false, false);
    dropHint_.add(*hint);
    pack_start(body_, true, true);
    connectHandler(content_.signal_size_allocate(), [this](Gtk::Allocation& a) { fitColumns(a.get_width()); });
  }
  ~AssetsScreenArea() override { *alive_ = false; }

  void present(const AssetsManagerState& state, std::vector<Asset> listed, bool libraryEmptyUnfiltered,
               bool searching = false) {
    // Only what a state changes is made again, so a widget under the pointer stays while nothing about it changed.
    auto loadingOf = [](const AssetsManagerState& s) {
      return std::make_tuple(s.kind == Kind::loading, s.loadingAssetId, s.progress, s.kind == Kind::gallery);
    };
    bool first = !presented_;
    bool sameAssets = !first && listed_ == listed && state_.chosenAssets == state.chosenAssets &&
                      state_.viewMode == state.viewMode && loadingOf(state_) == loadingOf(state) &&
                      emptyUnfiltered_ == libraryEmptyUnfiltered && searching_ == searching &&
                      state_.assetsList.size() == state.assetsList.size();
    bool sameHeader = sameAssets && state_.filterOfState() == state.filterOfState();
    bool sameImports = !first && state_.assetsImport == state.assetsImport;
    presented_ = true;
    state_ = state;
    listed_ = std::move(listed);
    emptyUnfiltered_ = libraryEmptyUnfiltered;
    searching_ = searching;
    if (!sameHeader) renderHeader();
    if (!sameAssets) renderContent();
    if (!sameImports) renderImports();
  }
  void setDragging(bool dragging) {
    if (dragging_ == dragging) return;
    dragging_ = dragging;
    renderContent();
  }
  bool dragging() const { return dragging_; }
  const std::vector<Asset>& listed() const { return listed_; }
  const AssetsManagerState& state() const { return state_; }
  std::vector<Asset> chosenListed() const {
    std::vector<Asset> out;
    for (const auto& a : listed_) {
      if (isChosen(a.id)) out.push_back(a);
    }
    return out;
  }
  bool isChosen(Tsid id) const {
    return std::find(state_.chosenAssets.begin(), state_.chosenAssets.end(), id) != state_.chosenAssets.end();
  }
  std::vector<Tsid> listedIds() const {
    std::vector<Tsid> ids;
    for (const auto& a : listed_) ids.push_back(a.id);
    return ids;
  }

  // The actions, each asking what it needs and then sending one event.
  void runAction(AssetsActions action, std::vector<Asset> assets) {
    if (assets.empty()) return;
    std::weak_ptr<bool> alive = alive_;
    auto bloc = bloc_;
    switch (action) {
      case AssetsActions::editName: {
        auto controller = std::make_shared<core::TextController>(assets.front().name);
        core::GenericInputDialogOptions o;
        o.title = t_.s("Edit name", "Editar nome");
        o.confirmLabel = t_.s("Confirm", "Confirmar");
        o.cancelLabel = t_.s("Cancel", "Cancelar");
        auto texts = texts_;
        o.fields.push_back(core::GenericInputDialogFields{
            t_.s("Name", "Nome"), 255, controller,
            [texts](const std::string& typed) { return invalidAssetName(typed, *texts); }});
        Tsid id = assets.front().id;
        core::GenericInputDialog::show(*this, std::move(o)).then([bloc, controller, id](std::optional<bool> ok) {
          if (ok.value_or(false) && !bloc->isClosed()) bloc->add<ChangeAssetName>(id, controller->text());
        }).ignore();
        break;
      }
      case AssetsActions::upload: bloc->add<UploadAssets>(assets); break;
      case AssetsActions::download: {
        std::vector<Tsid> ids;
        for (const auto& a : assets) ids.push_back(a.id);
        bloc->add<DownloadAssets>(std::nullopt, ids);
        break;
      }
      case AssetsActions::exportAsset: break;
      case AssetsActions::removeFromDevice: {
        if (assets.size() != 1) break;
        auto asset = assets.front();
        auto locale = locale_;
        auto t = t_;
        Gtk::Widget* self = this;
        bloc->options();
        service()->assetHasReferences(asset.id).then([alive, bloc, asset, locale, t, self](bool referenced) {
          if (!alive.lock()) return;
          if (!referenced) {
            bloc->add<RemoveAssetFromDevice>(asset, locale);
            return;
          }
          core::ConfirmDialogOptions o;
          o.title = t.s("Remove file from device", "Remover ficheiro do dispositivo");
          o.message = t.s("File in use elsewhere. Are you sure you want to remove it from the device?",
                          "Ficheiro em uso noutro local. Tem a certeza de que quer removê-lo do dispositivo?");
          o.cancelLabel = t.s("Cancel", "Cancelar");
          o.confirmLabel = t.s("Delete", "Eliminar");
          o.isDanger = true;
          core::showConfirmDialog(*self, o).then([bloc, asset, locale](std::optional<bool> ok) {
            if (ok.value_or(false) && !bloc->isClosed()) bloc->add<RemoveAssetFromDevice>(asset, locale);
          }).ignore();
        }).ignore();
        break;
      }
      case AssetsActions::deleteAsset: {
        core::ConfirmDialogOptions o;
        o.title = t_.s("Delete file", "Eliminar ficheiro");
        o.message = texts_->deleteFileDescription(static_cast<std::int64_t>(assets.size()), assets.front().name);
        o.cancelLabel = t_.s("Cancel", "Cancelar");
        o.confirmLabel = t_.s("Delete", "Eliminar");
        o.isDanger = true;
        o.cancelButtonKey = "assets_delete_cancel";
        o.confirmButtonKey = "assets_delete_confirm";
        auto locale = locale_;
        core::showConfirmDialog(*this, o).then([bloc, assets, locale](std::optional<bool> ok) {
          if (ok.value_or(false) && !bloc->isClosed()) bloc->add<DeleteAssets>(assets, locale);
        }).ignore();
        break;
      }
    }
  }

  std::shared_ptr<AssetsManagerServicePrivate> service() const { return service_; }
  void setService(std::shared_ptr<AssetsManagerServicePrivate> s) { service_ = std::move(s); }
  const ScreenTexts& t() const { return t_; }

 protected:
  // The import panel lives in the window's host; it goes when the screen does (unmapped before it is destroyed).
  void on_unmap() override {
    if (panelHost_ && panelId_) panelHost_->removePanel(panelId_);
    panelId_ = 0;
    panelHost_ = nullptr;
    Gtk::Box::on_unmap();
  }
  void on_map() override {
    Gtk::Box::on_map();
    renderImports();
  }

 private:
  // The menu of a card or row: the actions for the assets it applies to.
  // `onMenuOpenChanged`, when given, hears true when the menu opens and false when it closes.
  Gtk::Button* menuButton(std::vector<AssetsActions> actions, std::function<std::vector<Asset>()> targets,
                          bool disabled, const std::string& key, bool white,
                          std::function<void(bool)> onMenuOpenChanged = {}) {
    auto* b = glyphButton(kIconMore, t_.s("More options", "Mais opções"), nullptr);
    // White over a picture, else the outline colour; a disabled menu shows the same colour at half strength.
    auto* glyph = static_cast<core::IconLabel*>(b->get_child());
    glyph->setColor(white ? core::Color(0xFFFFFFFF) : uiScheme().outline);
    glyph->set_opacity(disabled ? 0.5 : 1.0);
    b->set_name(key);
    b->set_sensitive(!disabled);
    std::weak_ptr<bool> alive = alive_;
    connectHandler(b->signal_clicked(), [this, alive, b, actions, targets, onMenuOpenChanged] {
      if (!alive.lock()) return;
      auto* menu = Gtk::manage(new Gtk::Menu());
      for (auto action : actions) {
        // Each entry with its action's icon before its label.
        auto* item = Gtk::manage(new Gtk::MenuItem());
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        auto* glyph = icon(actionIcon(action), 20, uiScheme().onSurface);
        glyph->set_name("assets_action_icon");
        row->pack_start(*glyph, false, false);
        auto* name = Gtk::manage(new Gtk::Label(actionLabel(action, *texts_)));
        name->get_style_context()->add_class("body-large");
        name->set_name("assets_action_label");
        name->set_xalign(0);
        row->pack_start(*name, true, true);
        item->add(*row);
        item->set_name(std::string("assets_action:") + std::to_string(static_cast<int>(action)));
        item->set_sensitive(action != AssetsActions::exportAsset);
        connectHandler(item->signal_activate(), [this, alive, action, targets] {
          if (alive.lock()) runAction(action, targets());
        });
        menu->append(*item);
      }
      menu->attach_to_widget(*b);
      // An attached menu is destroyed with its button, and an action may rebuild the cards before the idle
      // comes: a reference of our own keeps the object, so it is destroyed here at most once and freed after.
      GtkWidget* raw = GTK_WIDGET(menu->gobj());
      connectHandler(menu->signal_deactivate(), [raw, alive, onMenuOpenChanged] {
        if (onMenuOpenChanged && alive.lock()) onMenuOpenChanged(false);
        g_object_ref(raw);
        onIdleOnce([raw] {
          gtk_widget_destroy(raw);
          g_object_unref(raw);
        });
      });
      menu->show_all();
      menu->popup_at_widget(b, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
      if (onMenuOpenChanged) onMenuOpenChanged(true);
    });
    return b;
  }

  // What a drag of the asset carries: every chosen asset when it is one of them, else itself.
  std::vector<Asset> dragged(const Asset& asset) const {
    if (!isChosen(asset.id)) return {asset};
    return chosenListed();
  }
  void offerDrag(Gtk::Widget& widget, const Asset& asset, bool withMessage) {
    g_object_set_data(G_OBJECT(widget.gobj()), kInternalDragKey, GINT_TO_POINTER(1));
    std::weak_ptr<bool> alive = alive_;
    Tsid id = asset.id;
    Asset tile = asset;
    auto files = [this, alive, tile] {
      std::vector<std::string> paths;
      if (!alive.lock() || !base_) return paths;
      for (const auto& a : dragged(tile)) {
        if (a.state != AssetState::local && a.state != AssetState::both) continue;
        try {
          auto uri = createDragFileUri(*base_ + "/" + a.assetFilePath(), a.nameWithExtension());
          paths.push_back(Glib::filename_from_uri(uri));
        } catch (const std::exception& e) {
          platform::logging::Logger("Assets Drag").warning("Asset path not found: " + a.assetFilePath(), e.what());
        }
      }
      return paths;
    };
    // An image or a video also goes as its contents in its own format, for targets that take pictures, not files.
    platform::ui::DragContents contents;
    if (auto format = getFileFormatForExtension(asset.extension)) {
      contents.type = *format;
      contents.bytes = [this, alive, tile]() -> std::vector<unsigned char> {
        if (!alive.lock() || !base_ || !isSafeRelative(tile.assetFilePath())) {
          throw std::runtime_error("Asset path not found: " + tile.assetFilePath());
        }
        try {
          auto bytes = getDragFileBytes(*base_ + "/" + tile.assetFilePath());
          return std::vector<unsigned char>(bytes.begin(), bytes.end());
        } catch (const std::exception& e) {
          platform::logging::Logger("Assets Drag").warning("Asset path not found: " + tile.assetFilePath(), e.what());
          throw;
        }
      };
    }
    platform::ui::offerFileDrags(widget, std::move(files), std::move(contents));
    connectHandler(widget.signal_drag_begin(), [this, alive, id, tile, withMessage,
                                                &widget](const Glib::RefPtr<Gdk::DragContext>& context) {
      if (!alive.lock()) return;
      Asset current = tile;
      for (const auto& a : state_.assetsList) {
        if (a.id == id) current = a;
      }
      if (current.state == AssetState::local || current.state == AssetState::both) return;
      if (withMessage) {
        auto message = current.state == AssetState::remote
                           ? t_.s("This file is not available on this device. Please download the file before adding it to the gallery.",
                                  "Este ficheiro não está disponível neste dispositivo. Por favor, descarregue o ficheiro antes de o adicionar à galeria.")
                           : otherDeviceText();
        try {
          core::FloatingSnackBar::show(widget, message);
        } catch (const std::logic_error&) {
        }
      }
      gtk_drag_cancel(context->gobj());
    });
  }

  void renderHeader() {
    clear(header_);
    bool busy = state_.kind == Kind::loading;
    if (isGallery_ && !state_.chosenAssets.empty()) {
      renderBulkHeader(busy);
      header_.show_all();
      return;
    }
    if (isGallery_) {
      auto* filters = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      filters->set_name("gallery_filters");
      auto filter = state_.filterOfState();
      Filters f = filter.value_or(Filters{});
      auto bloc = bloc_;
      std::vector<OrderBy> orders{OrderBy::nameAsc, OrderBy::nameDesc, OrderBy::importDateAsc, OrderBy::importDateDesc};
      std::vector<std::string> orderLabels;
      for (auto o : orders) orderLabels.push_back(orderLabel(o, t_));
      auto* sort = Gtk::manage(new core::OneValueFilter<OrderBy>(
          t_.s("Sort by", "Ordenar"), orders, orderLabels, f.orderBy.value_or(OrderBy::importDateDesc), false,
          [bloc](std::optional<OrderBy> o) {
            if (!o) return;
            ChangeFilter e;
            e.orderBy = core::Wrapped<OrderBy>(*o);
            bloc->add(std::move(e));
          }));
      sort->set_name("gallery_filter_sort");
      filters->pack_start(*sort, false, false);
      std::vector<AssetType> types{AssetType::video, AssetType::image};
      auto* type = Gtk::manage(new core::OneValueFilter<AssetType>(
          t_.s("Type", "Tipo"), types, {texts_->typeName(AssetType::video), texts_->typeName(AssetType::image)}, f.type,
          true,
          [bloc](std::optional<AssetType> v) {
            ChangeFilter e;
            e.type = v ? core::Wrapped<AssetType>(*v) : core::Wrapped<AssetType>();
            bloc->add(std::move(e));
          },
          std::nullopt, {core::outlinedIcon(kIconVideo), core::outlinedIcon(kIconImage)}));
      type->set_name("gallery_filter_type");
      filters->pack_start(*type, false, false);
      std::vector<AssetState> states{AssetState::local, AssetState::remote, AssetState::both, AssetState::otherDevice};
      std::vector<std::string> stateNames;
      std::vector<core::IconData> stateIcons;
      for (auto s : states) {
        stateNames.push_back(texts_->stateName(s));
        stateIcons.push_back(core::outlinedIcon(stateIcon(s)));
      }
      auto* location = Gtk::manage(new core::OneValueFilter<AssetState>(
          t_.s("Location", "Localização"), states, stateNames, f.status, true,
          [bloc](std::optional<AssetState> v) {
            ChangeFilter e;
            e.status = v ? core::Wrapped<AssetState>(*v) : core::Wrapped<AssetState>();
            bloc->add(std::move(e));
          },
          std::nullopt, stateIcons));
      location->set_name("gallery_filter_location");
      filters->pack_start(*location, false, false);
      std::vector<std::string> people;
      for (const auto& a : listed_) {
        auto name = a.owner.fullName();
        if (std::find(people.begin(), people.end(), name) == people.end()) people.push_back(name);
      }
      core::MoreThanOneValueFilterView::Options options;
      options.showCheckmark = true;
      // Each person with the avatar of the first letter of the name.
      options.leadingBuilder = [people](int position) -> Gtk::Widget* {
        if (position < 0 || position >= static_cast<int>(people.size())) return nullptr;
        return userAvatar(Glib::ustring(people[static_cast<std::size_t>(position)]).substr(0, 1));
      };
      auto* who = Gtk::manage(new core::MoreThanOneValueFilter<std::string>(
          t_.s("People", "Pessoas"), people, people, f.authors.value_or(std::vector<std::string>{}),
          [bloc](const std::vector<std::string>& chosen) {
            ChangeFilter e;
            e.authors = chosen.empty() ? core::Wrapped<std::vector<std::string>>()
                                       : core::Wrapped<std::vector<std::string>>(chosen);
            bloc->add(std::move(e));
          },
          options, loaded_));
      who->set_name("gallery_filter_people");
      filters->pack_start(*who, false, false);
      auto* clearAll = Gtk::manage(new Gtk::Button(t_.s("Clear filters", "Limpar filtros")));
      clearAll->set_relief(Gtk::RELIEF_NONE);
      clearAll->set_name("gallery_filter_clear");
      connectHandler(clearAll->signal_clicked(), [bloc] {
        ChangeFilter e;
        e.orderBy = core::Wrapped<OrderBy>();
        e.type = core::Wrapped<AssetType>();
        e.status = core::Wrapped<AssetState>();
        e.authors = core::Wrapped<std::vector<std::string>>();
        bloc->add(std::move(e));
      });
      filters->pack_start(*clearAll, false, false);
      auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
      scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
      scroller->add(*filters);
      header_.pack_start(*scroller, true, true);
    }
    auto* modes = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    modes->get_style_context()->add_class("linked");
    for (auto mode : {ViewMode::list, ViewMode::grid}) {
      auto* b = Gtk::manage(new Gtk::ToggleButton());
      b->add(*icon(mode == ViewMode::list ? kIconList : kIconGrid, 18));
      b->set_tooltip_text(mode == ViewMode::list ? t_.s("List view", "Vista de lista") : t_.s("Grid view", "Vista de grelha"));
      b->set_name(mode == ViewMode::list ? "assets_view_mode_list" : "assets_view_mode_grid");
      b->set_active(state_.viewMode == mode);
      auto bloc = bloc_;
      connectHandler(b->signal_clicked(), [bloc, mode, b] {
        if (b->get_active() && bloc->state().viewMode != mode) bloc->add<UpdateViewMode>(mode);
      });
      modes->pack_start(*b, false, false);
    }
    header_.pack_end(*modes, false, false);
    header_.show_all();
  }

  void renderBulkHeader(bool busy) {
    // Its own rounded bar in the high surface-container colour, across the header line.
    auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    bar->set_name("gallery_bulk_header");
    platform::ui::setBackgroundColor(*bar, uiScheme().surfaceContainerHigh.value);
    static const Glib::RefPtr<Gtk::CssProvider> rounded = [] {
      auto p = Gtk::CssProvider::create();
      p->load_from_data("* { border-radius: 12px; padding: 0 8px; }");
      return p;
    }();
    bar->get_style_context()->add_provider(rounded, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    header_.pack_start(*bar, true, true);
    bool all = !listed_.empty() && state_.chosenAssets.size() >= listed_.size();
    auto* check = Gtk::manage(new Gtk::CheckButton());
    check->set_name("gallery_bulk_select_all");
    check->set_active(all);
    check->set_inconsistent(!all);
    check->set_sensitive(!busy);
    auto bloc = bloc_;
    std::weak_ptr<bool> alive = alive_;
    connectHandler(check->signal_toggled(), [this, alive, bloc, all] {
      if (!alive.lock()) return;
      auto ids = listedIds();
      onIdleOnce([bloc, all, ids] {
        if (bloc->isClosed()) return;
        if (all) bloc->add<EmptySelection>();
        else bloc->add<SelectAll>(ids);
      });
    });
    bar->pack_start(*check, false, false);
    auto count = state_.chosenAssets.size();
    std::string label = all ? t_.s("All files selected", "Todos os ficheiros selecionados")
                            : std::to_string(count) + " " +
                                  (count == 1 ? t_.s("selected file", "ficheiro selecionado")
                                              : t_.s("selected files", "ficheiros selecionados"));
    auto* l = text(label, "body-large");
    paintLabel(*l, uiScheme().onSurfaceVariantOrOnSurface());
    l->set_name("gallery_bulk_label");
    l->set_ellipsize(Pango::ELLIPSIZE_END);
    bar->pack_start(*l, true, true);
    auto* close = glyphButton(kIconClose, t_.s("Clear selection", "Limpar seleção"), [bloc] {
      onIdleOnce([bloc] {
        if (!bloc->isClosed()) bloc->add<EmptySelection>();
      });
    });
    close->set_name("gallery_bulk_clear");
    close->set_sensitive(!busy);
    bar->pack_end(*close, false, false);
    int width = header_.get_allocated_width();
    auto layout = bulkActionsLayout(width > 1 ? width * 2.0 / 5.0 : 1000);
    if (!layout.menu.empty()) {
      bar->pack_end(*menuButton(layout.menu, [this] { return chosenListed(); }, false, "gallery_bulk_menu", false),
                    false, false);
    }
    for (auto it = layout.buttons.rbegin(); it != layout.buttons.rend(); ++it) {
      auto action = *it;
      auto* b = glyphButton(actionIcon(action), actionLabel(action, *texts_), [this, alive, action] {
        if (alive.lock()) runAction(action, chosenListed());
      });
      b->set_name("gallery_bulk_action:" + std::to_string(static_cast<int>(action)));
      b->set_sensitive(!busy && action != AssetsActions::exportAsset);
      bar->pack_end(*b, false, false);
    }
  }

  void renderContent() {
    clear(content_);
    grid_ = nullptr;
    bool list = state_.viewMode == ViewMode::list && !emptyUnfiltered_;
    // The gallery's list scrolls its rows under a header that stays; the page then scrolls only sideways.
    bool ownRowsScroller = list && isGallery_ && !listed_.empty();
    scroll_.set_policy(Gtk::POLICY_AUTOMATIC, ownRowsScroller ? Gtk::POLICY_NEVER : Gtk::POLICY_AUTOMATIC);
    if (listed_.empty() && !emptyUnfiltered_) {
      content_.pack_start(*noResults(), true, true);
    } else if (list) {
      if (isGallery_) content_.pack_start(*galleryList(), true, true);
      else content_.pack_start(*chooserList(), true, true);
    } else {
      content_.pack_start(*gridView(), true, true);
    }
    if (list && dragging_) dropHint_.show_all();
    else dropHint_.hide();
    content_.show_all();
  }

  Gtk::Widget* noResults() {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    box->set_valign(Gtk::ALIGN_CENTER);
    box->set_halign(Gtk::ALIGN_CENTER);
    // A search that finds nothing says so, even in an empty library.
    bool chooserEmpty = !isGallery_ && !searching_;
    if (chooserEmpty) {
      box->set_name("assets_empty_library");
      box->pack_start(*icon(kIconImage, 48, uiScheme().primary), false, false);
      box->pack_start(*text(t_.s("Add files", "Adicione ficheiros"), "title-large"), false, false);
      box->pack_start(*text(t_.s("To add files, just click the add button",
                                 "Para adicionar ficheiros, basta clicar no botão adicionar"),
                            "body-large"),
                      false, false);
      return box;
    }
    bool withFilters = isGallery_;
    box->set_name("assets_no_results");
    box->pack_start(*icon(kIconSearch, withFilters ? 80 : 48, uiScheme().primary), false, false);
    box->pack_start(*text(t_.s("No results", "Sem resultados"), withFilters ? "display-small" : "title-large"), false, false);
    auto* message = text(withFilters ? t_.s("We didn't find anything matching your search. Please try again with different terms or filters",
                                            "Não encontrámos nada que corresponda à sua pesquisa. Por favor, tente novamente com termos ou filtros diferentes")
                                     : t_.s("We didn't find anything matching your search. Please try again with different terms",
                                            "Não encontrámos nada que corresponda à sua pesquisa. Por favor, tente novamente com termos diferentes"),
                         withFilters ? "title-large" : "body-large");
    message->set_line_wrap(true);
    message->set_justify(Gtk::JUSTIFY_CENTER);
    box->pack_start(*message, false, false);
    return box;
  }

  void fitColumns(int width) {
    if (!grid_ || width <= 1) return;
    auto columns = static_cast<guint>(gridColumns(width, isGallery_));
    if (grid_->get_max_children_per_line() == columns) return;
    auto* g = grid_;
    std::weak_ptr<bool> alive = alive_;
    onIdleOnce([this, alive, g, columns] {
      if (!alive.lock() || grid_ != g) return;
      g->set_min_children_per_line(columns);
      g->set_max_children_per_line(columns);
    });
  }

  Gtk::Widget* gridView() {
    auto* grid = Gtk::manage(new Gtk::FlowBox());
    grid_ = grid;
    grid->set_name(isGallery_ ? "gallery_grid" : "assets_choice_grid");
    grid->set_selection_mode(Gtk::SELECTION_NONE);
    grid->set_homogeneous(true);
    grid->set_column_spacing(16);
    grid->set_row_spacing(8);
    grid->set_valign(Gtk::ALIGN_START);
    grid->add(*addCard());
    for (const auto& a : listed_) grid->add(*card(a));
    int width = content_.get_allocated_width();
    if (width > 1) {
      auto columns = static_cast<guint>(gridColumns(width, isGallery_));
      grid->set_min_children_per_line(columns);
      grid->set_max_children_per_line(columns);
    }
    return grid;
  }

  Gtk::Widget* addCard() {
    auto* box = Gtk::manage(new Gtk::EventBox());
    box->set_name(isGallery_ ? "gallery_add_card" : "assets_choice_add_card");
    int h = isGallery_ ? 168 + 56 : 139;
    box->set_size_request(minimumCardWidth(), h);
    box->get_style_context()->add_class(dragging_ ? "assets-add-card-dragging" : "assets-add-card");
    platform::ui::setBackgroundColor(*box, dragging_ ? (isGallery_ ? 0xFFE5EDF9 : 0x1F000000 | (uiScheme().outline.value & 0xFFFFFF))
                                                     : (isGallery_ ? 0x29000000 | (uiScheme().outline.value & 0xFFFFFF) : 0));
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    column->set_valign(Gtk::ALIGN_CENTER);
    column->set_halign(Gtk::ALIGN_CENTER);
    // The add icon on a round badge; the two bold lines in the primary and on-surface colours, "or" in the outline
    // colour (the bold ones at half strength while files are dragged over the gallery).
    const auto& scheme = uiScheme();
    core::Color badgeColour = dragging_ ? core::Color((0x80u << 24) | (scheme.outline.value & 0xFFFFFF))
                                        : (isGallery_ ? scheme.outlineVariant : scheme.secondaryContainer);
    auto* badge = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    badge->set_name("assets_add_badge");
    badge->set_halign(Gtk::ALIGN_CENTER);
    auto badgeCss = Gtk::CssProvider::create();
    badgeCss->load_from_data("* { background-color: " + core::cssColor(badgeColour) +
                             "; border-radius: 9999px; padding: 0; }");
    badge->get_style_context()->add_provider(badgeCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    const int glyphSize = isGallery_ ? 24 : 18;
    badge->set_size_request(glyphSize + 16, glyphSize + 16);
    auto* plus = icon(kIconAdd, glyphSize, scheme.primary);
    plus->set_halign(Gtk::ALIGN_CENTER);
    plus->set_valign(Gtk::ALIGN_CENTER);
    badge->pack_start(*plus, true, true);
    column->pack_start(*badge, false, false);
    const char* css = isGallery_ ? "title-small" : "label-small";
    const bool faded = dragging_ && isGallery_;
    auto tinted = [&](Gtk::Label* label, core::Color colour, bool bold) {
      if (faded && bold) colour = core::Color((0x80u << 24) | (scheme.primary.value & 0xFFFFFF));
      auto p = Gtk::CssProvider::create();
      p->load_from_data("* { color: " + core::cssColor(colour) + ";" + (bold ? " font-weight: 600;" : "") + " }");
      label->get_style_context()->add_provider(p, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      label->set_halign(Gtk::ALIGN_CENTER);
      return label;
    };
    column->pack_start(*tinted(text(t_.s("Click to add", "Clique para adicionar"), css), scheme.primary, true), false,
                       false);
    column->pack_start(*tinted(text(t_.s("or", "ou"), css), scheme.outline, false), false, false);
    column->pack_start(*tinted(text(t_.s("Drop files here", "Solte ficheiros aqui"), css), scheme.onSurface, true),
                       false, false);
    auto outline = uiScheme().outline;
    core::Color border = dragging_ ? (isGallery_ ? core::Color(0xFF2364AA) : uiScheme().primary)
                                   : core::Color((0x29u << 24) | (outline.value & 0xFFFFFF));
    box->add(*column);
    decorate(*box, !dragging_, Dashed{border, 12});
    auto bloc = bloc_;
    connectHandler(box->signal_button_release_event(), [bloc](GdkEventButton* e) {
      if (e->button != 1) return false;
      onIdleOnce([bloc] {
        if (!bloc->isClosed()) bloc->add<ImportFiles>();
      });
      return true;
    });
    return box;
  }

  // Cards take the width the grid shares out among its columns, which may be less than their usual width: a
  // card that insisted on it would push the last column past the edge.
  int minimumCardWidth() const { return isGallery_ ? 175 : 138; }

  // The picture of an asset: its thumbnail decoded at the card's size, else its type icon.
  Gtk::Widget* picture(const Asset& a, int width, int height, bool* shown = nullptr) {
    auto* area = Gtk::manage(new Gtk::DrawingArea());
    area->set_size_request(std::min(width, minimumCardWidth()), height);
    auto pixbuf = std::make_shared<Glib::RefPtr<Gdk::Pixbuf>>();
    auto svg = std::make_shared<std::optional<platform::ui::SvgPicture>>();
    bool imageHere = a.state == AssetState::local || a.state == AssetState::both;
    bool thumbnail = a.type == AssetType::video || imageHere;
    // The row's folder, digest and extension come from other devices too: never joined when they leave the folder.
    if (thumbnail && base_ && isSafeRelative(a.thumbnailFilePath())) {
      auto path = *base_ + "/" + a.thumbnailFilePath();
      try {
        if (a.type == AssetType::image && lower(a.extension) == "svg") {
          if (!svgContentProblem(path)) {
            std::ifstream in(path, std::ios::binary);
            std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            *svg = platform::ui::SvgPicture::fromData(data);
          }
        } else if (fs::exists(path)) {
          *pixbuf = Gdk::Pixbuf::create_from_file(path, width, height, true);
        }
      } catch (const std::exception&) {
        // An unreadable picture shows the type icon.
      } catch (const Glib::Error&) {
      }
    }
    bool has = *pixbuf || svg->has_value();
    if (shown) *shown = has;
    std::uint32_t code = a.type == AssetType::image ? kIconImage : 0xE41B;
    auto primary = uiScheme().primary.value;
    connectHandler(area->signal_draw(), [area, pixbuf, svg, code, primary](const Cairo::RefPtr<Cairo::Context>& cr) {
      double w = area->get_allocated_width(), h = area->get_allocated_height();
      if (*pixbuf) {
        auto& p = *pixbuf;
        double scale = std::max(w / p->get_width(), h / p->get_height());
        cr->save();
        cr->rectangle(0, 0, w, h);
        cr->clip();
        cr->translate((w - p->get_width() * scale) / 2, (h - p->get_height() * scale) / 2);
        cr->scale(scale, scale);
        Gdk::Cairo::set_source_pixbuf(cr, p, 0, 0);
        cr->paint();
        cr->restore();
        paintReadabilityShades(cr->cobj(), w, h);
        return true;
      }
      if (svg->has_value()) {
        (*svg)->draw(cr->cobj(), 0, 0, w, h);
        return true;
      }
      (void)code;
      (void)primary;
      return false;
    });
    if (has) return area;
    auto* overlay = Gtk::manage(new Gtk::Overlay());
    overlay->add(*area);
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    column->set_halign(Gtk::ALIGN_CENTER);
    column->set_valign(Gtk::ALIGN_CENTER);
    // Never uploaded: no device but the one that imported it can give the file, so the card says where it is, in
    // the room the size leaves (the strip below the card gives the size too).
    const bool elsewhere = isGallery_ && a.state == AssetState::otherDevice;
    column->pack_start(*icon(code, elsewhere ? 40 : 60, uiScheme().primary), false, false);
    if (isGallery_) {
      auto* name = text(a.nameWithExtension(), "title-medium");
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      name->set_max_width_chars(28);
      name->set_tooltip_text(a.nameWithExtension());
      paintLabel(*name, isChosen(a.id) ? uiScheme().primary : uiScheme().onSurface);
      column->pack_start(*name, false, false);
      if (elsewhere) {
        auto* where = text(otherDeviceText(), "body-small");
        where->set_name("assets_other_device_note:" + a.id.toDecimal());
        where->set_line_wrap(true);
        where->set_justify(Gtk::JUSTIFY_CENTER);
        where->set_max_width_chars(36);
        where->set_margin_start(16);
        where->set_margin_end(16);
        column->pack_start(*where, false, false);
      } else {
        auto* size = text(formatBytes(a.size), "body-small");
        paintLabel(*size, uiScheme().outline);
        column->pack_start(*size, false, false);
      }
    }
    overlay->add_overlay(*column);
    return overlay;
  }

  std::string otherDeviceText() const {
    return t_.s("This file is not available. Please check another device.",
                "Este ficheiro não está disponível. Por favor, verifique noutro dispositivo.");
  }

  static std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  Gtk::Widget* card(const Asset& a) {
    bool selected = isChosen(a.id);
    int w = isGallery_ ? 300 : 226, h = isGallery_ ? 168 : 139;
    auto* box = Gtk::manage(new Gtk::EventBox());
    box->set_name(isGallery_ ? "gallery_tile:" + a.id.toDecimal() : "assets_choice_tile:" + a.id.toDecimal());
    box->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    auto* frame = Gtk::manage(new Gtk::Overlay());
    bool pictured = false;
    frame->add(*picture(a, w, h, &pictured));
    // Marks and texts over a picture are white; over the type icon they take the outline colour.
    const core::Color over = pictured ? core::Color(0xFFFFFFFF) : uiScheme().outline;
    const core::Color faint((0x80u << 24) | (over.value & 0xFFFFFF));
    auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    top->set_valign(Gtk::ALIGN_START);
    top->set_margin_start(6);
    top->set_margin_end(6);
    top->set_margin_top(6);
    Gtk::Widget* mark = selected ? iconWithWhiteBackground(kIconCheckBox, 24, uiScheme().primary)
                                 : static_cast<Gtk::Widget*>(icon(kIconCheckBoxBlank, 24, faint));
    mark->set_name("assets_tile_mark:" + a.id.toDecimal());
    top->pack_start(*mark, false, false);
    if (isGallery_) {
      // The gallery's card shows its menu button while hovered, chosen or with its menu open (the open menu takes
      // the pointer, so leaving the card for it keeps the button). Hidden it keeps its place in the row, but is no
      // stop of the keyboard's focus: Tab reaches it on a chosen card.
      struct MenuShown {
        bool hovered = false, open = false, chosen = false;
        GtkWidget* button = nullptr;  // cleared when the button goes
        void apply() const {
          if (!button) return;
          const bool shown = hovered || chosen || open;
          gtk_widget_set_opacity(button, shown ? 1.0 : 0.0);
          gtk_widget_set_can_focus(button, shown);
        }
      };
      auto shown = std::make_shared<MenuShown>();
      shown->chosen = selected;
      Asset asset = a;
      auto* menu = menuButton(availableActions(a.state), [asset] { return std::vector<Asset>{asset}; },
                              disableMenuLogic(state_, selected), "gallery_tile_menu:" + a.id.toDecimal(), pictured,
                              [shown](bool open) {
                                if (open == shown->open) return;
                                shown->open = open;
                                shown->apply();
                              });
      shown->button = GTK_WIDGET(menu->gobj());
      g_object_weak_ref(
          G_OBJECT(menu->gobj()),
          [](gpointer data, GObject*) {
            auto* weak = static_cast<std::weak_ptr<MenuShown>*>(data);
            if (auto s = weak->lock()) s->button = nullptr;
            delete weak;
          },
          new std::weak_ptr<MenuShown>(shown));
      shown->apply();
      box->add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
      connectHandler(box->signal_enter_notify_event(), [shown](GdkEventCrossing*) {
        shown->hovered = true;
        shown->apply();
        return false;
      });
      connectHandler(box->signal_leave_notify_event(), [shown](GdkEventCrossing* e) {
        if (e->detail == GDK_NOTIFY_INFERIOR) return false;
        shown->hovered = false;
        shown->apply();
        return false;
      });
      top->pack_end(*menu, false, false);
    }
    frame->add_overlay(*top);
    auto* bottom = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    bottom->set_valign(Gtk::ALIGN_END);
    bottom->set_margin_start(8);
    bottom->set_margin_end(8);
    bottom->set_margin_bottom(isGallery_ ? 6 : 22);
    bool loadingThis = state_.kind == Kind::loading && state_.loadingAssetId == a.id;
    if (loadingThis && state_.progress) {
      auto* ring = Gtk::manage(new AssetProgressRing(*state_.progress, uiScheme().primary));
      ring->set_name("gallery_tile_progress:" + a.id.toDecimal());
      bottom->pack_start(*ring, false, false);
    } else {
      auto* s = icon(stateIcon(a.state), 24, over);
      s->set_name("gallery_tile_state:" + a.id.toDecimal());
      s->set_tooltip_text(texts_->stateName(a.state));
      bottom->pack_start(*s, false, false);
    }
    if (a.durationMicros) {
      auto* duration = text(durationText(*a.durationMicros), "label-small");
      duration->set_name("gallery_tile_duration:" + a.id.toDecimal());
      auto tint = Gtk::CssProvider::create();
      tint->load_from_data("* { color: " + core::cssColor(over) + "; }");
      duration->get_style_context()->add_provider(tint, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      bottom->pack_end(*duration, false, false);
      auto* play = icon(kIconPlayCircle, 18, over);
      play->set_name("gallery_tile_play:" + a.id.toDecimal());
      bottom->pack_end(*play, false, false);
    }
    frame->add_overlay(*bottom);
    if (!isGallery_) {
      auto* name = text(a.nameWithExtension(), "label-small");
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      name->set_tooltip_text(a.nameWithExtension());
      paintLabel(*name, core::Color(0xFFFFFFFF));
      name->set_valign(Gtk::ALIGN_END);
      name->set_halign(Gtk::ALIGN_START);
      name->set_margin_start(8);
      name->set_margin_bottom(4);
      name->set_max_width_chars(24);
      frame->add_overlay(*name);
    }
    column->pack_start(*frame, false, false);
    if (isGallery_) {
      auto* info = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      info->set_size_request(-1, 56);
      platform::ui::setBackgroundColor(*info, uiScheme().surfaceContainer.value);
      auto* lines = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
      lines->set_valign(Gtk::ALIGN_CENTER);
      lines->set_margin_start(8);
      if (pictured) {
        auto* name = text(a.nameWithExtension(), "title-small");
        name->set_ellipsize(Pango::ELLIPSIZE_END);
        name->set_halign(Gtk::ALIGN_START);
        name->set_max_width_chars(30);
        name->set_tooltip_text(a.nameWithExtension());
        paintLabel(*name, selected ? uiScheme().primary : uiScheme().onSurface);
        lines->pack_start(*name, false, false);
      }
      // Without a picture the card itself shows the name and the size: the strip gives only the date.
      auto* detail = pictured ? text(formattedDate(a.importationDate, locale_) + " • " + formatBytes(a.size), "label-small")
                              : text(formattedDate(a.importationDate, locale_), "label-medium");
      detail->set_name("gallery_tile_info:" + a.id.toDecimal());
      paintLabel(*detail, uiScheme().outline);
      detail->set_halign(Gtk::ALIGN_START);
      detail->set_ellipsize(Pango::ELLIPSIZE_END);
      lines->pack_start(*detail, false, false);
      info->pack_start(*lines, true, true);
      auto* avatar = userAvatar(a.owner.initial(*texts_));
      avatar->set_valign(Gtk::ALIGN_CENTER);
      avatar->set_margin_end(8);
      info->pack_end(*avatar, false, false);
      column->pack_start(*info, false, false);
    }
    // The gallery's card takes the hover tint; the chooser's has no frame of its own.
    box->add(*column);
    if (isGallery_) decorate(*box, true, std::nullopt);
    box->get_style_context()->add_class(selected ? "assets-card-selected" : "assets-card");
    // The gallery's card marks a choice with a border of 3 in the primary colour; the chooser's body keeps its
    // border of 1 in the outline-variant colour, its check box showing the choice.
    const bool marked = selected && isGallery_;
    platform::ui::setBackgroundColor(*box, marked ? uiScheme().primary.value : uiScheme().outlineVariant.value);
    column->set_margin_start(marked ? 3 : 1);
    column->set_margin_end(marked ? 3 : 1);
    column->set_margin_top(marked ? 3 : 1);
    column->set_margin_bottom(marked ? 3 : 1);
    auto bloc = bloc_;
    Tsid id = a.id;
    bool single = !isGallery_ && state_.kind == Kind::choosing &&
                  state_.assetsInfoModel.selectionMode == AssetSelectionMode::single;
    (void)single;
    connectHandler(box->signal_button_release_event(), [bloc, id](GdkEventButton* e) {
      if (e->button != 1) return false;
      // A press on the card's menu button is the menu's, not a selection.
      GtkWidget* source = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(e));
      if (source && GTK_IS_BUTTON(source)) return false;
      onIdleOnce([bloc, id] {
        if (!bloc->isClosed()) bloc->add<AddOrRemoveReferenceToChosenAssets>(id, std::nullopt);
      });
      return false;
    });
    if (isGallery_ || true) offerDrag(*box, a, true);
    return box;
  }

  Gtk::Widget* galleryList() {
    auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    column->set_size_request(800, -1);
    column->set_name("gallery_list");
    auto* head = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    head->set_size_request(-1, 48);
    const std::vector<std::pair<std::string, int>> titles{{t_.s("Name", "Nome"), 6},
                                                          {t_.s("Import date", "Data de importação"), 3},
                                                          {t_.s("Size", "Tamanho"), 2},
                                                          {t_.s("Location", "Localização"), 4},
                                                          {t_.s("Owner", "Proprietário"), 4}};
    auto* headGrid = rowGrid();
    int at = 0;
    for (const auto& [title, flex] : titles) {
      auto* l = text(title, "title-small");
      l->set_halign(Gtk::ALIGN_START);
      if (at == 0) l->set_margin_start(72);
      headGrid->attach(*l, at, 0, flex, 1);
      at += flex;
    }
    auto* header = withMenuPlace(*headGrid, nullptr);
    header->set_name("gallery_list_header");
    column->pack_start(*header, false, false);
    column->pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    auto* list = Gtk::manage(new Gtk::ListBox());
    list->set_selection_mode(Gtk::SELECTION_NONE);
    list->set_activate_on_single_click(true);
    // A thin line between two rows.
    list->set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
      if (before && !row->get_header()) row->set_header(*Gtk::manage(new Gtk::Separator()));
    });
    // Rows tint under the pointer; the check box is the page's: a primary square when ticked, an outlined one when not.
    const auto& scheme = uiScheme();
    auto rowCss = Gtk::CssProvider::create();
    rowCss->load_from_data("row:hover { background-color: " + core::cssColor(core::withOpacityExt(scheme.onSurface, 0.08)) +
                           "; }");
    auto checkCss = Gtk::CssProvider::create();
    checkCss->load_from_data("check { background-image: none; background-color: transparent; box-shadow: none; "
                             "border: 2px solid " + core::cssColor(scheme.outline) + "; border-radius: 2px; } "
                             "check:checked { background-color: " + core::cssColor(scheme.primary) +
                             "; border-color: " + core::cssColor(scheme.primary) + "; color: " +
                             core::cssColor(scheme.onPrimary) + "; }");
    auto bloc = bloc_;
    std::vector<Tsid> rowsIds;
    for (const auto& a : listed_) {
      rowsIds.push_back(a.id);
      auto* row = Gtk::manage(new Gtk::ListBoxRow());
      row->set_name("gallery_row:" + a.id.toDecimal());
      row->get_style_context()->add_provider(rowCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      auto* events = Gtk::manage(new Gtk::EventBox());
      auto* g = rowGrid();
      bool selected = isChosen(a.id);
      auto* lead = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
      auto* check = Gtk::manage(new Gtk::CheckButton());
      check->set_name("gallery_row_check:" + a.id.toDecimal());
      check->set_active(selected);
      check->get_style_context()->add_provider(checkCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      Tsid id = a.id;
      connectHandler(check->signal_toggled(), [bloc, id] {
        onIdleOnce([bloc, id] {
          if (!bloc->isClosed()) bloc->add<AddOrRemoveReferenceToChosenAssets>(id, std::nullopt);
        });
      });
      lead->pack_start(*check, false, false);
      lead->pack_start(*icon(a.type == AssetType::image ? kIconImage : kIconVideo, 24,
                             selected ? uiScheme().primary : uiScheme().onSurfaceVariantOrOnSurface()),
                       false, false);
      auto* name = text(a.nameWithExtension(), "title-medium");
      name->set_ellipsize(Pango::ELLIPSIZE_END);
      name->set_tooltip_text(a.nameWithExtension());
      lead->pack_start(*name, true, true);
      g->attach(*lead, 0, 0, 6, 1);
      auto cell = [&](const std::string& value, int left, int width, const std::string& key) {
        auto* l = text(value, "body-large");
        l->set_name(key + ":" + a.id.toDecimal());
        l->set_halign(Gtk::ALIGN_START);
        l->set_ellipsize(Pango::ELLIPSIZE_END);
        paintLabel(*l, uiScheme().outline);
        g->attach(*l, left, 0, width, 1);
      };
      cell(formattedDate(a.importationDate, locale_), 6, 3, "gallery_row_date");
      cell(formatBytes(a.size), 9, 2, "gallery_row_size");
      bool loadingThis = state_.kind == Kind::loading && state_.loadingAssetId == a.id;
      if (loadingThis && state_.progress) {
        auto* ring = Gtk::manage(new AssetProgressRing(*state_.progress, uiScheme().primary));
        ring->set_name("gallery_row_progress:" + a.id.toDecimal());
        ring->set_halign(Gtk::ALIGN_START);
        ring->set_valign(Gtk::ALIGN_CENTER);
        g->attach(*ring, 11, 0, 4, 1);
      } else {
        // The asset being loaded shows the state the loading gives it.
        AssetState shown = a.state;
        if (loadingThis) {
          auto it = std::find_if(state_.assetsList.begin(), state_.assetsList.end(),
                                 [&](const Asset& x) { return x.id == a.id; });
          if (it != state_.assetsList.end()) shown = it->state;
        }
        g->attach(*stateChip(shown, "gallery_row_state:" + a.id.toDecimal(), *texts_), 11, 0, 4, 1);
      }
      cell(a.owner.fullName(), 15, 4, "gallery_row_owner");
      Asset asset = a;
      auto* menu = menuButton(availableActions(a.state),
                              [this, asset] {
                                auto chosen = chosenListed();
                                return chosen.empty() ? std::vector<Asset>{asset} : chosen;
                              },
                              disableMenuLogic(state_, selected), "gallery_row_menu:" + a.id.toDecimal(), false);
      events->add(*withMenuPlace(*g, menu));
      offerDrag(*events, a, false);
      row->add(*events);
      list->append(*row);
    }
    connectHandler(list->signal_row_activated(), [bloc, rowsIds](Gtk::ListBoxRow* row) {
      auto index = row->get_index();
      if (index < 0 || static_cast<std::size_t>(index) >= rowsIds.size()) return;
      Tsid id = rowsIds[static_cast<std::size_t>(index)];
      onIdleOnce([bloc, id] {
        if (!bloc->isClosed()) bloc->add<AddOrRemoveReferenceToChosenAssets>(id, std::nullopt);
      });
    });
    auto* rows = Gtk::manage(new Gtk::ScrolledWindow());
    rows->set_name("gallery_list_rows");
    rows->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    rows->set_vexpand(true);
    rows->add(*list);
    column->pack_start(*rows, true, true);
    return column;
  }

  // The menu of a row keeps its own width beside the columns: one column of their even grid as wide as the button
  // would make every column so, and the list wider than the page beside the rail.
  Gtk::Widget* withMenuPlace(Gtk::Grid& columns, Gtk::Widget* menu) {
    auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    line->pack_start(columns, true, true);
    auto* place = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    place->set_size_request(kRowMenuWidth, -1);
    place->set_margin_end(8);
    if (menu) {
      menu->set_halign(Gtk::ALIGN_CENTER);
      menu->set_valign(Gtk::ALIGN_CENTER);
      place->pack_start(*menu, true, false);
    }
    line->pack_start(*place, false, false);
    return line;
  }

  Gtk::Grid* rowGrid() {
    auto* g = Gtk::manage(new Gtk::Grid());
    g->set_column_homogeneous(true);
    g->set_column_spacing(8);
    g->set_margin_start(8);
    g->set_margin_end(8);
    g->set_size_request(-1, 48);
    return g;
  }

  Gtk::Widget* chooserList() {
    std::vector<Tsid> ids;
    std::vector<Gtk::Widget*> leadings;
    std::vector<std::vector<std::string>> rows;
    for (const auto& a : listed_) {
      ids.push_back(a.id);
      leadings.push_back(Gtk::manage(picture(a, 40, 40)));
      rows.push_back({a.nameWithExtension(), formattedDate(a.importationDate, locale_)});
    }
    bool single = state_.kind == Kind::choosing && state_.assetsInfoModel.selectionMode == AssetSelectionMode::single;
    std::vector<Tsid> chosen = state_.kind == Kind::choosing ? state_.chosenAssets : std::vector<Tsid>{};
    auto bloc = bloc_;
    auto* list = Gtk::manage(new core::SelectableList<Tsid>(
        {t_.s("Name", "Nome"), t_.s("Import date", "Data de importação")}, ids, chosen, leadings, rows, !single,
        [bloc](const Tsid& id, bool selected) {
          onIdleOnce([bloc, id, selected] {
            if (!bloc->isClosed()) bloc->add<AddOrRemoveReferenceToChosenAssets>(id, selected);
          });
        },
        single ? core::SelectionMode::single : core::SelectionMode::multiple));
    list->set_name("assets_choice_list");
    return list;
  }

  void renderImports() {
    if (!state_.assetsImport) {
      if (panelHost_ && panelId_) panelHost_->removePanel(panelId_);
      panelId_ = 0;
      return;
    }
    auto* host = get_mapped() ? platform::ui::OverlayHost::of(*this) : nullptr;
    if (!host) return;
    if (panelHost_ && panelId_) panelHost_->removePanel(panelId_);
    panelHost_ = host;
    const auto& entries = *state_.assetsImport;
    bool running = std::any_of(entries.begin(), entries.end(), [](const AssetsImport& e) { return e.inProgress; });
    if (entries.size() != lastImportCount_ && !expanded_) expanded_ = true;
    lastImportCount_ = entries.size();
    auto* panel = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
    panel->set_name("assets_import_feedback");
    panel->set_size_request(360, -1);
    core::applyAltTheme(GTK_WIDGET(panel->gobj()));
    platform::ui::setBackgroundColor(
        *panel, expanded_ ? uiScheme().surfaceContainerHighest.value : uiScheme().surfaceContainerHigh.value);
    static const Glib::RefPtr<Gtk::CssProvider> raised = [] {
      auto p = Gtk::CssProvider::create();
      p->load_from_data("* { border-radius: 12px; box-shadow: 0 2px 6px 2px rgba(0, 0, 0, 0.15), "
                        "0 1px 2px 0 rgba(0, 0, 0, 0.3); }");
      return p;
    }();
    panel->get_style_context()->add_provider(raised, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    auto* title = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    title->set_size_request(-1, 40);
    auto* count = text(uploadsTitle(entries.size(), locale_), "title-small");
    count->set_name("assets_import_title");
    count->set_margin_start(16);
    title->pack_start(*count, false, false);
    std::weak_ptr<bool> alive = alive_;
    auto bloc = bloc_;
    auto* close = glyphButton(kIconClose, "", [bloc] {
      onIdleOnce([bloc] {
        if (!bloc->isClosed()) bloc->add<CloseImport>();
      });
    });
    close->set_name("assets_import_close");
    close->set_sensitive(!running);
    title->pack_end(*close, false, false);
    auto* arrow = glyphButton(expanded_ ? 0xE313 : 0xE316, "", [this, alive] {
      if (!alive.lock()) return;
      expanded_ = !expanded_;
      onIdleOnce([this, alive] {
        if (alive.lock()) renderImports();
      });
    });
    arrow->set_name("assets_import_expand");
    title->pack_end(*arrow, false, false);
    panel->pack_start(*title, false, false);
    int lines = 0;
    if (expanded_) {
      auto* scroll = Gtk::manage(new Gtk::ScrolledWindow());
      scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
      lines = static_cast<int>(std::min<std::size_t>(entries.size(), 6));
      scroll->set_size_request(360, 56 * lines);
      auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto* line = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
        line->set_size_request(-1, 56);
        line->set_name("assets_import_entry");
        line->set_margin_start(16);
        line->set_margin_end(16);
        std::uint32_t code = !it->type ? kIconDoc : (*it->type == AssetType::image ? kIconImage : kIconVideo);
        line->pack_start(*icon(code, 24, uiScheme().primary), false, false);
        auto* name = text(it->name, "body-large");
        name->set_ellipsize(Pango::ELLIPSIZE_END);
        name->set_max_width_chars(20);
        name->set_halign(Gtk::ALIGN_START);
        line->pack_start(*name, true, true);
        if (it->inProgress) {
          auto* spinner = Gtk::manage(new Gtk::Spinner());
          spinner->start();
          spinner->set_size_request(24, 24);
          line->pack_end(*spinner, false, false);
        } else if (it->error) {
          line->pack_end(*iconWithWhiteBackground(kIconCancel, 24, uiScheme().error), false, false);
        } else {
          line->pack_end(*iconWithWhiteBackground(kIconCheckCircle, 24, core::Color(0xFF48C865)), false, false);
        }
        list->pack_start(*line, false, false);
      }
      scroll->add(*list);
      panel->pack_start(*scroll, false, false);
    }
    panel->show_all();
    // At the bottom right of this area, not of the whole host: in the chooser the host holds the dialog's Cancel
    // and Select below the area, which the panel must leave uncovered.
    int right = host->get_allocated_width(), bottom = host->get_allocated_height();
    int areaX = 0, areaY = 0;
    if (translate_coordinates(*host, 0, 0, areaX, areaY)) {
      right = std::min(right, areaX + get_allocated_width());
      bottom = std::min(bottom, areaY + get_allocated_height());
    }
    int natural = 0, minimum = 0;
    panel->get_preferred_height(minimum, natural);
    double height = std::max<double>(natural, 40 + 56 * lines);
    panelId_ = host->showPanel(panel, platform::ui::Rect{std::max(0, right - 360 - 24) * 1.0,
                                                         std::max(0.0, bottom - height - 24), 360, height});
  }

 public:
  void setBase(std::optional<std::string> base) {
    base_ = std::move(base);
    renderContent();
  }

 private:
  std::shared_ptr<AssetsManagerBloc> bloc_;
  std::shared_ptr<AssetsManagerServicePrivate> service_;
  bool isGallery_;
  core::Locale locale_;
  std::shared_ptr<const AssetsManagerLocalizations> texts_;
  std::shared_ptr<core::LoadedLocalizations> loaded_;
  ScreenTexts t_;
  AssetsManagerState state_;
  std::vector<Asset> listed_;
  bool emptyUnfiltered_ = false;
  bool searching_ = false;
  bool presented_ = false;
  bool dragging_ = false;
  bool expanded_ = true;
  std::size_t lastImportCount_ = 0;
  std::optional<std::string> base_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Overlay body_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox dropHint_;
  Gtk::FlowBox* grid_ = nullptr;
  platform::ui::OverlayHost* panelHost_ = nullptr;
  platform::ui::PanelId panelId_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

namespace {

// The drop import of a screen: file URIs and typed contents become picked files for one import.
void installDrops(Gtk::Widget& target, AssetsScreenArea* area, std::shared_ptr<AssetsManagerBloc> bloc,
                  std::shared_ptr<bool> alive) {
  platform::ui::DropHandlers handlers;
  std::weak_ptr<bool> weak = alive;
  handlers.onHover = [area, weak](bool over) {
    if (weak.lock()) area->setDragging(over);
  };
  handlers.refuseSource = [](Gtk::Widget& source) {
    return g_object_get_data(G_OBJECT(source.gobj()), kInternalDragKey) != nullptr;
  };
  handlers.onFiles = [area, weak, bloc](std::vector<std::string> paths) {
    if (!weak.lock()) return;
    area->setDragging(false);
    std::vector<PickedFile> files;
    for (const auto& p : paths) {
      std::error_code ec;
      auto size = fs::file_size(p, ec);
      files.push_back(PickedFile{p, fs::path(p).filename().string(), ec ? 0 : static_cast<std::int64_t>(size)});
    }
    if (!files.empty() && !bloc->isClosed()) bloc->add<ImportFiles>(files);
  };
  handlers.contentTypes = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml", "video/mp4",
                           "video/quicktime"};
  handlers.onContents = [area, weak, bloc](std::string type, std::vector<unsigned char> bytes) {
    if (!weak.lock()) return;
    area->setDragging(false);
    try {
      auto file = writeDroppedContents("file", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      platform::logging::Logger("AssetsDropMixin").fine("onPerformDrop: rawName=\"file\" → name=\"" + file.name + "\"");
      if (!bloc->isClosed()) bloc->add<ImportFiles>(std::vector<PickedFile>{file});
    } catch (const std::exception& e) {
      platform::logging::Logger("AssetsDropMixin").warning("Dropped contents not written", e.what());
    }
    (void)type;
  };
  platform::ui::acceptDrops(target, std::move(handlers));
}

void showMessageIfNew(Gtk::Widget& context, const std::optional<Message>& previous, const std::optional<Message>& next) {
  if (!next) return;
  if (previous && previous->timestamp == next->timestamp) return;
  try {
    core::FloatingSnackBar::show(context, next->message);
  } catch (const std::logic_error&) {
    // No message host above: nothing to show it in.
  }
}

Gtk::Widget* errorView(std::shared_ptr<AssetsManagerBloc> bloc, const ScreenTexts& t) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  box->set_name("assets_error_view");
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_size_request(443, -1);
  box->pack_start(*icon(kIconError, 64, uiScheme().primary), false, false);
  auto* heading = text(t.s("Something didn’t go as expected", "Algo não correu como esperado"), "title-large");
  {
    auto bold = Gtk::CssProvider::create();
    bold->load_from_data("* { font-weight: bold; }");
    heading->get_style_context()->add_provider(bold, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  box->pack_start(*heading, false, false);
  auto* body = text(t.s("An error occurred while loading the gallery. Please contact the system administrator for support.",
                        "Ocorreu um erro ao carregar a galeria. Por favor, contacte o administrador do sistema para obter apoio."),
                    "body-large");
  body->set_line_wrap(true);
  body->set_justify(Gtk::JUSTIFY_CENTER);
  box->pack_start(*body, false, false);
  auto* retry = Gtk::manage(new core::PrimaryButton(t.s("Try again", "Tentar novamente"), [bloc] {
    if (!bloc->isClosed()) bloc->add<RetryInitialization>(false);
  }));
  retry->set_name("assets_error_retry");
  retry->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(*retry, false, false);
  return box;
}

// The user's folder, for the pictures and the drag copies.
void watchBase(AssetsScreenArea* area, const std::shared_ptr<AssetsManagerServicePrivate>& service,
               const std::shared_ptr<bool>& alive) {
  if (!service) return;
  std::weak_ptr<bool> weak = alive;
  auto storage = service->repository()->dependencies().files->storage();
  storage->getUserBaseDir().onComplete([area, weak](const platform::async::Future<std::string>& f) {
    if (!weak.lock()) return;
    try {
      area->setBase(f.result());
    } catch (const std::exception& e) {
      platform::logging::Logger("AssetsPlatformInterfaceApp").warning("Could not find user base dir", e.what());
    }
  });
}

void startContainer(AssetsManagerBloc& bloc) {
  bloc.add<AssetsManagerInitializer>();
  bloc.add<LoadingProgress>();
  bloc.add<ChangeOnlineStatus>();
  bloc.add<ShowProgress>();
  bloc.add<ImportProgress>();
  bloc.add<UpdateUI>();
}

}  // namespace

// ---- Gallery ----

AssetProgressRing::AssetProgressRing(double value, core::Color color)
    : value_(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0), color_(color) {
  set_size_request(kSize, kSize);
}

bool AssetProgressRing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double radius = (std::min(w, h) - kStroke) / 2;
  if (radius <= 0 || value_ <= 0) return true;
  cr->set_source_rgba(color_.red() / 255.0, color_.green() / 255.0, color_.blue() / 255.0, color_.alpha() / 255.0);
  cr->set_line_width(kStroke);
  cr->arc(w / 2, h / 2, radius, -M_PI / 2, -M_PI / 2 + 2 * M_PI * value_);
  cr->stroke();
  return true;
}

AssetsGalleryView::AssetsGalleryView(std::shared_ptr<AssetsManagerBloc> bloc,
                                     std::shared_ptr<AssetsManagerServicePrivate> service, core::Locale locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), bloc_(std::move(bloc)), locale_(std::move(locale)) {
  set_name("gallery_dropzone");
  set_can_focus(true);
  add_events(Gdk::KEY_PRESS_MASK);
  platform::ui::receiveWindowKeys(*this);
  core::applyAltTheme(GTK_WIDGET(gobj()));
  platform::ui::setBackgroundColor(*this, uiScheme().surface.value);
  // Padding, not a border width: the page's colour then reaches its edges instead of leaving a light frame.
  static const Glib::RefPtr<Gtk::CssProvider> padding = [] {
    auto p = Gtk::CssProvider::create();
    p->load_from_data("* { padding: 16px; }");
    return p;
  }();
  get_style_context()->add_provider(padding, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  auto texts = lookupAssetsManagerLocalizations(locale_);
  ScreenTexts t{texts->portuguese()};
  auto loaded = std::make_shared<core::LoadedLocalizations>();
  loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale_));
  auto search = std::make_shared<core::TextController>(bloc_->state().searchText);
  auto* searchBar = Gtk::manage(new core::SearchBarWidget(search, *loaded, 500));
  searchBar->entry().set_name("gallery_search");
  auto* autoSync = Gtk::manage(new Gtk::Button());
  autoSync->set_name("gallery_auto_sync_toggle");
  auto* syncBox = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* syncLabel = text(t.s("Auto sync", "Sincronização automática"));
  syncLabel->set_lines(2);
  // An outlined button: the page shows through, framed in the outline colour.
  {
    auto outlined = Gtk::CssProvider::create();
    outlined->load_from_data("button { background: transparent; background-image: none; box-shadow: none; border: 1px "
                             "solid " + core::cssColor(uiScheme().outline) + "; border-radius: 20px; }");
    autoSync->get_style_context()->add_provider(outlined, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    paintLabel(*syncLabel, uiScheme().onSurface);
  }
  syncBox->pack_start(*syncLabel, false, false);
  auto* toggle = Gtk::manage(new Gtk::Switch());
  toggle->set_name("gallery_auto_sync_switch");
  syncBox->pack_start(*toggle, false, false);
  autoSync->add(*syncBox);
  autoSync_ = toggle;
  std::weak_ptr<bool> alive = alive_;
  connectHandler(autoSync->signal_clicked(), [this, alive] {
    if (alive.lock() && !bloc_->isClosed()) bloc_->add<ChangeSyncMode>(!bloc_->state().assetsInfoModel.autoSync);
  });
  connectHandler(toggle->property_active().signal_changed(), [this, alive, toggle] {
    if (!alive.lock() || syncing_ || bloc_->isClosed()) return;
    bloc_->add<ChangeSyncMode>(toggle->get_active());
  });
  auto* syncNow = glyphButton(kIconSync, t.s("Sync now", "Sincronizar agora"), [this, alive] {
    if (alive.lock() && !bloc_->isClosed()) bloc_->add<SyncAssets>();
  });
  syncNow->set_name("gallery_header_action");
  syncNow_ = syncNow;
  auto* header = Gtk::manage(new core::SharedTopBar(texts->gallery(), searchBar, {autoSync, syncNow}, 3, 6));
  header->set_size_request(-1, 48);
  pack_start(*header, false, false);
  header_ = header;
  area_ = Gtk::manage(new AssetsScreenArea(bloc_, true, locale_));
  area_->setService(service);
  pack_start(*area_, true, true);
  watchBase(area_, service, alive_);
  installDrops(*this, area_, bloc_, alive_);
  searchListener_ = search->addListener([this, alive, search] {
    if (!alive.lock() || bloc_->isClosed()) return;
    bloc_->add<UpdateSearchText>(search->text());
    render(bloc_->state());
  });
  search_ = search;
  states_ = bloc_->stream().listen([this, alive](AssetsManagerState s) {
    if (alive.lock()) render(s);
  });
  render(bloc_->state());
}

AssetsGalleryView::~AssetsGalleryView() {
  *alive_ = false;
  search_->removeListener(searchListener_);
  states_.cancel().ignore();
  if (!bloc_->isClosed()) bloc_->close().ignore();
}

const std::vector<Asset>& AssetsGalleryView::shownAssets() const { return area_->listed(); }
bool AssetsGalleryView::isDragging() const { return area_->dragging(); }

void AssetsGalleryView::render(const AssetsManagerState& state) {
  showMessageIfNew(*this, shown_ ? shown_->message : std::nullopt, state.message);
  shown_ = state;
  if (state.kind == Kind::error) {
    // Nothing of the working page stays: a bare title bar over the error.
    area_->hide();
    header_->hide();
    if (!error_) {
      auto* page = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
      page->set_name("gallery_error_page");
      auto* bar = Gtk::manage(new core::SharedTopBar(lookupAssetsManagerLocalizations(locale_)->gallery(), nullptr, {}));
      bar->set_name("gallery_error_header");
      bar->set_size_request(-1, 48);
      page->pack_start(*bar, false, false);
      page->pack_start(*errorView(bloc_, ScreenTexts{lookupAssetsManagerLocalizations(locale_)->portuguese()}), true, true);
      error_ = page;
      pack_start(*error_, true, true);
      error_->show_all();
    }
    return;
  }
  if (error_) {
    remove(*error_);
    delete error_;
    error_ = nullptr;
  }
  header_->show();
  area_->show();
  syncing_ = true;
  static_cast<Gtk::Switch*>(autoSync_)->set_active(state.assetsInfoModel.autoSync);
  syncing_ = false;
  syncNow_->set_sensitive(state.kind != Kind::loading && state.kind != Kind::initial);
  auto filters = state.filterOfState();
  const std::string& search = search_->text();
  auto listed = galleryAssets(state.assetsList, filters, search);
  bool emptyGrid = listed.empty() && isUnfiltered(filters) && search.empty();
  area_->present(state, std::move(listed), emptyGrid);
}

bool AssetsGalleryView::on_focus(Gtk::DirectionType direction) {
  // The page takes the keyboard focus for its shortcuts, and the toolkit moves none from a focusable container into
  // its children: Tab goes on from the page, or from the control that has it, through the page's controls in order.
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return Gtk::Box::on_focus(direction);
  std::vector<Gtk::Widget*> children = get_children();
  if (direction == Gtk::DIR_TAB_BACKWARD) std::reverse(children.begin(), children.end());
  auto from = children.begin();
  if (Gtk::Widget* inside = get_focus_child()) from = std::find(children.begin(), children.end(), inside);
  for (auto it = from; it != children.end(); ++it) {
    if ((*it)->get_visible() && (*it)->child_focus(direction)) return true;
  }
  return false;
}

bool AssetsGalleryView::on_key_press_event(GdkEventKey* event) {
  if (platform::ui::ctrlShortcutOutsideEntry(*this, *event, GDK_KEY_n)) {
    if (!bloc_->isClosed()) bloc_->add<ImportFiles>();
    return true;
  }
  // The container's own selection: the screen may not have drawn the latest one yet.
  const auto& chosenIds = bloc_->state().chosenAssets;
  bool selection = !chosenIds.empty();
  if (selection && platform::ui::ctrlShortcutOutsideEntry(*this, *event, GDK_KEY_a)) {
    bloc_->add<SelectAll>(area_->listedIds());
    return true;
  }
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  bool typing = window && dynamic_cast<Gtk::Entry*>(window->get_focus());
  const auto modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK;
  if (selection && !typing && (event->state & modifiers) == 0) {
    // Backspace deletes as Delete does, as everywhere else in the application.
    if (event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_BackSpace) {
      std::vector<Asset> chosen;
      for (const auto& a : area_->listed()) {
        if (std::find(chosenIds.begin(), chosenIds.end(), a.id) != chosenIds.end()) chosen.push_back(a);
      }
      if (!chosen.empty()) area_->runAction(AssetsActions::deleteAsset, chosen);
      return true;
    }
    if (event->keyval == GDK_KEY_Escape) {
      bloc_->add<EmptySelection>();
      return true;
    }
  }
  return Gtk::Box::on_key_press_event(event);
}

// ---- Gallery container and page ----

namespace {

template <class E>
std::optional<E> enumFrom(const nlohmann::json& json, const char* key, std::initializer_list<std::pair<const char*, E>> names,
                          bool& bad) {
  if (!json.contains(key)) return std::nullopt;
  if (!json[key].is_string()) {
    bad = true;
    return std::nullopt;
  }
  auto text = json[key].get<std::string>();
  for (const auto& [name, value] : names) {
    if (text == name) return value;
  }
  bad = true;
  return std::nullopt;
}

const std::initializer_list<std::pair<const char*, AssetType>> kTypeNames{{"video", AssetType::video},
                                                                          {"image", AssetType::image}};
const std::initializer_list<std::pair<const char*, AssetState>> kStateNames{
    {"local", AssetState::local}, {"remote", AssetState::remote}, {"both", AssetState::both},
    {"otherDevice", AssetState::otherDevice}};
const std::initializer_list<std::pair<const char*, OrderBy>> kOrderNames{{"nameAsc", OrderBy::nameAsc},
                                                                         {"nameDesc", OrderBy::nameDesc},
                                                                         {"importDateAsc", OrderBy::importDateAsc},
                                                                         {"importDateDesc", OrderBy::importDateDesc}};

template <class E>
const char* nameIn(E value, std::initializer_list<std::pair<const char*, E>> names) {
  for (const auto& [name, v] : names) {
    if (v == value) return name;
  }
  return "";
}

bool snapshotKind(AssetsManagerStateKind kind) {
  return kind == Kind::gallery || kind == Kind::importing || kind == Kind::loading || kind == Kind::initial;
}

}  // namespace

AssetsGalleryBloc::AssetsGalleryBloc(std::shared_ptr<platform::bloc::HydratedStorage> storage, Options options,
                                     std::shared_ptr<AssetsManagerServicePrivate> service)
    : Hydrated(storage, std::move(options), std::move(service)), storage_(storage) {
  hydrate();
}

// The window's store keeps plain JSON objects, whose keys it holds sorted: the order in which they are set here is
// not kept, and nothing reads the snapshot by position.
std::optional<nlohmann::json> AssetsGalleryBloc::toJson(const AssetsManagerState& state) const {
  std::optional<Filters> filter = snapshotKind(state.kind) ? state.filter : std::nullopt;
  bool noFilter = !filter || (!filter->type && !filter->status && !filter->orderBy && !filter->authors);
  if (noFilter && state.searchText.empty() && state.viewMode == ViewMode::grid) return std::nullopt;
  nlohmann::json out = nlohmann::json::object();
  if (filter && filter->type) out["type"] = nameIn(*filter->type, kTypeNames);
  if (filter && filter->status) out["status"] = nameIn(*filter->status, kStateNames);
  if (filter && filter->orderBy) out["orderBy"] = nameIn(*filter->orderBy, kOrderNames);
  if (filter && filter->authors) out["authors"] = *filter->authors;
  if (!state.searchText.empty()) out["searchText"] = state.searchText;
  if (state.viewMode != ViewMode::grid) out["viewMode"] = "list";
  return out;
}

std::optional<AssetsManagerState> AssetsGalleryBloc::fromJson(const nlohmann::json& json) const {
  if (!json.is_object()) return std::nullopt;
  bool bad = false;
  auto type = enumFrom(json, "type", kTypeNames, bad);
  auto status = enumFrom(json, "status", kStateNames, bad);
  auto order = enumFrom(json, "orderBy", kOrderNames, bad);
  auto mode = enumFrom<ViewMode>(json, "viewMode", {{"list", ViewMode::list}, {"grid", ViewMode::grid}}, bad);
  std::optional<std::vector<std::string>> authors;
  if (json.contains("authors")) {
    if (!json["authors"].is_array()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& a : json["authors"]) {
      if (!a.is_string()) return std::nullopt;
      names.push_back(a.get<std::string>());
    }
    authors = names;
  }
  std::string search;
  if (json.contains("searchText")) {
    if (!json["searchText"].is_string()) return std::nullopt;
    search = json["searchText"].get<std::string>();
  }
  if (bad) return std::nullopt;
  std::optional<Filters> filter;
  if (type || status || order || (authors && !authors->empty())) filter = Filters{order, type, status, authors};
  ViewMode view = mode.value_or(ViewMode::grid);
  if (!filter && search.empty() && view == ViewMode::grid) return std::nullopt;
  AssetsInfoModel info;
  info.assetsTypes = options().assetsTypes;
  info.imageExtensions = options().imageExtensions;
  info.videoExtensions = options().videoExtensions;
  info.selectionMode = options().selectionMode;
  auto restored = AssetsManagerState::initial(info, options().preselected.value_or(std::vector<Tsid>{}));
  restored.filter = filter;
  restored.searchText = search;
  restored.viewMode = view;
  return restored;
}

void AssetsGalleryBloc::onStateChanged(const AssetsManagerState& state) {
  Hydrated::onStateChanged(state);
  // Settings back at their defaults leave no snapshot behind.
  if (!toJson(state) && snapshotKind(state.kind)) storage_->remove(storageToken());
}

platform::async::Future<void> AssetsGalleryBloc::close() {
  storage_->remove(storageToken());
  return AssetsManagerBloc::close();
}

Gtk::Widget* buildAssetsGalleryView(std::shared_ptr<AssetsManagerServicePrivate> service,
                                    std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                    const core::Locale& locale) {
  AssetsManagerBloc::Options options;
  options.locale = locale;
  auto holder = std::make_shared<Gtk::Widget*>(nullptr);
  ScreenTexts t{lookupAssetsManagerLocalizations(locale)->portuguese()};
  options.pickFiles = [holder, t](std::vector<std::string> extensions) {
    return pickWithDialog(*holder, t.s("Import files", "Importar ficheiros"), t, std::move(extensions));
  };
  auto bloc = std::make_shared<AssetsGalleryBloc>(std::move(storage), std::move(options), service);
  auto* view = Gtk::manage(new AssetsGalleryView(bloc, service, locale));
  *holder = view;
  startContainer(*bloc);
  return view;
}

// ---- Chooser ----

AssetsChoiceView::AssetsChoiceView(AssetsChoiceOptions options, std::vector<Tsid> preselected,
                                   std::shared_ptr<AssetsManagerServicePrivate> service, core::Locale locale)
    : options_(std::move(options)), service_(std::move(service)), locale_(std::move(locale)) {
  result_ = completer_.future();
  auto texts = lookupAssetsManagerLocalizations(locale_);
  ScreenTexts t{texts->portuguese()};
  AssetsManagerBloc::Options o;
  o.assetsTypes = options_.assetsTypes;
  o.choosing = true;
  o.imageExtensions = options_.imageExtensions;
  o.videoExtensions = options_.videoExtensions;
  o.preselected = preselected;
  o.selectionMode = options_.singleSelection ? AssetSelectionMode::single : AssetSelectionMode::multiple;
  o.locale = locale_;
  auto picker = std::make_shared<Gtk::Widget*>(nullptr);
  bool videoPicker = options_.videoExtensions && !options_.videoExtensions->empty();
  std::string heading = videoPicker ? t.s("Add videos", "Adicionar vídeos") : t.s("Add files", "Adicionar ficheiros");
  o.pickFiles = [picker, heading, t](std::vector<std::string> extensions) {
    return pickWithDialog(*picker, heading, t, std::move(extensions));
  };
  bloc_ = std::make_shared<AssetsManagerBloc>(std::move(o), service_);

  auto* frame = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  frame->set_size_request(650, 612);
  frame->set_margin_start(16);
  frame->set_margin_end(16);
  frame->set_margin_bottom(16);
  // A press outside the chooser closes it without a choice, as Cancel does.
  dialog_ = std::make_unique<core::DialogWithScaffoldMessager>(frame, true);
  *picker = dialog_.get();
  dialog_->set_modal(true);
  dialog_->set_name("assets_choice_dialog");
  dialog_->set_title(heading);
  if (options_.context) {
    if (auto* parent = dynamic_cast<Gtk::Window*>(options_.context->get_toplevel())) dialog_->set_transient_for(*parent);
  }
  core::applyAltTheme(GTK_WIDGET(dialog_->gobj()));
  platform::ui::setBackgroundColor(*frame, uiScheme().surfaceContainerLowOrSurface().value);
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  header->set_size_request(-1, 68);
  auto* title = text(heading, "title-large");
  title->set_name("assets_choice_title");
  header->pack_start(*title, false, false);
  std::weak_ptr<bool> alive = alive_;
  auto* close = glyphButton(kIconClose, "", [this, alive] {
    if (alive.lock()) dismiss();
  });
  close->set_name("assets_choice_close");
  close->set_valign(Gtk::ALIGN_CENTER);
  header->pack_end(*close, false, false);
  auto* import = Gtk::manage(new Gtk::Button());
  import->add(*icon(kIconAdd, 24));
  // Filled in the theme's primary colour, as Select is: the toolkit's own suggested style is another blue.
  import->get_style_context()->add_class("icon-button");
  import->get_style_context()->add_class("filled");
  // Its own height, centred: the filled button would otherwise stretch over the header's 68 pixels.
  import->set_valign(Gtk::ALIGN_CENTER);
  import->set_tooltip_text(videoPicker ? t.s("Import video", "Importar vídeo") : t.s("Import files", "Importar ficheiros"));
  import->set_name("assets_choice_import");
  connectHandler(import->signal_clicked(), [this, alive] {
    if (alive.lock() && !bloc_->isClosed()) bloc_->add<ImportFiles>();
  });
  import_ = import;
  header->pack_end(*import, false, false);
  frame->pack_start(*header, false, false);
  content_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  auto loaded = std::make_shared<core::LoadedLocalizations>();
  loaded->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale_));
  search_ = std::make_shared<core::TextController>();
  auto* searchBar = Gtk::manage(new core::SearchBarWidget(search_, *loaded));
  searchBar->entry().set_name("assets_choice_search");
  content_->pack_start(*searchBar, false, false);
  searchBar_ = searchBar;
  area_ = Gtk::manage(new AssetsScreenArea(bloc_, false, locale_));
  area_->setService(service_);
  content_->pack_start(*area_, true, true);
  frame->pack_start(*content_, true, true);
  watchBase(area_, service_, alive_);
  installDrops(*frame, area_, bloc_, alive_);
  search_->addListener([this, alive] {
    if (alive.lock()) render(bloc_->state(), true);
  });
  auto* footer = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* cancel = Gtk::manage(new Gtk::Button(t.s("Cancel", "Cancelar")));
  cancel->set_relief(Gtk::RELIEF_NONE);
  cancel->set_name("assets_choice_cancel");
  connectHandler(cancel->signal_clicked(), [this, alive] {
    if (alive.lock()) dismiss();
  });
  auto* select = Gtk::manage(new core::PrimaryButton(t.s("Select", "Selecionar"), [this, alive] {
    if (alive.lock()) confirm();
  }));
  select->set_name("assets_choice_confirm");
  select_ = select;
  footer->pack_end(*select, false, false);
  footer->pack_end(*cancel, false, false);
  frame->pack_end(*footer, false, false);
  footer_ = footer;
  connectHandler(dialog_->signal_delete_event(), [this, alive](GdkEventAny*) {
    if (alive.lock()) finish(std::nullopt);
    return true;
  });
  connectHandler(dialog_->signal_response(), [this, alive](int response) {
    if (alive.lock() && response == Gtk::RESPONSE_DELETE_EVENT) finish(std::nullopt);
  });
  states_ = bloc_->stream().listen([this, alive](AssetsManagerState s) {
    if (alive.lock()) render(s, false);
  });
  render(bloc_->state(), true);
  startContainer(*bloc_);
  dialog_->show_all();
}

AssetsChoiceView::~AssetsChoiceView() {
  *alive_ = false;
  states_.cancel().ignore();
  if (!bloc_->isClosed()) bloc_->close().ignore();
  if (!completer_.isCompleted()) completer_.complete(std::optional<std::vector<AssetDto>>());
}

const std::vector<Asset>& AssetsChoiceView::shownAssets() const { return area_->listed(); }

void AssetsChoiceView::render(const AssetsManagerState& state, bool force) {
  showMessageIfNew(*content_, shown_ ? shown_->message : std::nullopt, state.message);
  bool rebuild = force || !shown_ || (shown_->kind == Kind::initial && state.kind != Kind::initial) ||
                 shown_->assetsImport != state.assetsImport || shown_->chosenAssets != state.chosenAssets ||
                 shown_->assetsList != state.assetsList || shown_->viewMode != state.viewMode ||
                 ((shown_->kind == Kind::error) != (state.kind == Kind::error));
  shown_ = state;
  import_->set_sensitive(state.kind != Kind::initial);
  select_->set_sensitive(!state.chosenAssets.empty());
  if (!rebuild) return;
  // In the error state the dialog holds its title line and the error; nothing to search, import or select.
  const bool failed = state.kind == Kind::error;
  for (Gtk::Widget* working : {import_, searchBar_, footer_}) working->set_visible(!failed);
  if (failed) {
    area_->hide();
    if (!error_) {
      error_ = errorView(bloc_, ScreenTexts{lookupAssetsManagerLocalizations(locale_)->portuguese()});
      content_->pack_start(*error_, true, true);
      error_->show_all();
    }
    return;
  }
  if (error_) {
    content_->remove(*error_);
    delete error_;
    error_ = nullptr;
  }
  area_->show();
  area_->present(state, chooserAssets(state.assetsList, search_->text()), false, !search_->text().empty());
}

void AssetsChoiceView::confirm() {
  if (finished_) return;
  auto chosen = shown_ ? shown_->chosenAssets : std::vector<Tsid>{};
  auto listed = area_->listed();
  auto service = service_;
  std::weak_ptr<bool> alive = alive_;
  auto run = [](std::vector<Tsid> chosen, std::vector<Asset> listed, std::shared_ptr<AssetsManagerServicePrivate> service,
                std::weak_ptr<bool> alive, AssetsChoiceView* self) -> platform::async::Future<void> {
    std::vector<AssetDto> out;
    for (const auto& id : chosen) {
      auto at = std::find_if(listed.begin(), listed.end(), [&](const Asset& a) { return a.id == id; });
      if (at == listed.end()) continue;
      AssetDto dto = at->dto();
      if (!dto.coordinateId) {
        auto coordinate = co_await service->getArtifactCoordinate(at->id);
        if (coordinate) dto.coordinateId = coordinate->id;
      }
      out.push_back(std::move(dto));
    }
    if (!alive.lock()) co_return;
    self->finish(std::move(out));
  };
  run(chosen, listed, service, alive, this).ignore();
}

void AssetsChoiceView::dismiss() { finish(std::nullopt); }

void AssetsChoiceView::finish(std::optional<std::vector<AssetDto>> chosen) {
  if (finished_) return;
  finished_ = true;
  dialog_->hide();
  if (!completer_.isCompleted()) completer_.complete(std::move(chosen));
}

AssetsChoiceResult showAssetsChoiceView(AssetsChoiceOptions options, std::vector<Tsid> preselected,
                                        std::shared_ptr<AssetsManagerServicePrivate> service,
                                        const core::Locale& locale) {
  auto view = std::make_shared<AssetsChoiceView>(std::move(options), std::move(preselected), std::move(service), locale);
  auto result = view->result();
  // The dialog lives until it has closed; then it goes after the handler that closed it.
  result.onComplete([view](const AssetsChoiceResult&) mutable {
    onIdleOnce([view]() mutable { view.reset(); });
  });
  return result;
}

// ---- Video of one asset ----

AssetsVideoView::AssetsVideoView(Tsid coordinateId, std::shared_ptr<AssetsManagerServicePrivate> service,
                                 core::Locale locale, std::optional<int> height, std::optional<int> width)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), service_(std::move(service)), locale_(std::move(locale)), height_(height),
      width_(width) {
  set_name("assets_video_view");
  AssetsManagerBloc::Options o;
  o.coordinateId = coordinateId;
  o.assetsTypes = {AssetType::video};
  o.videoExtensions = std::vector<VideoExtensions>{VideoExtensions::mp4, VideoExtensions::mov};
  o.locale = locale_;
  bloc_ = std::make_shared<AssetsManagerBloc>(std::move(o), service_);
  std::weak_ptr<bool> alive = alive_;
  states_ = bloc_->stream().listen([this, alive](AssetsManagerState s) {
    if (alive.lock()) render(s);
  });
  bloc_->add<AssetIndividualInitializer>();
  bloc_->add<LoadingProgress>();
  bloc_->add<ChangeOnlineStatus>();
  bloc_->add<ShowProgress>();
  bloc_->add<ImportProgress>();
  bloc_->add<UpdateUI>();
  render(bloc_->state());
}

AssetsVideoView::~AssetsVideoView() {
  *alive_ = false;
  states_.cancel().ignore();
  if (!bloc_->isClosed()) bloc_->close().ignore();
}

void AssetsVideoView::render(const AssetsManagerState& state) {
  if (state.kind != Kind::gallery || state.assetsList.empty()) {
    if (state.kind == Kind::gallery || state.kind == Kind::error) {
      clear(*this);
      player_ = nullptr;
      heldPath_.reset();
    }
    return;
  }
  const Asset asset = state.assetsList.front();
  if (heldPath_ && *heldPath_ == asset.assetFilePath() && player_) {
    player_->setAsset(asset, playerPath_);
    return;
  }
  heldPath_ = asset.assetFilePath();
  clear(*this);
  player_ = nullptr;
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_size_request(width_.value_or(-1), height_.value_or(-1));
  spinner->start();
  pack_start(*spinner, true, true);
  show_all();
  std::weak_ptr<bool> alive = alive_;
  service_->getAbsoluteAssetPath(asset.assetFilePath())
      .onComplete([this, alive, asset](const platform::async::Future<std::string>& f) {
        if (!alive.lock()) return;
        std::optional<std::string> path;
        try {
          path = f.result();
        } catch (const std::exception&) {
        }
        showPath(asset, path);
      });
}

void AssetsVideoView::showPath(const Asset& asset, std::optional<std::string> path) {
  if (!heldPath_ || *heldPath_ != asset.assetFilePath() || !path) return;
  clear(*this);
  auto texts = lookupAssetsManagerLocalizations(locale_);
  std::error_code ec;
  if (fs::exists(*path, ec)) {
    player_ = Gtk::manage(new VideoWidget(asset, *path, texts));
    player_->set_name("assets_video_player");
    playerPath_ = *path;
    if (width_ || height_) player_->set_size_request(width_.value_or(-1), height_.value_or(-1));
    pack_start(*player_, true, true);
  } else {
    // Not on this device: what it is, and the download that brings it.
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
    box->set_name("assets_video_unavailable");
    box->set_halign(Gtk::ALIGN_CENTER);
    box->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*icon(kIconVideo, 48, uiScheme().primary), false, false);
    box->pack_start(*text(texts->notAvailableText(AssetType::video), "title-small"), false, false);
    auto bloc = bloc_;
    Tsid id = asset.id;
    auto* download = Gtk::manage(new core::PrimaryButton(actionLabel(AssetsActions::download, *texts), [bloc, id] {
      if (!bloc->isClosed()) bloc->add<DownloadAssets>(std::nullopt, std::vector<Tsid>{id});
    }));
    download->set_name("assets_video_download");
    download->set_sensitive(bloc_->state().assetsInfoModel.online);
    box->pack_start(*download, false, false);
    pack_start(*box, true, true);
  }
  show_all();
}

}  // namespace veltra::assets_manager
