#include "navigation_bar_form.h"

#include <gtkmm.h>

#include "navigation_entry_form.h"
#include "veltra/apps_builder/navigation_bar/navigation_bar_drawing.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/platform/ui/svg.h"

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::apps_builder {

using platform::ui::connectHandler;

// ---- choice list ---------------------------------------------------------------------------------------------

namespace {

std::string hexColor(core::Color c) {
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", c.red(), c.green(), c.blue());
  return out;
}

// A picture in its own colours, fitted into its size.
class SvgPictureArea : public Gtk::DrawingArea {
 public:
  SvgPictureArea(platform::ui::SvgPicture picture, int width, int height) : picture_(std::move(picture)) {
    set_size_request(width, height);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    picture_.draw(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height());
    return true;
  }

 private:
  platform::ui::SvgPicture picture_;
};

}  // namespace

ListSelection::ListSelection(const std::string& title, int selected, std::vector<ListSelectionEntry> entries,
                             std::function<void(int)> onTapped, const std::string& key)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 5), entries_(std::move(entries)) {
  set_name(key);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_halign(Gtk::ALIGN_START);
  heading->get_style_context()->add_class("title-small");
  pack_start(*heading, Gtk::PACK_SHRINK);
  const auto& scheme = core::mainTheme().colorScheme;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(".list-selection-frame { border: 1px solid " + core::cssColor(scheme.outlineVariant) +
                      "; border-radius: 12px; }\n"
                      ".list-selection-frame.chosen { border: 2px solid " + core::cssColor(scheme.primary) +
                      "; background-color: " + core::cssColor(scheme.primary.withAlpha(13)) + "; }\n"
                      ".list-selection-frame.disabled { background-color: " +
                      core::cssColor(scheme.surfaceContainerHighest) + "; }\n"
                      ".list-selection-card { background: none; border: none; box-shadow: none; padding: 8px; }");
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& entry = entries_[i];
    auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    frame->get_style_context()->add_class("list-selection-frame");
    frame->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (entry.disabled) frame->get_style_context()->add_class("disabled");
    auto* card = Gtk::make_managed<Gtk::Button>();
    card->set_name(key + "_" + std::to_string(i));
    card->get_style_context()->add_class("list-selection-card");
    card->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    card->set_relief(Gtk::RELIEF_NONE);
    card->set_sensitive(!entry.disabled);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>(entry.title);
    name->set_halign(Gtk::ALIGN_START);
    name->get_style_context()->add_class("title-small");
    auto* description = Gtk::make_managed<Gtk::Label>();
    description->set_markup("<span foreground='" + hexColor(scheme.outline) + "'>" +
                            Glib::Markup::escape_text(entry.description) + "</span>");
    description->set_halign(Gtk::ALIGN_START);
    description->set_line_wrap(true);
    description->set_max_width_chars(36);
    description->set_xalign(0);
    description->get_style_context()->add_class("body-small");
    column->pack_start(*name, Gtk::PACK_SHRINK);
    column->pack_start(*description, Gtk::PACK_SHRINK);
    row->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);
    if (!entry.picture.empty()) {
      try {
        auto* picture = Gtk::make_managed<SvgPictureArea>(
            platform::ui::SvgPicture::fromFile(core::assetFile(entry.picture)), 75, 45);
        picture->set_name(key + "_" + std::to_string(i) + "_picture");
        picture->set_valign(Gtk::ALIGN_CENTER);
        row->pack_end(*picture, Gtk::PACK_SHRINK);
      } catch (const std::exception&) {
        // Without its picture the card still reads.
      }
    } else if (entry.symbol) {
      auto* symbol = Gtk::make_managed<core::IconLabel>(core::outlinedIcon(*entry.symbol), 24);
      symbol->set_valign(Gtk::ALIGN_CENTER);
      row->pack_end(*symbol, Gtk::PACK_SHRINK);
    }
    card->add(*row);
    connectHandler(card->signal_clicked(), [this, onTapped, i] {
      if (entries_[i].disabled) return;
      if (onTapped) onTapped(static_cast<int>(i));
    });
    if (!entry.disabled) {
      // The whole card takes the tap, and the pointing hand says so.
      connectHandler(card->signal_realize(), [card] {
        if (GdkWindow* w = gtk_button_get_event_window(card->gobj()))
          gdk_window_set_cursor(w, Gdk::Cursor::create(card->get_display(), "pointer")->gobj());
      });
    }
    frame->pack_start(*card, Gtk::PACK_SHRINK);
    auto* details = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    details->set_margin_start(12);
    details->set_margin_end(12);
    details->set_no_show_all(true);
    frame->pack_start(*details, Gtk::PACK_SHRINK);
    pack_start(*frame, Gtk::PACK_SHRINK);
    frames_.push_back(frame);
    cards_.push_back(card);
    detailAreas_.push_back(details);
  }
  setSelected(selected);
}

