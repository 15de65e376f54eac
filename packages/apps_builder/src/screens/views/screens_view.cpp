#include "veltra/apps_builder/screens/screens_view.h"

#include <gtkmm.h>

#include <cmath>

#include "veltra/apps_builder/navigation_bar/navigation_models.h"
#include "veltra/apps_builder/screens/screen_elements.h"
#include "veltra/apps_builder/screens/screen_preview_layout.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/locator/locator.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::apps_builder {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

using core::SnackBarType;

namespace {

using Alive = std::weak_ptr<bool>;

template <class T, class F>
Future<void> whenResult(Future<T> running, Alive alive, F then) {
  try {
    T value = co_await running;
    if (alive.lock()) then(std::move(value));
  } catch (...) {
  }
}

Gtk::Button* keyedButton(const std::string& label, const std::string& key, bool primary = false) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->set_name(key);
  if (primary) b->get_style_context()->add_class("primary-button");
  return b;
}

// An entry of the top bar's menus: its icon, then its label in body style; flat, and it takes no focus.
Gtk::Button* menuEntry(const std::string& text, std::uint32_t icon, const std::string& key) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_name(key);
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_can_focus(false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(icon), 18), Gtk::PACK_SHRINK);
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  l->get_style_context()->add_class("body-medium");
  row->pack_start(*l, Gtk::PACK_EXPAND_WIDGET);
  b->add(*row);
  return b;
}

Gtk::Label* label(const std::string& text, const char* style = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_line_wrap(true);
  if (style) l->get_style_context()->add_class(style);
  return l;
}

Gtk::Window* toplevelOf(Gtk::Widget& w) { return dynamic_cast<Gtk::Window*>(w.get_toplevel()); }

// A top-bar button: the icon, then the text, which a compact bar hides (the tooltip then tells it).
Gtk::Button* iconTextButton(const std::string& text, std::uint32_t icon, const std::string& key, bool filled,
                            std::vector<std::pair<Gtk::Widget*, Gtk::Label*>>& texts) {
  auto* b = keyedButton("", key, filled);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  box->pack_start(*Gtk::make_managed<core::IconLabel>(
                      core::IconData{icon, filled ? core::kFilledSymbolsFont : core::kOutlinedSymbolsFont, std::nullopt}, 18),
                  Gtk::PACK_SHRINK);
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_ellipsize(Pango::ELLIPSIZE_END);
  box->pack_start(*l, Gtk::PACK_SHRINK);
  if (b->get_child()) b->remove();
  b->add(*box);
  // With a box inside, the toolkit no longer marks the button as a text button: an action that is not filled says so.
  if (!filled) b->get_style_context()->add_class("text-button");
  texts.emplace_back(b, l);
  return b;
}

// A menu button that shows only its icon.
Gtk::MenuButton* iconMenuButton(std::uint32_t icon, const std::string& key, const std::string& tooltip) {
  auto* b = Gtk::make_managed<Gtk::MenuButton>();
  b->set_name(key);
  if (b->get_child()) b->remove();
  b->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(icon), 20));
  b->set_tooltip_text(tooltip);
  return b;
}

// Padding or gap: a slider from 0 to 100 and a number field; the change is reported when the slider is let go or
// the field loses the focus.
class AppearanceSliderTextField : public Gtk::Box {
 public:
  AppearanceSliderTextField(const std::string& text, const std::string& key, std::function<void(double)> onChanged)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), onChanged_(std::move(onChanged)) {
    set_name(key);
    auto* caption = Gtk::make_managed<Gtk::Label>(text);
    caption->set_halign(Gtk::ALIGN_START);
    pack_start(*caption, Gtk::PACK_SHRINK);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    scale_.set_name(key + "_slider");
    scale_.set_draw_value(false);
    scale_.set_hexpand(true);
    scale_.set_size_request(180, -1);
    field_.set_name(key + "_field");
    field_.set_width_chars(4);
    field_.set_max_length(12);
    row->pack_start(scale_, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(field_, Gtk::PACK_SHRINK);
    pack_start(*row, Gtk::PACK_SHRINK);
    connectHandler(scale_.signal_value_changed(), [this] {
      if (setting_) return;
      value_ = appearance_field::fromSlider(scale_.get_value());
      showValue(false);
    });
    scale_.add_events(Gdk::BUTTON_RELEASE_MASK);
    connectHandler(scale_.signal_button_release_event(),
        [this](GdkEventButton*) {
          report();
          return false;
        },
        false);
    connectHandler(field_.signal_changed(), [this] {
      if (setting_) return;
      if (auto read = appearance_field::fromText(field_.get_text())) value_ = *read;
      showValue(true);
    });
    connectHandler(field_.signal_focus_out_event(), [this](GdkEventFocus*) {
      report();
      return false;
    });
  }
  void setValue(double value) {
    value_ = value;
    reported_ = value;
    showValue(true);
  }
  double value() const { return value_; }

 private:
  void showValue(bool slider) {
    setting_ = true;
    auto text = appearance_field::textOf(value_);
    if (field_.get_text() != text) {
      field_.set_text(text);
      field_.set_position(-1);
    }
    if (slider) scale_.set_value(value_);
    setting_ = false;
  }
  void report() {
    if (reported_ == value_) return;
    reported_ = value_;
    if (onChanged_) onChanged_(value_);
  }
  std::function<void(double)> onChanged_;
  Gtk::Scale scale_{Gtk::Adjustment::create(0, 0, 100, 1, 10), Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Entry field_;
  double value_ = 0;
  std::optional<double> reported_;
  bool setting_ = false;
};

// ---- the unsaved-changes dialog ------------------------------------------------------------------------------

class UnsavedChangesDialog : public Gtk::Dialog {
 public:
  UnsavedChangesDialog(Gtk::Window* parent, const std::string& message, const AppsBuilderLocalizations& t)
      : Gtk::Dialog(t.unsavedChanges, true) {
    set_name("unsaved_changes_dialog");
    if (parent) set_transient_for(*parent);
    // The title heads the dialog's body, as the other alert dialogs show theirs.
    auto* title = label(t.unsavedChanges, "headline-small");
    title->set_name("unsaved_changes_title");
    title->set_halign(Gtk::ALIGN_START);
    title->set_margin_start(24);
    title->set_margin_end(24);
    title->set_margin_top(24);
    get_content_area()->pack_start(*title, Gtk::PACK_SHRINK);
    auto* text = label(message);
    text->set_halign(Gtk::ALIGN_START);
    text->set_xalign(0);
    text->set_margin_start(24);
    text->set_margin_end(24);
    text->set_margin_top(16);
    text->set_margin_bottom(16);
    get_content_area()->pack_start(*text);
    add_button(t.cancel, Gtk::RESPONSE_CANCEL)->set_name("unsaved_changes_cancel");
    auto* discard = add_button(t.discard, Gtk::RESPONSE_REJECT);
    discard->set_name("unsaved_changes_discard");
    discard->get_style_context()->add_class("secondary-button");
    auto* save = add_button(t.save, Gtk::RESPONSE_ACCEPT);
    save->set_name("unsaved_changes_save");
    save->get_style_context()->add_class("primary-button");
    // The actions keep off the dialog's edges, as its text does.
    if (auto* actions = save->get_parent()) {
      actions->set_margin_end(24);
      actions->set_margin_bottom(24);
    }
    set_default_response(Gtk::RESPONSE_ACCEPT);
    show_all();
  }
};

// ---- layout miniature ------------------------------------------------------------------------------------------

void drawMiniature(const Cairo::RefPtr<Cairo::Context>& cr, const ScreenLayoutContainer& node, double x, double y,
                   double w, double h) {
  if (node.children.empty()) return;
  auto n = static_cast<double>(node.children.size());
  bool sideBySide = node.type == ScreenContainerType::row;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    double part = (sideBySide ? w : h) / n;
    double cx = sideBySide ? x + part * static_cast<double>(i) : x;
    double cy = sideBySide ? y : y + part * static_cast<double>(i);
    if (i > 0) {
      cr->move_to(cx, cy);
      cr->line_to(sideBySide ? cx : cx + w, sideBySide ? cy + h : cy);
      cr->stroke();
    }
    drawMiniature(cr, node.children[i], cx, cy, sideBySide ? part : w, sideBySide ? h : part);
  }
}

// ---- the screen form side sheet --------------------------------------------------------------------------------

