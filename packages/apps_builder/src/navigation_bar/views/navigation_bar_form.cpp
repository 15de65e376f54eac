#include "navigation_bar_form.h"

#include <gtkmm.h>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/color_picker.h"

namespace veltra::apps_builder {

// ---- choice list ---------------------------------------------------------------------------------------------

ListSelection::ListSelection(const std::string& title, int selected, std::vector<ListSelectionEntry> entries,
                             std::function<void(int)> onTapped, const std::string& key)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name(key);
  auto* heading = Gtk::make_managed<Gtk::Label>(title);
  heading->set_halign(Gtk::ALIGN_START);
  heading->get_style_context()->add_class("title-small");
  pack_start(*heading, Gtk::PACK_SHRINK);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto* card = Gtk::make_managed<Gtk::Button>();
    card->set_name(key + "_" + std::to_string(i));
    card->get_style_context()->add_class("list-selection-card");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    auto* name = Gtk::make_managed<Gtk::Label>(entries[i].title);
    name->set_halign(Gtk::ALIGN_START);
    name->get_style_context()->add_class("title-small");
    auto* description = Gtk::make_managed<Gtk::Label>(entries[i].description);
    description->set_halign(Gtk::ALIGN_START);
    description->set_line_wrap(true);
    description->set_max_width_chars(40);
    description->set_xalign(0);
    description->get_style_context()->add_class("body-small");
    column->pack_start(*name, Gtk::PACK_SHRINK);
    column->pack_start(*description, Gtk::PACK_SHRINK);
    card->add(*column);
    card->signal_clicked().connect([onTapped, i] {
      if (onTapped) onTapped(static_cast<int>(i));
    });
    pack_start(*card, Gtk::PACK_SHRINK);
    cards_.push_back(card);
  }
  setSelected(selected);
}

void ListSelection::setSelected(int index) {
  selected_ = index;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    auto style = cards_[i]->get_style_context();
    if (static_cast<int>(i) == index) {
      style->add_class("suggested-action");
    } else {
      style->remove_class("suggested-action");
    }
  }
}

// ---- confirm button ------------------------------------------------------------------------------------------

SheetConfirmButton::SheetConfirmButton(Glib::RefPtr<Gtk::EntryBuffer> text, const std::string& label,
                                       std::function<void()> action, double minimum, double maximum,
                                       std::shared_ptr<SheetForm<BarSettings>> form)
    : Gtk::Button(label), text_(std::move(text)), minimum_(minimum), maximum_(maximum), form_(std::move(form)) {
  get_style_context()->add_class("suggested-action");
  signal_clicked().connect([this, action = std::move(action)] {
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

// ---- the form ------------------------------------------------------------------------------------------------

namespace {

Gtk::Label* caption(const std::string& text) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_halign(Gtk::ALIGN_START);
  return l;
}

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
           ""},
          {pt ? "Expandido" : "Expanded", pt ? "O menu aparece sempre expandido" : "The menu is always expanded", ""}},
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
  name->signal_changed().connect([this] {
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

  auto* iconRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  iconRow->pack_start(*caption(pt ? "Escolha um ícone para a sua barra de navegação"
                                  : "Pick an icon for your navigation bar"),
                      Gtk::PACK_SHRINK);
  auto* iconButton = Gtk::make_managed<Gtk::Button>(t.icon);
  iconButton->set_name("navigation_bar_icon");
  iconButton->set_halign(Gtk::ALIGN_START);
  iconName_ = caption(inputs_.currentIconName);
  iconName_->set_name("navigation_bar_icon_name");
  iconButton->signal_clicked().connect([this, weak = std::weak_ptr<bool>(alive_)] {
    if (!inputs_.pickIcon) return;
    inputs_.pickIcon([this, weak](std::optional<Tsid> icon, std::string name) {
      if (!weak.lock()) return;
      iconName_->set_text(name);
      if (inputs_.onIcon) inputs_.onIcon(icon);
    });
  });
  iconRow->pack_start(*iconButton, Gtk::PACK_SHRINK);
  iconRow->pack_start(*iconName_, Gtk::PACK_SHRINK);
  column->pack_start(*iconRow, Gtk::PACK_SHRINK);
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