ListSelection::~ListSelection() { releaseDetails(); }

void ListSelection::releaseDetails() {
  // The details belong to the owner: out of the cards before they go.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].details && entries_[i].details->get_parent() == detailAreas_[i]) {
      detailAreas_[i]->remove(*entries_[i].details);
    }
    entries_[i].details = nullptr;
    entries_[i].showDetailsWhenSelected = false;
  }
}

void ListSelection::setSelected(int index) {
  selected_ = index;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    bool chosen = static_cast<int>(i) == index;
    auto style = cards_[i]->get_style_context();
    auto frame = frames_[i]->get_style_context();
    if (chosen) {
      style->add_class("chosen");
      frame->add_class("chosen");
    } else {
      style->remove_class("chosen");
      frame->remove_class("chosen");
    }
    auto* area = detailAreas_[i];
    auto* details = entries_[i].details;
    bool open = chosen && entries_[i].showDetailsWhenSelected && details;
    for (auto* child : area->get_children()) {
      if (child != details) area->remove(*child);
    }
    if (open && details->get_parent() != area) {
      auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      line->show();
      area->pack_start(*line, Gtk::PACK_SHRINK);
      area->pack_start(*details, Gtk::PACK_SHRINK);
      details->set_margin_bottom(12);
      details->show();
    } else if (!open && details && details->get_parent() == area) {
      area->remove(*details);
      for (auto* child : area->get_children()) area->remove(*child);
    }
    // Only the area itself: what its details show is theirs to say.
    area->set_visible(open);
  }
}

// ---- confirm button ------------------------------------------------------------------------------------------

SheetConfirmButton::SheetConfirmButton(Glib::RefPtr<Gtk::EntryBuffer> text, const std::string& label,
                                       std::function<void()> action, double minimum, double maximum,
                                       std::shared_ptr<SheetFormBase> form)
    : Gtk::Button(label), text_(std::move(text)), minimum_(minimum), maximum_(maximum), form_(std::move(form)) {
  get_style_context()->add_class("primary-button");
  connectHandler(signal_clicked(), [this, action = std::move(action)] {
    if (active_ && action) action();
  });
  text_->property_text().signal_changed().connect(sigc::mem_fun(*this, &SheetConfirmButton::updateActive));
  if (form_) {
    form_->listen([this, weak = std::weak_ptr<bool>(alive_)] {
      if (weak.lock()) updateActive();
    });
  }
  active_ = !active_;  // so the first update sets the sensitivity
  updateActive();
}

void SheetConfirmButton::updateActive() {
  const auto length = static_cast<double>(utf16Length(text_->get_text()));
  bool active = length >= minimum_ && length <= maximum_ && (!form_ || form_->changed());
  if (active == active_) return;
  active_ = active;
  set_sensitive(active);
}

// ---- the bar's colours ---------------------------------------------------------------------------------------

NavigationBarThemeWrapper::NavigationBarThemeWrapper(const NavigationBarConfigurations& confs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), css_(Gtk::CssProvider::create()) {
  static int next = 0;
  scope_ = "navigation-bar-theme-" + std::to_string(++next);
  set_name("navigation_bar_theme_wrapper");
  get_style_context()->add_class(scope_);
  // Rules for the whole subtree: on the screen, scoped by the wrapper's own class.
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css_,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  setConfigurations(confs);
}