struct ScreenFormRequest {
  std::string title;
  std::string confirmLabel;
  std::string initialName;
  ScreenLayout layout;
  std::vector<std::string> namesTaken;
  double availableHeight = 720;  // sizes the layout miniatures
  // The name and layout as they stand when confirmed.
  std::function<void(std::string, ScreenLayout)> onConfirm;
  // Each layout picked, confirmed or not.
  std::function<void(ScreenLayout)> onLayoutPicked;
};

constexpr std::size_t kScreenNameMax = 20;

std::optional<std::string> screenNameError(const std::string& name, const std::vector<std::string>& taken,
                                           const AppsBuilderLocalizations& t) {
  if (name.empty()) return t.screenNameRequired;
  if (utf16Length(name) > kScreenNameMax) return t.maximumCharacters;
  if (std::find(taken.begin(), taken.end(), name) != taken.end()) return t.screenNameTaken;
  return std::nullopt;
}

void showScreenForm(Gtk::Widget& context, ScreenFormRequest request, const AppsBuilderLocalizations& t) {
  struct FormState {
    std::string name;
    ScreenLayout layout;
    std::vector<Gtk::ToggleButton*> cells;
    bool picking = false;
  };
  auto state = std::make_shared<FormState>(FormState{request.initialName, request.layout, {}, false});
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  body->set_name("screen_form");
  body->set_border_width(16);
  auto* caption = label(t.screenName + "*", "body-small");
  caption->set_halign(Gtk::ALIGN_START);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name("screen_name");
  entry->set_text(request.initialName);
  auto* error = label("", "error");
  error->set_name("screen_name_error");
  error->set_halign(Gtk::ALIGN_START);
  body->pack_start(*caption, Gtk::PACK_SHRINK);
  body->pack_start(*entry, Gtk::PACK_SHRINK);
  body->pack_start(*error, Gtk::PACK_SHRINK);
  // "Pick a layout" and the miniatures' orientation, landscape at every opening.
  auto* pickRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* pick = label(t.pickLayout, "title-small");
  pick->set_halign(Gtk::ALIGN_START);
  pickRow->pack_start(*pick, Gtk::PACK_EXPAND_WIDGET);
  auto* portrait = Gtk::make_managed<Gtk::ToggleButton>();
  portrait->set_name("layout_orientation_portrait");
  auto* turned = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE85B), 18);  // aspect ratio
  turned->set_angle(90);
  portrait->add(*turned);
  auto* landscape = Gtk::make_managed<Gtk::ToggleButton>();
  landscape->set_name("layout_orientation_landscape");
  landscape->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE85B), 18));  // aspect ratio
  landscape->set_active(true);
  auto* segments = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  segments->get_style_context()->add_class("linked");
  segments->pack_start(*portrait, Gtk::PACK_SHRINK);
  segments->pack_start(*landscape, Gtk::PACK_SHRINK);
  pickRow->pack_end(*segments, Gtk::PACK_SHRINK);
  body->pack_start(*pickRow, Gtk::PACK_SHRINK);
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_name("layout_grid");
  grid->set_row_spacing(8);
  grid->set_column_spacing(8);
  grid->set_column_homogeneous(true);
  const double cellHeight = layoutPickerCellHeight(request.availableHeight);
  auto orientation = std::make_shared<bool>(false);  // portrait
  // The picked miniature is told by a wide border in the primary container's colour, not by the toolkit's
  // pressed shade, which two cells show alike while one fades out.
  static const Glib::RefPtr<Gtk::CssProvider> miniatureCss = [] {
    const auto& scheme = core::mainTheme().colorScheme;
    auto css = Gtk::CssProvider::create();
    css->load_from_data(
        "button.layout-miniature, button.layout-miniature:hover, button.layout-miniature:active, "
        "button.layout-miniature:checked { background-image: none; box-shadow: none; transition: none; "
        "background-color: " + core::cssColor(scheme.surface) + "; border: 5px solid transparent; "
        "border-radius: 12px; }\n"
        "button.layout-miniature:checked { border-color: " + core::cssColor(scheme.primaryContainer) + "; }");
    return css;
  }();
  for (const auto& layout : predefinedLayouts()) {
    auto* cell = Gtk::make_managed<Gtk::ToggleButton>();
    cell->set_name("layout_" + std::to_string(layout.id));
    cell->get_style_context()->add_class("layout-miniature");
    cell->get_style_context()->add_provider(miniatureCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    cell->set_size_request(-1, static_cast<int>(cellHeight));
    auto* drawing = Gtk::make_managed<Gtk::DrawingArea>();
    connectHandler(drawing->signal_draw(), [layout, drawing](const Cairo::RefPtr<Cairo::Context>& cr) {
      // The miniature fills its cell, whose height is fixed whatever the orientation; the frame marks the screen's
      // edge, which the box's surface colour alone does not show against the sheet.
      double w = drawing->get_allocated_width() - 4, h = drawing->get_allocated_height() - 4;
      cr->translate(2, 2);
      cr->set_line_width(2);
      cr->set_source_rgb(0.35, 0.35, 0.4);
      cr->rectangle(0, 0, w, h);
      cr->stroke();
      drawMiniature(cr, layout.rootContainer, 0, 0, w, h);
      return true;
    });
    cell->add(*drawing);
    cell->set_active(layout.id == request.layout.id);
    // The whole miniature takes the tap, and the pointing hand says so.
    connectHandler(cell->signal_realize(), [cell] {
      if (GdkWindow* w = gtk_button_get_event_window(GTK_BUTTON(cell->gobj())))
        gdk_window_set_cursor(w, Gdk::Cursor::create(cell->get_display(), "pointer")->gobj());
    });
    state->cells.push_back(cell);
    auto weakState = std::weak_ptr<FormState>(state);
    connectHandler(cell->signal_toggled(), [weakState, layout, cell, picked = request.onLayoutPicked] {
      auto s = weakState.lock();
      if (!s || s->picking) return;
      s->picking = true;
      s->layout = layout;
      for (auto* other : s->cells) other->set_active(other == cell);
      s->picking = false;
      if (picked) picked(layout);
    });
  }
  auto arrange = [grid, state, orientation] {
    for (auto* child : grid->get_children()) grid->remove(*child);
    const int columns = layoutPickerColumns(*orientation);
    for (std::size_t i = 0; i < state->cells.size(); ++i) {
      grid->attach(*state->cells[i], static_cast<int>(i) % columns, static_cast<int>(i) / columns);
    }
    grid->show_all();
  };
  arrange();
  auto choosing = std::make_shared<bool>(false);
  auto choose = [=](bool toPortrait) {
    if (*choosing) return;
    *choosing = true;
    portrait->set_active(toPortrait);
    landscape->set_active(!toPortrait);
    *choosing = false;
    if (*orientation == toPortrait) return;
    *orientation = toPortrait;
    // The cells stay alive while they move to their new places.
    for (auto* cell : state->cells) cell->reference();
    arrange();
    for (auto* cell : state->cells) cell->unreference();
  };
  connectHandler(portrait->signal_toggled(), [choose] { choose(true); });
  connectHandler(landscape->signal_toggled(), [choose] { choose(false); });
  body->pack_start(*grid, Gtk::PACK_SHRINK);
  auto* mandatory = label("*  " + std::string(t.screenName == "Screen Name" ? "Mandatory fields" : "Campos obrigatórios"),
                          "body-small");
  mandatory->set_halign(Gtk::ALIGN_START);
  body->pack_end(*mandatory, Gtk::PACK_SHRINK);

  auto* cancel = keyedButton(t.cancel, "screen_form_cancel");
  cancel->get_style_context()->add_class("text-button");
  auto* confirm = keyedButton(request.confirmLabel, "screen_form_confirm", true);
  auto taken = request.namesTaken;
  auto lengthAllowed = [](const std::string& name) {
    auto n = utf16Length(name);
    return n >= 2 && n <= kScreenNameMax;
  };
  auto active = [taken, lengthAllowed](const std::string& name) {
    return lengthAllowed(name) && std::find(taken.begin(), taken.end(), name) == taken.end();
  };
  // The name the sheet opens with is the screen's own: confirming it unchanged renames nothing, so only its length
  // counts until it is edited.
  confirm->set_sensitive(lengthAllowed(request.initialName));
  auto texts = std::make_shared<AppsBuilderLocalizations>(t);
  connectHandler(entry->signal_changed(), [entry, error, confirm, state, taken, texts, active] {
    state->name = entry->get_text();
    auto problem = screenNameError(state->name, taken, *texts);
    error->set_text(problem.value_or(""));
    confirm->set_sensitive(active(state->name));
  });

  core::SideSheetOptions options;
  options.header = label(request.title, "title-large");
  options.body = body;
  options.cancelAction = cancel;
  options.confirmAction = confirm;
  options.closeButtonKey = "screen_form_close";
  auto handle = std::make_shared<core::SideSheetHandle>();
  auto onConfirm = request.onConfirm;
  auto submit = [state, onConfirm, handle, confirm] {
    if (!confirm->get_sensitive()) return;
    auto name = state->name;
    auto layout = state->layout;
    onConfirm(name, layout);
    handle->close();
  };
  options.onConfirm = submit;
  confirm->signal_clicked().connect(submit);
  connectHandler(cancel->signal_clicked(), [handle] { handle->close(); });
  *handle = core::showModalSideSheet(context, std::move(options));
  entry->grab_focus();
}

}  // namespace

// ---- the page --------------------------------------------------------------------------------------------------

class ScreenPreview;

class ScreensPage : public Gtk::Box {
 public:
  ScreensPage(std::shared_ptr<ScreensBloc> bloc, platform::locator::Locator* locator, core::Locale locale);
  ~ScreensPage() override;
  void render(const ScreensState& state);
  // Runs the action once the selected screen's changes are settled and the page is still shown.
  void afterSettling(std::function<void()> action);
  const AppsBuilderLocalizations& texts() const { return *texts_; }
  const std::shared_ptr<ScreensBloc>& bloc() const { return bloc_; }
  platform::locator::Locator* locator() const { return locator_; }
  Alive alive() const { return alive_; }
  void openElementChoice(ScreenContainer container);
  template <class E, class... A>
  void send(A&&... args) {
    if (!bloc_->isClosed()) bloc_->add<E>(std::forward<A>(args)...);
  }

 private:
  enum class Face { none, loading, failed, empty, screens };
  void buildFace(Face face);
  void buildTopBar();
  void refreshTopBar(const ScreensBlocModel& model);
  void openCreateForm(bool first);
  void openEditForm();
  void openFullscreen();

  std::shared_ptr<ScreensBloc> bloc_;
  platform::locator::Locator* locator_;
  core::Locale locale_;
  std::shared_ptr<const AppsBuilderLocalizations> texts_;
  std::shared_ptr<bool> aliveToken_ = std::make_shared<bool>(true);
  Alive alive_ = aliveToken_;
  platform::async::StreamSubscription subscription_;
  Face face_ = Face::none;
  std::optional<SnackbarMessage> lastMessage_;
  // The layouts last picked in the first screen's sheet and in the add sheet, kept from one opening to the next.
  ScreenLayout firstScreenLayout_ = *predefinedLayout(0);
  ScreenLayout newScreenLayout_ = *predefinedLayout(0);

  // The chooser's entries: each screen's name and, for the main screen, its chip's text.
  struct ChooserColumns : Gtk::TreeModel::ColumnRecord {
    Gtk::TreeModelColumn<Glib::ustring> name;
    Gtk::TreeModelColumn<Glib::ustring> chip;
    Gtk::TreeModelColumn<bool> hasChip;
    ChooserColumns() {
      add(name);
      add(chip);
      add(hasChip);
    }
  };
  ChooserColumns chooserColumns_;
  Glib::RefPtr<Gtk::ListStore> chooserStore_;
  Gtk::ComboBox* chooser_ = nullptr;
  std::vector<Tsid> chooserIds_;
  bool filling_ = false;
  Gtk::Button* save_ = nullptr;
  Gtk::Button* discard_ = nullptr;
  AppearanceSliderTextField* padding_ = nullptr;
  AppearanceSliderTextField* gap_ = nullptr;
  Gtk::Popover* appearancePopover_ = nullptr;
  Gtk::Widget* visibility_ = nullptr;
  std::vector<std::pair<Gtk::Widget*, Gtk::Label*>> actionTexts_;
  ScreensTopBarShape shape_;
  int chooserWidth_ = 0;
  void applyShape();
  Gtk::Button* setMain_ = nullptr;
  Gtk::Separator* deleteDivider_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  Gtk::Widget* more_ = nullptr;
  Gtk::Widget* appearance_ = nullptr;
  ScreenPreview* preview_ = nullptr;
};

// ---- a placed artifact -----------------------------------------------------------------------------------------

class ArtifactCellView : public Gtk::Box {
 public:
  ArtifactCellView(ScreensPage& page, std::optional<Tsid> referenceId, std::optional<Tsid> coordinateId)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    set_name("artifact_cell");
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    pack_start(*spinner, Gtk::PACK_EXPAND_WIDGET);
    auto service = page.bloc()->service();
    auto resolver = std::make_shared<ArtifactElementResolver>(
        page.locator(), service->dependencies().references, [service](Tsid id) { return service->mayView(id); });
    auto texts = std::make_shared<AppsBuilderLocalizations>(page.texts());
    auto resolving = coordinateId ? resolver->resolveCoordinate(*coordinateId) : resolver->resolve(*referenceId);
    whenResult(resolving, alive_, [this, resolver, texts](ArtifactElementResolution r) { show(r, *texts); }).ignore();
  }

 private:
  void show(const ArtifactElementResolution& r, const AppsBuilderLocalizations& t) {
    for (auto* child : get_children()) remove(*child);
    if (const auto* embedded = std::get_if<EmbeddedArtifact>(&r)) {
      if (auto* view = embedded->provider->buildEmbeddedArtifact(embedded->metadata.artifactCoordinateId())) {
        pack_start(*Gtk::manage(view), Gtk::PACK_EXPAND_WIDGET);
        show_all();
        return;
      }
    }
    const auto& scheme = core::mainTheme().colorScheme;
    std::optional<core::IconData> icon;
    std::string title;
    std::string subtitle;
    bool unavailable = false;
    if (const auto* fallback = std::get_if<FallbackArtifact>(&r)) {
      icon = fallback->metadata.icon();
      title = fallback->metadata.name();
    } else if (const auto* embedded = std::get_if<EmbeddedArtifact>(&r)) {
      icon = embedded->metadata.icon();
      title = embedded->metadata.name();
    } else {
      unavailable = true;
      icon = core::outlinedIcon(0xE14B);  // a blocked sign
      title = t.artifactUnavailable;
      subtitle = t.localeName == "pt" ? "O artefacto foi apagado ou não está acessível."
                                      : "The artifact was deleted or is not accessible.";
    }
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    card->set_name(unavailable ? "unavailable_artifact" : "artifact_card");
    card->set_valign(Gtk::ALIGN_CENTER);
    card->set_halign(Gtk::ALIGN_CENTER);
    auto* picture = Gtk::make_managed<core::IconLabel>(*icon, 48, unavailable ? scheme.onSurfaceVariantOrOnSurface() : scheme.primary);
    picture->set_name("artifact_card_icon");
    card->pack_start(*picture, Gtk::PACK_SHRINK);
    auto* heading = label(title, "title-medium");
    heading->set_justify(Gtk::JUSTIFY_CENTER);
    heading->set_lines(2);
    heading->set_ellipsize(Pango::ELLIPSIZE_END);
    card->pack_start(*heading, Gtk::PACK_SHRINK);
    Gtk::Label* below = nullptr;
    if (!subtitle.empty()) {
      below = label("", "body-medium");
      below->set_justify(Gtk::JUSTIFY_CENTER);
      char colour[8];
      const auto muted = scheme.onSurfaceVariantOrOnSurface();
      std::snprintf(colour, sizeof colour, "#%02x%02x%02x", muted.red(), muted.green(), muted.blue());
      below->set_markup(std::string("<span foreground='") + colour + "'>" + Glib::Markup::escape_text(subtitle) +
                        "</span>");
      card->pack_start(*below, Gtk::PACK_SHRINK);
    }
    pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
    show_all();
    // Below 120 either way only the icon shows, the title as its tooltip; switched after the allocation.
    connectHandler(signal_size_allocate(), [this, heading, below, picture, title](Gtk::Allocation& a) {
      const bool small = a.get_width() < 120 || a.get_height() < 120;
      if (small == small_) return;
      small_ = small;
      onIdleOnce([heading, below, picture, title, small, weak = alive_] {
        if (!weak.lock()) return;
        heading->set_visible(!small);
        if (below) below->set_visible(!small);
        picture->set_tooltip_text(small ? Glib::ustring(title) : Glib::ustring());
      });
    });
  }
  bool small_ = false;
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
  Alive alive_ = token_;
};

// ---- the preview ---------------------------------------------------------------------------------------------