NavigationBarThemeWrapper::~NavigationBarThemeWrapper() {
  Gtk::StyleContext::remove_provider_for_screen(Gdk::Screen::get_default(), css_);
}

void NavigationBarThemeWrapper::setConfigurations(const NavigationBarConfigurations& confs) {
  auto scheme = navigationBarScheme(core::mainTheme().colorScheme, confs);
  std::string s = "." + scope_;
  css_->load_from_data(s + " { background-color: " + core::cssColor(scheme.surface) + "; }\n" + s + " label { color: " +
                       core::cssColor(scheme.onSurface) + "; }\n" + s + " entry { color: " +
                       core::cssColor(scheme.onSurface) + "; }\n");
}

// ---- the form ------------------------------------------------------------------------------------------------

namespace {

Gtk::Label* caption(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_halign(Gtk::ALIGN_START);
  return l;
}

constexpr const char* kCollapsedMenuPicture = "assets/packages/apps_builder/assets/collapsed_menu.svg";
constexpr const char* kExpandedMenuPicture = "assets/packages/apps_builder/assets/expanded_menu.svg";

core::Color shown(const std::optional<Color>& c, std::uint32_t fallback) {
  return core::Color(c ? c->toArgb() : fallback);
}

}  // namespace

NavigationBarForm::NavigationBarForm(NavigationBarFormInputs inputs, const AppsBuilderLocalizations& t)
    : inputs_(std::move(inputs)), stored_(inputs_.initial.has_value()) {
  set_name("navigation_bar_form");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_overlay_scrolling(true);
  const bool pt = t.localeName == "pt";
  configurations_ = inputs_.initial.value_or(NavigationBarConfigurations{});
  if (!stored_) {
    configurations_.type = NavigationBarType::verticalLeft;
    configurations_.behavior = NavigationDisplayBehavior::collapsed;
  }
  inputs_.name->set_text(configurations_.navigationBarText.value_or(""));

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  column->set_border_width(4);
  column->set_margin_end(14);  // clear of the overlay scroll bar
  types_ = Gtk::make_managed<ListSelection>(
      std::string(pt ? "Tipo de Menu" : "Menu type") + "*", typeIndex_,
      std::vector<ListSelectionEntry>{
          {pt ? "Vertical esquerda" : "Vertical left",
           pt ? "O menu fica situado do lado esquerdo sendo que as entradas dispostas verticalmente"
              : "The menu sits on the left side, with its entries laid out vertically",
           ""},
          {pt ? "Vertical direita" : "Vertical right",
           pt ? "O menu fica situado do lado direito sendo que as entradas dispostas verticalmente"
              : "The menu sits on the right side, with its entries laid out vertically",
           ""}},
      [this](int i) {
        typeIndex_ = i;
        auto next = configurations_;
        next.type = i == 0 ? NavigationBarType::verticalLeft : NavigationBarType::verticalRight;
        report(next);
      },
      "navigation_bar_type");
  behaviors_ = Gtk::make_managed<ListSelection>(
      std::string(pt ? "Comportamento" : "Behavior") + "*", behaviorIndex_,
      std::vector<ListSelectionEntry>{
          {pt ? "Recolhido" : "Collapsed",
           pt ? "O menu aparece recolhido e é necessário clicar no ícone para o abrir"
              : "The menu starts collapsed and opens when you click its icon",
           kCollapsedMenuPicture},
          {pt ? "Expandido" : "Expanded", pt ? "O menu aparece sempre expandido" : "The menu is always expanded",
           kExpandedMenuPicture}},
      [this](int i) {
        behaviorIndex_ = i;
        auto next = configurations_;
        next.behavior = i == 0 ? NavigationDisplayBehavior::collapsed : NavigationDisplayBehavior::expanded;
        report(next);
      },
      "navigation_bar_behavior");
  column->pack_start(*types_, Gtk::PACK_SHRINK);
  column->pack_start(*behaviors_, Gtk::PACK_SHRINK);

  auto* nameLabel = Gtk::make_managed<Gtk::Label>();
  nameLabel->set_halign(Gtk::ALIGN_START);
  nameLabel->set_markup(Glib::Markup::escape_text(pt ? "Nome no menu" : "Name in the menu") + " (<i>" +
                        Glib::Markup::escape_text(pt ? "Opcional" : "Optional") + "</i>)");
  auto* name = Gtk::make_managed<Gtk::Entry>(inputs_.name);
  name->set_name("navigation_bar_name");
  name->set_placeholder_text(pt ? "Nome" : "Name");
  connectHandler(name->signal_changed(), [this] {
    if (building_) return;  // the buffer handed to the field is no edit
    auto next = configurations_;
    next.navigationBarText = std::string(inputs_.name->get_text());
    report(next);
  });
  column->pack_start(*nameLabel, Gtk::PACK_SHRINK);
  column->pack_start(*name, Gtk::PACK_SHRINK);

  auto coreTexts = core::lookupCoreLocalizations(core::Locale(pt ? "pt" : "en"));
  struct ColourField {
    const char* en;
    const char* pt;
    std::optional<Color> NavigationBarConfigurations::*field;
    std::uint32_t fallback;
    const char* key;
  };
  const ColourField colours[] = {
      {"Background color", "Cor de fundo", &NavigationBarConfigurations::backgroundColor, kBarBackgroundDefault,
       "navigation_bar_background_color"},
      {"Text color", "Cor do texto", &NavigationBarConfigurations::textColor, kBarTextDefault,
       "navigation_bar_text_color"},
      {"Focused background color", "Cor de fundo com foco", &NavigationBarConfigurations::hoverBackgroundColor,
       kBarHoverBackgroundDefault, "navigation_bar_hover_background_color"},
      {"Focused text color", "Cor do texto com foco", &NavigationBarConfigurations::hoverTextColor,
       kBarHoverTextDefault, "navigation_bar_hover_text_color"},
  };
  for (const auto& c : colours) {
    auto field = c.field;
    // Shown while absent, written only when the user picks a colour.
    auto* picker = Gtk::make_managed<core::CustomColorPicker>(
        std::string(pt ? c.pt : c.en) + "*", shown(configurations_.*field, c.fallback),
        [this, field](core::Color picked) {
          auto next = configurations_;
          next.*field = Color::fromArgb(picked.value);
          report(next);
        },
        coreTexts);
    picker->set_name(c.key);
    column->pack_start(*picker, Gtk::PACK_SHRINK);
  }

  column->pack_start(*Gtk::make_managed<IconSelection>(
                         std::string(pt ? "Escolha um ícone para a sua barra de navegação"
                                        : "Pick an icon for your navigation bar"),
                         inputs_.onIcon, inputs_.currentIcon, inputs_.bloc, inputs_.addIcons, t),
                     Gtk::PACK_SHRINK);
  column->pack_start(*caption(std::string("* ") + (pt ? "Campos obrigatórios" : "Required fields")), Gtk::PACK_SHRINK);
  add(*column);
  highlight();
  show_all();
  building_ = false;
}

void NavigationBarForm::report(NavigationBarConfigurations next) {
  configurations_ = std::move(next);
  highlight();
  if (inputs_.onConfigurations) inputs_.onConfigurations(configurations_);
}

void NavigationBarForm::highlight() {
  // A stored bar shows the cards of its values (none for a horizontal type); a new one the cards tapped.
  if (stored_) {
    typeIndex_ = configurations_.type == NavigationBarType::verticalLeft    ? 0
                 : configurations_.type == NavigationBarType::verticalRight ? 1
                                                                            : -1;
    behaviorIndex_ = configurations_.behavior == NavigationDisplayBehavior::collapsed ? 0 : 1;
  }
  if (types_) types_->setSelected(typeIndex_);
  if (behaviors_) behaviors_->setSelected(behaviorIndex_);
}

}  // namespace veltra::apps_builder