class ScreenPreview : public Gtk::Overlay {
 public:
  ScreenPreview(ScreensPage& page, bool editing) : page_(page), editing_(editing) {
    set_name(editing ? "screen_preview" : "screen_preview_fullscreen");
    base_.set_hexpand(true);
    base_.set_vexpand(true);
    connectHandler(base_.signal_draw(), [this](const Cairo::RefPtr<Cairo::Context>& cr) { return drawFrame(cr); });
    add(base_);
    signal_get_child_position().connect([this](Gtk::Widget* w, Gdk::Rectangle& r) { return position(w, r); }, false);
  }

  void update(const ScreensBlocModel& model) {
    auto selected = model.selectedScreen();
    std::optional<ScreenLayout> layout;
    ScreenContent content;
    if (selected) {
      layout = model.getScreenPredefinedLayout(*selected);
      content = model.draft.contentOf(selected->id);
    }
    // Moved boundaries and gaps only move what is placed; anything else makes the leaves again.
    bool same = structureOf(layout, content) == structureOf(layout_, content_);
    layout_ = layout;
    content_ = content;
    vertical_ = model.verticalScreen;
    cells_.clear();
    for (const auto& cell : content.elements) cells_.insert_or_assign(cell.element.screenContainerId, cell);
    if (!same) rebuild();
    else queue_resize();
    base_.queue_draw();
  }
  // The area the screen is drawn in: half the width when previewed upright.
  PreviewRect area() const {
    double w = get_allocated_width(), h = get_allocated_height();
    double width = vertical_ ? w * 0.5 : w;
    return PreviewRect{(w - width) / 2, 0, width, h};
  }
  const PreviewLayout& layout() const { return computed_; }

 private:
  static std::string structureOf(const std::optional<ScreenLayout>& layout, const ScreenContent& content) {
    if (!layout) return "";
    std::string key = std::to_string(layout->id) + ";";
    for (const auto& c : content.containers) {
      key += c.id.toString() + "/" + (c.associatedParentContainer ? c.associatedParentContainer->toString() : "") + "/" +
             std::to_string(static_cast<int>(c.type)) + "/" + std::to_string(c.meta.padding) + ";";
    }
    for (const auto& e : content.elements) {
      key += e.element.id.toString() + "@" + e.element.screenContainerId.toString() + ";";
    }
    return key;
  }
  void rebuild() {
    for (auto* w : placed_) {
      Gtk::Container::remove(*w);
    }
    placed_.clear();
    leafOf_.clear();
    handleOf_.clear();
    if (!layout_) {
      queue_resize();
      return;
    }
    auto geometry = layoutPreview(*layout_, 1000, 1000, editing_);
    for (const auto& leaf : geometry.leaves) {
      auto* w = makeLeaf(leaf.container);
      add_overlay(*w);
      placed_.push_back(w);
      leafOf_[w] = leaf.container.id;
    }
    for (std::size_t i = 0; i < geometry.handles.size(); ++i) {
      auto* w = makeHandle(i, geometry.handles[i].first.id);
      add_overlay(*w);
      placed_.push_back(w);
      handleOf_[w] = i;
    }
    show_all();
    queue_resize();
  }

  Gtk::Widget* makeLeaf(const ScreenContainer& container) {
    auto* holder = Gtk::make_managed<Gtk::Overlay>();
    holder->set_name("container_" + container.id.toString());
    auto found = cells_.find(container.id);
    Gtk::Widget* view = nullptr;
    bool placed = false;
    if (found != cells_.end()) {
      const auto& cell = found->second;
      if (cell.artifactCoordinateId) {
        view = Gtk::make_managed<ArtifactCellView>(page_, std::nullopt, cell.artifactCoordinateId);
        placed = true;
      } else if (cell.element.artifactReferenceId) {
        view = Gtk::make_managed<ArtifactCellView>(page_, cell.element.artifactReferenceId, std::nullopt);
        placed = true;
      } else if (auto element = getScreenElement(*page_.locator(), cell.element)) {
        if (element->builder) view = element->builder();
        if (view) Gtk::manage(view);
        placed = view != nullptr;
      }
    }
    if (!view) view = makeEmpty(container);
    view->set_margin_start(static_cast<int>(container.meta.padding));
    view->set_margin_end(static_cast<int>(container.meta.padding));
    view->set_margin_top(static_cast<int>(container.meta.padding));
    view->set_margin_bottom(static_cast<int>(container.meta.padding));
    holder->add(*view);
    if (placed && editing_) {
      // An outlined icon button on the surface colour: it stands out over whatever the element shows.
      auto* remove = Gtk::make_managed<Gtk::Button>();
      remove->set_name("delete_element_" + container.id.toString());
      remove->add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE872), 20));
      remove->get_style_context()->add_class("icon-button");
      remove->get_style_context()->add_class("outlined");
      remove->set_tooltip_text(page_.texts().deleteLabel);
      remove->set_halign(Gtk::ALIGN_END);
      remove->set_valign(Gtk::ALIGN_START);
      remove->set_margin_top(4);
      remove->set_margin_end(4);
      auto* page = &page_;
      connectHandler(remove->signal_clicked(),
                     [page, container] { page->send<UpdateElementOnScreenContainer>(container, std::nullopt); });
      holder->add_overlay(*remove);
    }
    return holder;
  }

  Gtk::Widget* makeEmpty(const ScreenContainer& container) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    box->set_valign(Gtk::ALIGN_CENTER);
    box->set_halign(Gtk::ALIGN_CENTER);
    bool pt = page_.texts().localeName == "pt";
    box->pack_start(*label(pt ? "Deve adicionar elementos a esta secção" : "You should add elements to this section",
                           "body-medium"),
                    Gtk::PACK_SHRINK);
    auto* add = keyedButton(page_.texts().addElements, "add_elements_" + container.id.toString(), true);
    add->set_halign(Gtk::ALIGN_CENTER);
    auto* page = &page_;
    connectHandler(add->signal_clicked(), [page, container] { page->openElementChoice(container); });
    box->pack_start(*add, Gtk::PACK_SHRINK);
    return box;
  }

  Gtk::Widget* makeHandle(std::size_t index, Tsid first) {
    auto* box = Gtk::make_managed<Gtk::EventBox>();
    box->set_name("resize_handle_" + first.toString());
    box->add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK | Gdk::POINTER_MOTION_MASK);
    box->get_style_context()->add_class("resize-handle");
    box->set_app_paintable(true);
    // The pointing hand tells that the handle is taken and dragged.
    connectHandler(box->signal_realize(), [box] {
      if (auto window = box->get_window()) window->set_cursor(Gdk::Cursor::create(box->get_display(), "pointer"));
    });
    connectHandler(box->signal_draw(), [box](const Cairo::RefPtr<Cairo::Context>& cr) {
      double w = box->get_allocated_width(), h = box->get_allocated_height();
      double r = 12;
      platform::ui::roundedRectPath(cr->cobj(), 0, 0, w, h, r);
      const auto ground = core::mainTheme().colorScheme.inversePrimary;
      cr->set_source_rgb(ground.red() / 255.0, ground.green() / 255.0, ground.blue() / 255.0);
      cr->fill();
      cr->set_source_rgb(0.1, 0.2, 0.5);
      bool wide = w > h;
      double cx = w / 2, cy = h / 2;
      if (!wide) {
        cr->move_to(cx - 4, cy - 8), cr->line_to(cx - 14, cy), cr->line_to(cx - 4, cy + 8);
        cr->move_to(cx + 4, cy - 8), cr->line_to(cx + 14, cy), cr->line_to(cx + 4, cy + 8);
      } else {
        cr->move_to(cx - 8, cy - 4), cr->line_to(cx, cy - 14), cr->line_to(cx + 8, cy - 4);
        cr->move_to(cx - 8, cy + 4), cr->line_to(cx, cy + 14), cr->line_to(cx + 8, cy + 4);
      }
      cr->set_line_width(3);
      cr->stroke();
      return true;
    });
    connectHandler(box->signal_button_press_event(), [this, index](GdkEventButton* e) {
      if (e->button != 1 || index >= computed_.handles.size()) return false;
      dragging_ = index;
      dragHandles_ = computed_.handles;
      dragStart_ = computed_.handles[index].sideBySide ? e->x_root : e->y_root;
      return true;
    });
    // Each step of the drag goes to the draft, so the boundary follows the pointer and a drag whose release is
    // lost still leaves its last share.
    connectHandler(box->signal_motion_notify_event(), [this, index](GdkEventMotion* e) {
      if (dragging_ != index || index >= dragHandles_.size() || !(e->state & GDK_BUTTON1_MASK)) return false;
      const auto& h = dragHandles_[index];
      double share = draggedShare(h, (h.sideBySide ? e->x_root : e->y_root) - dragStart_);
      if (share_ && *share_ == share) return true;
      share_ = share;
      auto [first, second] = resizedRects(h, share);
      page_.send<UpdateScreenContainerRect>(h.first, h.second, first, second);
      return true;
    });
    connectHandler(box->signal_button_release_event(), [this, index](GdkEventButton*) {
      if (dragging_ != index) return false;
      dragging_.reset();
      share_.reset();
      return true;
    });
    return box;
  }

  bool position(Gtk::Widget* w, Gdk::Rectangle& r) {
    auto a = area();
    if (!layout_) return false;
    computed_ = layoutPreview(*layout_, a.width, a.height, editing_, live_);
    if (!dragging_) dragHandles_ = computed_.handles;
    if (auto leaf = leafOf_.find(w); leaf != leafOf_.end()) {
      for (const auto& l : computed_.leaves) {
        if (l.container.id != leaf->second) continue;
        r = Gdk::Rectangle(static_cast<int>(std::lround(a.x + l.rect.x)), static_cast<int>(std::lround(l.rect.y)),
                           std::max(1, static_cast<int>(std::lround(l.rect.width))),
                           std::max(1, static_cast<int>(std::lround(l.rect.height))));
        return true;
      }
    }
    if (auto handle = handleOf_.find(w); handle != handleOf_.end() && handle->second < computed_.handles.size()) {
      const auto& h = computed_.handles[handle->second];
      r = Gdk::Rectangle(static_cast<int>(std::lround(a.x + h.rect.x)), static_cast<int>(std::lround(h.rect.y)),
                         static_cast<int>(h.rect.width), static_cast<int>(h.rect.height));
      return true;
    }
    return false;
  }

  // The editing frame's rounded corners clip what the containers draw too.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (editing_ && layout_) {
      auto a = area();
      cr->save();
      platform::ui::roundedRectPath(cr->cobj(), a.x, a.y, a.width, a.height, kFrameRadius);
      cr->clip();
      bool handled = Gtk::Overlay::on_draw(cr);
      cr->restore();
      return handled;
    }
    return Gtk::Overlay::on_draw(cr);
  }

  bool drawFrame(const Cairo::RefPtr<Cairo::Context>& cr) {
    auto a = area();
    if (!layout_) return false;
    auto geometry = layoutPreview(*layout_, a.width, a.height, editing_, live_);
    cr->set_source_rgb(1, 1, 1);
    if (editing_) {
      platform::ui::roundedRectPath(cr->cobj(), a.x, a.y, a.width, a.height, kFrameRadius);
    } else {
      cr->rectangle(a.x, a.y, a.width, a.height);
    }
    cr->fill();
    if (!editing_) return false;
    // The editing frame: rounded, in the outline-variant colour.
    const auto outline = core::mainTheme().colorScheme.outlineVariant;
    cr->set_source_rgb(outline.red() / 255.0, outline.green() / 255.0, outline.blue() / 255.0);
    cr->set_line_width(1);
    platform::ui::roundedRectPath(cr->cobj(), a.x + 0.5, a.y + 0.5, a.width - 1, a.height - 1, kFrameRadius);
    cr->stroke();
    cr->set_source_rgb(0.55, 0.55, 0.6);
    for (const auto& d : geometry.dividers) {
      cr->rectangle(a.x + d.x, d.y, d.width, d.height);
      cr->fill();
    }
    return false;
  }

  static constexpr double kFrameRadius = 12;

  ScreensPage& page_;
  bool editing_;
  Gtk::DrawingArea base_;
  std::optional<ScreenLayout> layout_;
  ScreenContent content_;
  bool vertical_ = false;
  std::map<Tsid, CellElement> cells_;
  std::vector<Gtk::Widget*> placed_;
  std::map<Gtk::Widget*, Tsid> leafOf_;
  std::map<Gtk::Widget*, std::size_t> handleOf_;
  PreviewLayout computed_;
  std::vector<PreviewHandle> dragHandles_;
  std::optional<std::size_t> dragging_;
  double dragStart_ = 0;
  std::optional<double> share_;
  std::optional<LiveResize> live_;
};

// ---- ScreensPage ---------------------------------------------------------------------------------------------

ScreensPage::ScreensPage(std::shared_ptr<ScreensBloc> bloc, platform::locator::Locator* locator, core::Locale locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      bloc_(std::move(bloc)),
      locator_(locator),
      locale_(std::move(locale)),
      texts_(lookupAppsBuilderLocalizations(locale_)) {
  set_name("screens_page");
  set_border_width(24);
  auto weak = alive_;
  subscription_ = bloc_->stream().listen([this, weak](ScreensState s) {
    if (weak.lock()) render(s);
  });
  render(bloc_->state());
  // The bar's shape follows the width it is given; changed after the allocation, never during it.
  connectHandler(signal_size_allocate(), [this, weak](Gtk::Allocation& allocation) {
    auto shape = screensTopBarShape(allocation.get_width());
    // The chooser takes the bar's middle share (two of seven), at most 404.
    const int chooser = std::min(404, (allocation.get_width() - 2 * static_cast<int>(get_border_width())) * 2 / 7);
    if (shape == shape_ && chooser == chooserWidth_) return;
    shape_ = shape;
    chooserWidth_ = chooser;
    onIdleOnce([this, weak] {
      if (weak.lock()) applyShape();
    });
  });
}

ScreensPage::~ScreensPage() {
  aliveToken_.reset();
  subscription_.cancel().ignore();
}

void ScreensPage::buildFace(Face face) {
  face_ = face;
  for (auto* child : get_children()) remove(*child);
  chooser_ = nullptr;
  save_ = discard_ = nullptr;
  padding_ = gap_ = nullptr;
  setMain_ = delete_ = nullptr;
  preview_ = nullptr;
  appearancePopover_ = nullptr;
  visibility_ = nullptr;
  actionTexts_.clear();
  const auto& t = *texts_;
  switch (face) {
    case Face::none:
    case Face::loading:
      // Nothing until the screens are loaded.
      break;
    case Face::failed: {
      // A load that failed would otherwise leave the page empty for good, its message gone with the snack bar:
      // the page says so and offers to try again.
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
      box->set_valign(Gtk::ALIGN_CENTER);
      box->pack_start(*label(t.screensNotLoaded, "title-medium"), Gtk::PACK_SHRINK);
      auto* retry = keyedButton(t.retry, "screens_retry", true);
      retry->set_halign(Gtk::ALIGN_CENTER);
      connectHandler(retry->signal_clicked(), [this] { send<ScreensInit>(); });
      box->pack_start(*retry, Gtk::PACK_SHRINK);
      pack_start(*box, Gtk::PACK_EXPAND_WIDGET);
      break;
    }
    case Face::empty: {
      auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      auto* title = label(t.screens, "headline-small");
      title->set_halign(Gtk::ALIGN_START);
      bar->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
      auto* top = keyedButton(t.addScreen, "add_first_screen_top", true);
      connectHandler(top->signal_clicked(), [this] { openCreateForm(true); });
      bar->pack_end(*top, Gtk::PACK_SHRINK);
      pack_start(*bar, Gtk::PACK_SHRINK);
      auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
      middle->set_valign(Gtk::ALIGN_CENTER);
      auto* picture = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(0xE069), 74,
                                                         core::mainTheme().colorScheme.primary);
      picture->set_name("create_screen_icon");
      middle->pack_start(*picture, Gtk::PACK_SHRINK);
      middle->pack_start(*label(t.createScreen, "headline-small"), Gtk::PACK_SHRINK);
      middle->pack_start(*label(t.localeName == "pt" ? "Para avançar deve criar primeiro um ecrã e escolher um layout"
                                                     : "To proceed you must first create a screen and choose a layout",
                                "body-medium"),
                         Gtk::PACK_SHRINK);
      auto* add = keyedButton(t.addScreen, "add_first_screen", true);
      add->set_halign(Gtk::ALIGN_CENTER);
      connectHandler(add->signal_clicked(), [this] { openCreateForm(true); });
      middle->pack_start(*add, Gtk::PACK_SHRINK);
      pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);
      break;
    }
    case Face::screens:
      buildTopBar();
      preview_ = Gtk::make_managed<ScreenPreview>(*this, true);
      pack_start(*preview_, Gtk::PACK_EXPAND_WIDGET);
      break;
  }
  show_all();
  applyShape();
}

void ScreensPage::buildTopBar() {
  const auto& t = *texts_;
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* title = label(t.screens, "headline-small");
  title->set_halign(Gtk::ALIGN_START);
  bar->pack_start(*title, Gtk::PACK_SHRINK);
  chooserStore_ = Gtk::ListStore::create(chooserColumns_);
  chooser_ = Gtk::make_managed<Gtk::ComboBox>();
  chooser_->set_model(chooserStore_);
  chooser_->set_name("screen_chooser");
  {
    auto* name = Gtk::manage(new Gtk::CellRendererText());
    name->property_ellipsize() = Pango::ELLIPSIZE_END;
    chooser_->pack_start(*name, true);
    chooser_->add_attribute(name->property_text(), chooserColumns_.name);
    // The main screen's trailing chip: its text on the secondary container, in a smaller type.
    const auto& scheme = core::mainTheme().colorScheme;
    auto* chip = Gtk::manage(new Gtk::CellRendererText());
    chip->property_xpad() = 8;
    chip->property_scale() = 0.85;
    chip->property_background() = core::cssColor(scheme.secondaryContainer);
    chip->property_foreground() = core::cssColor(scheme.onSecondaryContainer);
    chooser_->pack_end(*chip, false);
    chooser_->add_attribute(chip->property_text(), chooserColumns_.chip);
    chooser_->add_attribute(chip->property_background_set(), chooserColumns_.hasChip);
    chooser_->add_attribute(chip->property_visible(), chooserColumns_.hasChip);
  }
  connectHandler(chooser_->signal_changed(), [this] {
    if (filling_) return;
    int row = chooser_->get_active_row_number();
    const auto* model = bloc_->currentModel();
    if (!model || row < 0 || row >= static_cast<int>(chooserIds_.size())) return;
    Tsid chosen = chooserIds_[static_cast<std::size_t>(row)];
    if (model->selectedScreenId == chosen) return;
    auto screen = *model->screens.find(chosen);
    // The chooser shows the selected screen until the guard lets the change through.
    refreshTopBar(*model);
    afterSettling([this, screen] { send<ChangeSelectedScreen>(screen); });
  });
  bar->pack_start(*chooser_, Gtk::PACK_SHRINK);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  discard_ = iconTextButton(t.discardChanges, 0xE166, "discard_screen_changes", false, actionTexts_);
  connectHandler(discard_->signal_clicked(), [this] { bloc_->discard(); });
  save_ = iconTextButton(t.save, 0xE161, "save_screen", true, actionTexts_);
  connectHandler(save_->signal_clicked(), [this] { bloc_->save().ignore(); });
  auto* add = iconTextButton(t.addScreen, 0xE145, "add_screen", true, actionTexts_);
  connectHandler(add->signal_clicked(), [this] { openCreateForm(false); });
  actions->pack_start(*discard_, Gtk::PACK_SHRINK);
  actions->pack_start(*save_, Gtk::PACK_SHRINK);
  actions->pack_start(*add, Gtk::PACK_SHRINK);

  // Appearance: padding and gap of every container of the screen.
  auto* appearance = iconMenuButton(0xE9BB, "appearance_menu", t.padding + " / " + t.gap);
  auto* appearanceBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  appearanceBox->set_border_width(16);
  appearanceBox->set_size_request(280, 320);
  padding_ = Gtk::make_managed<AppearanceSliderTextField>(t.padding, "screen_padding", [this](double value) {
    if (const auto* m = bloc_->currentModel(); m && m->selectedScreen()) {
      send<UpdateScreenPadding>(*m->selectedScreen(), value);
    }
  });
  gap_ = Gtk::make_managed<AppearanceSliderTextField>(t.gap, "screen_gap", [this](double value) {
    if (const auto* m = bloc_->currentModel(); m && m->selectedScreen()) {
      send<UpdateScreenGap>(*m->selectedScreen(), value);
    }
  });
  appearanceBox->pack_start(*padding_, Gtk::PACK_SHRINK);
  appearanceBox->pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  appearanceBox->pack_start(*gap_, Gtk::PACK_SHRINK);
  appearanceBox->show_all();
  appearancePopover_ = Gtk::make_managed<Gtk::Popover>(*appearance);
  appearancePopover_->add(*appearanceBox);
  appearance->set_popover(*appearancePopover_);
  appearance_ = appearance;
  actions->pack_start(*appearance, Gtk::PACK_SHRINK);

  // Visibility: the screen as built, and the upright preview.
  auto* visibility = iconMenuButton(0xE8F4, "visibility_menu", t.fullscreen);
  visibility_ = visibility;
  auto* visibilityBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  visibilityBox->set_border_width(8);
  auto* full = menuEntry(t.fullscreen, 0xE5D0, "fullscreen_screen");
  auto* rotate = menuEntry(t.rotateVertical, 0xE1C1, "rotate_screen");
  visibilityBox->pack_start(*full, Gtk::PACK_SHRINK);
  visibilityBox->pack_start(*rotate, Gtk::PACK_SHRINK);
  visibilityBox->show_all();
  auto* visibilityPopover = Gtk::make_managed<Gtk::Popover>(*visibility);
  visibilityPopover->add(*visibilityBox);
  visibility->set_popover(*visibilityPopover);
  connectHandler(full->signal_clicked(), [this, visibilityPopover] {
    visibilityPopover->popdown();
    openFullscreen();
  });
  connectHandler(rotate->signal_clicked(), [this, visibilityPopover] {
    visibilityPopover->popdown();
    send<RotateScreen>();
  });
  actions->pack_start(*visibility, Gtk::PACK_SHRINK);

  // More: edit, clone, main screen, delete.
  auto* more = iconMenuButton(0xE5D4, "more_menu", t.edit);
  auto* moreBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  moreBox->set_border_width(8);
  auto* edit = menuEntry(t.edit, 0xE3C9, "edit_screen");
  auto* clone = menuEntry(t.clone, 0xE14D, "clone_screen");
  setMain_ = menuEntry(t.setAsMainScreen, 0xE88A, "set_main_screen");
  deleteDivider_ = Gtk::make_managed<Gtk::Separator>();
  delete_ = menuEntry(t.deleteLabel, 0xE872, "delete_screen");
  for (Gtk::Widget* b : std::initializer_list<Gtk::Widget*>{edit, clone, setMain_, deleteDivider_, delete_})
    moreBox->pack_start(*b, Gtk::PACK_SHRINK);
  moreBox->show_all();
  more_ = more;
  auto* morePopover = Gtk::make_managed<Gtk::Popover>(*more);
  morePopover->get_style_context()->add_class("menu");
  morePopover->add(*moreBox);
  more->set_popover(*morePopover);
  connectHandler(edit->signal_clicked(), [this, morePopover] {
    morePopover->popdown();
    openEditForm();
  });
  connectHandler(clone->signal_clicked(), [this, morePopover] {
    morePopover->popdown();
    if (const auto* m = bloc_->currentModel(); m && m->selectedScreen()) {
      auto screen = *m->selectedScreen();
      afterSettling([this, screen] { send<CloneScreen>(screen); });
    }
  });
  connectHandler(setMain_->signal_clicked(), [this, morePopover] {
    morePopover->popdown();
    if (const auto* m = bloc_->currentModel(); m && m->selectedScreen()) {
      auto screen = *m->selectedScreen();
      afterSettling([this, screen] { send<UpdateMainScreen>(screen); });
    }
  });
  connectHandler(delete_->signal_clicked(), [this, morePopover] {
    morePopover->popdown();
    const auto* m = bloc_->currentModel();
    if (!m || !m->selectedScreen()) return;
    auto screen = *m->selectedScreen();
    core::ConfirmDialogOptions options;
    options.title = texts_->deleteScreen;
    options.message = texts_->deleteScreenQuestion;
    options.cancelLabel = texts_->cancel;
    options.confirmLabel = texts_->confirm;
    options.cancelButtonKey = "delete_screen_cancel";
    options.confirmButtonKey = "delete_screen_confirm";
    options.isDanger = true;
    auto asking = core::showConfirmDialog(*this, options);
    whenResult(asking, alive_, [this, screen](std::optional<bool> yes) {
      if (yes.value_or(false)) afterSettling([this, screen] { send<DeleteScreen>(screen); });
    }).ignore();
  });
  actions->pack_start(*more, Gtk::PACK_SHRINK);
  bar->pack_end(*actions, Gtk::PACK_SHRINK);
  pack_start(*bar, Gtk::PACK_SHRINK);
}

void ScreensPage::applyShape() {
  for (auto [button, text] : actionTexts_) {
    text->set_visible(!shape_.compact);
    button->set_tooltip_text(shape_.compact ? text->get_text() : Glib::ustring());
  }
  if (visibility_) visibility_->set_visible(shape_.showsVisibilityMenu);
  if (chooser_ && chooserWidth_ > 0) chooser_->set_size_request(chooserWidth_, -1);
}

void ScreensPage::refreshTopBar(const ScreensBlocModel& model) {
  if (!chooser_) return;
  filling_ = true;
  chooserStore_->clear();
  chooserIds_.clear();
  int active = -1;
  for (Tsid id : model.screens.keys()) {
    const auto& s = model.screens.at(id);
    auto row = *chooserStore_->append();
    row[chooserColumns_.name] = s.name;
    row[chooserColumns_.chip] = s.isMain ? texts_->mainScreen : std::string();
    row[chooserColumns_.hasChip] = s.isMain;
    if (model.selectedScreenId == id) active = static_cast<int>(chooserIds_.size());
    chooserIds_.push_back(id);
  }
  chooser_->set_active(active);
  filling_ = false;
  bool enabled = model.hasChanges() && !model.isSaving;
  save_->set_sensitive(enabled);
  discard_->set_sensitive(enabled);
  auto selected = model.selectedScreen();
  setMain_->set_visible(selected && !selected->isMain);
  deleteDivider_->set_visible(selected && !selected->isMain);
  delete_->set_visible(selected && !selected->isMain);
  // Each menu acts on the selected screen: without one (or without what it shows) it is not offered.
  bool hasMain = false;
  for (Tsid id : model.screens.keys()) hasMain = hasMain || model.screens.at(id).isMain;
  if (more_) more_->set_visible(selected && hasMain);
  if (appearance_) appearance_->set_visible(selected && model.rootContainerOf(*selected));
  if (selected) {
    // Not taken again while the menu is open, so a value being set is not overwritten.
    auto root = model.rootContainerOf(*selected);
    if (root && !(appearancePopover_ && appearancePopover_->get_visible())) {
      padding_->setValue(root->meta.padding);
      gap_->setValue(root->meta.gap);
    }
  }
}

void ScreensPage::render(const ScreensState& state) {
  Face face = Face::loading;
  if (state.kind == ScreensState::Kind::loadFailed) face = Face::failed;
  if (state.isLoaded() && state.model) face = state.model->screens.empty() ? Face::empty : Face::screens;
  if (face != face_) buildFace(face);
  if (state.snackbarMessage && state.snackbarMessage != lastMessage_) {
    if (platform::ui::OverlayHost::of(*this)) {
      core::FloatingSnackBar::showWithType(*this, state.snackbarMessage->text, state.snackbarMessage->type);
    }
  }
  lastMessage_ = state.snackbarMessage;
  if (face == Face::screens) {
    refreshTopBar(*state.model);
    preview_->update(*state.model);
  }
}

void ScreensPage::afterSettling(std::function<void()> action) {
  auto settling = settleUnsavedScreenChanges(*this, alive_, bloc_, *texts_);
  whenResult(settling, alive_, [action](bool go) {
    if (go) action();
  }).ignore();
}

void ScreensPage::openCreateForm(bool first) {
  const auto* model = bloc_->currentModel();
  ScreenFormRequest request;
  request.title = texts_->createScreen;
  request.confirmLabel = texts_->create;
  request.layout = first ? firstScreenLayout_ : newScreenLayout_;
  if (model && !first) request.namesTaken = model->screenNames();
  request.onLayoutPicked = [this, first, weak = alive_](ScreenLayout layout) {
    if (weak.lock()) (first ? firstScreenLayout_ : newScreenLayout_) = std::move(layout);
  };
  request.onConfirm = [this, first, weak = alive_](std::string name, ScreenLayout layout) {
    if (!weak.lock()) return;
    if (first) {
      send<CreateScreen>(name, layout, true);
      return;
    }
    newScreenLayout_ = layout;
    afterSettling([this, name, layout] { send<CreateScreen>(name, layout, false); });
  };
  request.availableHeight = get_allocated_height();
  showScreenForm(*this, std::move(request), *texts_);
}

void ScreensPage::openEditForm() {
  const auto* model = bloc_->currentModel();
  if (!model || !model->selectedScreen()) return;
  auto selected = *model->selectedScreen();
  ScreenFormRequest request;
  request.title = texts_->edit;
  request.confirmLabel = texts_->edit;
  request.initialName = selected.name;
  auto layout = model->getScreenPredefinedLayout(selected);
  request.layout = layout && layout->id >= 0 ? *predefinedLayout(layout->id) : *predefinedLayout(0);
  // Only the screen's own occurrence is free: another screen of the same name still takes it.
  request.namesTaken = model->screenNames();
  if (auto own = std::find(request.namesTaken.begin(), request.namesTaken.end(), selected.name);
      own != request.namesTaken.end())
    request.namesTaken.erase(own);
  auto initialLayout = request.layout.id;
  request.onConfirm = [this, selected, initialLayout, weak = alive_](std::string name, ScreenLayout picked) {
    if (!weak.lock()) return;
    std::optional<std::string> newName;
    if (name != selected.name) newName = name;
    std::optional<ScreenLayout> newLayout;
    if (picked.id != initialLayout) newLayout = picked;
    send<UpdateScreen>(newName, newLayout);
  };
  if (auto* top = toplevelOf(*this)) request.availableHeight = top->get_allocated_height();
  showScreenForm(*this, std::move(request), *texts_);
}

void ScreensPage::openFullscreen() {
  const auto* model = bloc_->currentModel();
  if (!model || !model->selectedScreen()) return;
  auto* dialog = new Gtk::Dialog(texts_->fullscreen, true);
  dialog->set_name("fullscreen_dialog");
  if (auto* top = toplevelOf(*this)) {
    dialog->set_transient_for(*top);
    dialog->set_default_size(top->get_allocated_width(), top->get_allocated_height());
  }
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* preview = Gtk::make_managed<ScreenPreview>(*this, false);
  preview->update(*model);
  overlay->add(*preview);
  auto* close = keyedButton("✕", "fullscreen_close");
  close->set_halign(Gtk::ALIGN_END);
  close->set_valign(Gtk::ALIGN_START);
  overlay->add_overlay(*close);
  dialog->get_content_area()->pack_start(*overlay, Gtk::PACK_EXPAND_WIDGET);
  // The dialog follows the editor's state while it is open.
  auto open = std::make_shared<bool>(true);
  auto following = std::make_shared<platform::async::StreamSubscription>(
      bloc_->stream().listen([preview, open](ScreensState s) {
        if (*open && s.model) preview->update(*s.model);
      }));
  connectHandler(close->signal_clicked(), [dialog] { dialog->response(Gtk::RESPONSE_CLOSE); });
  connectHandler(dialog->signal_response(), [dialog, open, following](int) {
    *open = false;
    following->cancel().ignore();
    dialog->hide();
    onIdleOnce([dialog] { delete dialog; });
  });
  dialog->show_all();
}

void ScreensPage::openElementChoice(ScreenContainer container) {
  const auto& t = *texts_;
  auto groups = getScreenElements(*locator_);
  auto* dialog = new Gtk::Dialog(t.selectElement, true);
  dialog->set_name("element_choice_dialog");
  if (auto* top = toplevelOf(*this)) dialog->set_transient_for(*top);
  dialog->set_default_size(576, 629);
  struct Choice {
    std::optional<core::ScreenElement> selected;
    Gtk::RadioButton::Group group;
    Gtk::Button* select = nullptr;
    std::string search;
    std::vector<std::pair<std::string, std::vector<ArtifactScreenElement>>> documents;
    std::vector<std::pair<Gtk::RadioButton*, core::ScreenElement>> documentLines;
    Gtk::Box* documentList = nullptr;
    bool loaded = false;
    bool failed = false;
  };
  auto choice = std::make_shared<Choice>();
  auto* notebook = Gtk::make_managed<Gtk::Notebook>();
  notebook->set_name("element_choice_tabs");
  auto radio = [choice](const std::string& text, const std::string& key, const core::ScreenElement& element) {
    auto* r = Gtk::make_managed<Gtk::RadioButton>(choice->group, text);
    r->set_name(key);
    connectHandler(r->signal_toggled(), [choice, r, element] {
      if (!r->get_active()) return;
      choice->selected = element;
      if (choice->select) choice->select->set_sensitive(true);
    });
    return r;
  };
  // A hidden first line keeps every visible line unselected at the start.
  auto* none = Gtk::make_managed<Gtk::RadioButton>(choice->group, "");
  none->set_no_show_all(true);
  dialog->get_content_area()->pack_start(*none, Gtk::PACK_SHRINK);
  for (const auto& [name, elements] : groups) {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    page->set_border_width(12);
    for (const auto& e : elements) page->pack_start(*radio(e.name, "element_" + e.locatorInstanceName, e), Gtk::PACK_SHRINK);
    notebook->append_page(*page, name);
  }
  auto* documentsPage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  documentsPage->set_border_width(12);
  auto* search = Gtk::make_managed<Gtk::SearchEntry>();
  search->set_name("documents_search");
  documentsPage->pack_start(*search, Gtk::PACK_SHRINK);
  choice->documentList = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  documentsPage->pack_start(*choice->documentList, Gtk::PACK_EXPAND_WIDGET);
  notebook->append_page(*documentsPage, t.documents);
  auto texts = texts_;
  auto fill = [choice, radio, texts] {
    auto* list = choice->documentList;
    for (auto* c : list->get_children()) list->remove(*c);
    choice->documentLines.clear();
    if (!choice->loaded) {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->start();
      list->pack_start(*spinner, Gtk::PACK_SHRINK);
    } else if (choice->failed) {
      list->pack_start(*label(texts->documentsNotLoaded, "body-medium"), Gtk::PACK_SHRINK);
    } else if (choice->documents.empty()) {
      list->pack_start(*label(texts->noDocuments, "body-medium"), Gtk::PACK_SHRINK);
    } else {
      for (const auto& [groupName, elements] : choice->documents) {
        std::vector<const ArtifactScreenElement*> matches;
        for (const auto& e : elements) {
          if (matchesElementSearch(e.screenElement.name, choice->search)) matches.push_back(&e);
        }
        if (matches.empty()) continue;
        auto* heading = label(groupName, "label-large");
        heading->set_halign(Gtk::ALIGN_START);
        list->pack_start(*heading, Gtk::PACK_SHRINK);
        for (const auto* e : matches) {
          auto* line = radio(e->screenElement.name, "document_" + e->screenElement.id->toString(), e->screenElement);
          // The document's icon in front of its name.
          line->remove();
          auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
          auto* icon = Gtk::make_managed<core::IconLabel>(e->icon, 20);
          icon->set_name("document_icon_" + e->screenElement.id->toString());
          row->pack_start(*icon, Gtk::PACK_SHRINK);
          row->pack_start(*Gtk::make_managed<Gtk::Label>(e->screenElement.name), Gtk::PACK_SHRINK);
          line->add(*row);
          if (choice->selected && choice->selected->id == e->screenElement.id) line->set_active(true);
          list->pack_start(*line, Gtk::PACK_SHRINK);
        }
      }
    }
    list->show_all();
  };
  fill();
  auto loading = loadArtifactScreenElements(locator_, locale_);
  std::weak_ptr<Choice> weakChoice = choice;
  [](Future<std::vector<std::pair<std::string, std::vector<ArtifactScreenElement>>>> f, std::weak_ptr<Choice> weak,
     std::function<void()> refill) -> Future<void> {
    std::vector<std::pair<std::string, std::vector<ArtifactScreenElement>>> docs;
    bool failed = false;
    try {
      docs = co_await f;
    } catch (const std::exception& e) {
      failed = true;
      platform::logging::Logger("ElementChoiceDialog").warning("Could not load the artifacts", e.what());
    } catch (...) {
      failed = true;
      platform::logging::Logger("ElementChoiceDialog").warning("Could not load the artifacts");
    }
    auto c = weak.lock();
    if (!c) co_return;
    c->documents = std::move(docs);
    c->failed = failed;
    c->loaded = true;
    refill();
  }(loading, weakChoice, fill).ignore();
  connectHandler(search->signal_search_changed(), [choice, search, fill] {
    std::string text = search->get_text();
    if (text == choice->search) return;
    choice->search = text;
    // A document that no longer matches is no longer chosen.
    if (choice->selected && choice->selected->id) {
      if (!matchesElementSearch(choice->selected->name, text)) {
        choice->selected.reset();
        choice->select->set_sensitive(false);
      }
    }
    fill();
  });
  dialog->get_content_area()->pack_start(*notebook, Gtk::PACK_EXPAND_WIDGET);
  dialog->add_button(t.cancel, Gtk::RESPONSE_CANCEL)->set_name("element_choice_cancel");
  choice->select = dialog->add_button(t.localeName == "pt" ? "Selecionar" : "Select", Gtk::RESPONSE_ACCEPT);
  choice->select->set_name("element_choice_select");
  choice->select->get_style_context()->add_class("primary-button");
  choice->select->set_sensitive(false);
  connectHandler(dialog->signal_response(), [this, dialog, choice, container, weak = alive_](int response) {
    if (response == Gtk::RESPONSE_ACCEPT && choice->selected && weak.lock()) {
      send<UpdateElementOnScreenContainer>(container, choice->selected);
    }
    dialog->hide();
    onIdleOnce([dialog] { delete dialog; });
  });
  dialog->show_all();
}

// ---- ScreensView -----------------------------------------------------------------------------------------------

ScreensBlocProvider::ScreensBlocProvider(std::shared_ptr<ScreensServicePrivate> service, const MakeChild& child,
                                         std::shared_ptr<EditorHandle<ScreensBloc>> handle)
    : EditorBlocProvider<ScreensBloc>(
          [&service] {
            auto bloc = std::make_shared<ScreensBloc>(std::move(service));
            bloc->add<ScreensInit>();
            return bloc;
          },
          child, std::move(handle)) {}

ScreensView::ScreensView(std::shared_ptr<ScreensServicePrivate> service, std::shared_ptr<EditorHandle<ScreensBloc>> handle,
                         platform::locator::Locator* locator, core::Locale locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("screens_view");
  provider_ = Gtk::make_managed<ScreensBlocProvider>(
      std::move(service),
      [locator, &locale](const std::shared_ptr<ScreensBloc>& bloc) -> Gtk::Widget* {
        return Gtk::make_managed<ScreensPage>(bloc, locator, std::move(locale));
      },
      std::move(handle));
  pack_start(*provider_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

// ---- the guard -------------------------------------------------------------------------------------------------

Future<UnsavedChangesChoice> showUnsavedChangesDialog(Gtk::Widget& context, std::string message,
                                                      const AppsBuilderLocalizations& texts) {
  auto completer = std::make_shared<platform::async::Completer<UnsavedChangesChoice>>();
  auto* dialog = new UnsavedChangesDialog(toplevelOf(context), message, texts);
  connectHandler(dialog->signal_response(), [dialog, completer](int response) {
    if (completer->isCompleted()) return;
    UnsavedChangesChoice choice = UnsavedChangesChoice::cancel;
    if (response == Gtk::RESPONSE_ACCEPT) choice = UnsavedChangesChoice::save;
    if (response == Gtk::RESPONSE_REJECT) choice = UnsavedChangesChoice::discard;
    completer->complete(choice);
    dialog->hide();
    onIdleOnce([dialog] { delete dialog; });
  });
  return completer->future();
}

Future<bool> settleUnsavedChanges(Gtk::Widget& context, std::weak_ptr<bool> alive,
                                  std::shared_ptr<UnsavedChangesEditor> editor, std::string message,
                                  const AppsBuilderLocalizations& texts) {
  auto* widget = &context;
  auto copy = std::make_shared<AppsBuilderLocalizations>(texts);
  return settleUnsavedChangesWith(
      editor, [widget, alive] { return alive.lock() && widget->get_mapped(); },
      [widget, alive, message, copy] {
        if (!alive.lock()) return Future<UnsavedChangesChoice>::value(UnsavedChangesChoice::cancel);
        return showUnsavedChangesDialog(*widget, message, *copy);
      });
}

Future<bool> settleUnsavedScreenChanges(Gtk::Widget& context, std::weak_ptr<bool> alive, std::shared_ptr<ScreensBloc> bloc,
                                        const AppsBuilderLocalizations& texts) {
  return settleUnsavedChanges(context, std::move(alive), std::move(bloc), texts.unsavedScreenMessage, texts);
}

}  // namespace veltra::apps_builder
