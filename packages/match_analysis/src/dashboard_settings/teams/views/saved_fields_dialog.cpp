#include "veltra/match_analysis/dashboard_settings/teams/saved_fields_dialog.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/pitch/field_layout.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::match_analysis {

namespace {

namespace p = persistence;

struct SavedFieldsTexts {
  const char *title, *predefined, *custom, *noPredefined, *noPredefinedText, *noCustom, *noCustomText, *cancel,
      *confirm;
};
const SavedFieldsTexts& savedFieldsTexts(bool pt) {
  static const SavedFieldsTexts en{"Choose field type", "Predefined ( ", "Custom ( ", "No predefined fields",
                                   "There are no predefined fields available.", "No custom fields yet",
                                   "The fields you save will show up here.", "Cancel", "Confirm"};
  static const SavedFieldsTexts ptTexts{"Escolha o tipo de campo", "Pré definidos ( ", "Personalizados ( ",
                                        "Não há campos pré definidos", "Não existem campos pré definidos disponíveis.",
                                        "Ainda não há campos personalizados", "Os campos que guardar aparecem aqui.",
                                        "Cancelar", "Confirmar"};
  return pt ? ptTexts : en;
}

constexpr std::uint32_t kCustomFieldsGlyph = 0xE746, kNoPredefinedGlyph = 0xE9B0, kCheckGlyph = 0xE5CA;

void installSavedFieldsStyle() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  const auto& c = core::mainTheme().colorScheme;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      "button.ma-underline-tab { background-image: none; border: none; box-shadow: none; border-radius: 4px;"
      " border-bottom: 2px solid transparent; padding: 8px 12px; background-color: transparent; }"
      "button.ma-underline-tab.selected { border-bottom-color: " + core::cssColor(c.primary) + "; }"
      "button.ma-underline-tab label { color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) + "; }"
      ".ma-underline-tabs { border-bottom: 1px solid " + core::cssColor(c.outlineVariant) + "; }"
      "button.ma-field-card { background-image: none; box-shadow: none; border-radius: 12px; padding: 8px;"
      " border: 2px solid transparent; background-color: " + core::cssColor(c.surfaceContainerHighest) + "; }"
      "button.ma-field-card.selected { border-color: " + core::cssColor(c.primary) + "; background-color: " +
      core::cssColor(core::Color((c.primary.value & 0x00FFFFFFu) | 0x1F000000u)) + "; }"
      ".ma-field-card-check { background-color: " + core::cssColor(c.primary) + "; border-radius: 16px;"
      " min-width: 32px; min-height: 32px; }"
      ".ma-field-size { color: " + core::cssColor(c.outline) + "; }");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

Gtk::Label* savedFieldsLabel(const std::string& text, const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

void setSelectedClass(Gtk::Widget& widget, bool selected) {
  if (selected) {
    widget.get_style_context()->add_class("selected");
  } else {
    widget.get_style_context()->remove_class("selected");
  }
}

}  // namespace

void paintFieldPreview(const Cairo::RefPtr<Cairo::Context>& cr, const FieldConfigurationItem& field, double w, double h) {
  const double r = 8;
  platform::ui::roundedRectPath(cr->cobj(), 0, 0, w, h, r);
  cr->set_source_rgb(0x47 / 255.0, 0x67 / 255.0, 0);
  cr->fill();
  pitch::FieldLayoutConfiguration configuration;
  configuration.dimensions = {field.depth(), field.width()};
  const auto layout = pitch::calculateDimensions(configuration, false, w - 24, h - 24);
  if (layout.fieldWidth <= 0 || layout.fieldHeight <= 0) return;
  const double x = 12 + layout.originX + layout.goalDepth, y = 12 + layout.originY;
  const double fw = layout.fieldWidth, fh = layout.fieldHeight;
  // A soft shadow below and right of the pitch.
  for (int i = 3; i >= 1; --i) {
    cr->rectangle(x + 4 - i, y + 4 - i, fw + 2 * i, fh + 2 * i);
    cr->set_source_rgba(0, 0, 0, 0.25 / 3);
    cr->fill();
  }
  cr->save();
  cr->translate(x, y);
  pitch::paintField(cr->cobj(), configuration, fw, fh);
  // The lines, dashed in proportion to the preview's size, with round ends as on the teams tab's pitch.
  const DashedLineConfiguration dash;
  const double scale = fw / 800;
  cr->set_source_rgb(1, 1, 1);
  cr->set_line_width(dash.strokeWidth * scale);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_dash(std::vector<double>{dash.dashLength * scale, dash.gapLength * scale}, 0);
  for (const auto& m : field.markings()) {
    const bool vertical = m.type == p::MarkingType::vertical;
    std::vector<p::DoubleInterval> drawn = m.filledIntervals.intervals;
    if (drawn.empty()) drawn.push_back({0, 1});
    for (const auto& part : drawn) {
      if (vertical) {
        cr->move_to(m.position * fw, part.start * fh);
        cr->line_to(m.position * fw, part.end * fh);
      } else {
        cr->move_to(part.start * fw, m.position * fh);
        cr->line_to(part.end * fw, m.position * fh);
      }
    }
    cr->stroke();
  }
  cr->restore();
}

SavedFieldConfigurationsDialog::SavedFieldConfigurationsDialog(Gtk::Window& parent,
                                                               std::shared_ptr<TeamsManagementBloc> teams,
                                                               std::shared_ptr<MatchAnalysisServicePrivate> service,
                                                               bool pt)
    : core::DialogWithScaffoldMessager(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16), true),
      teams_(std::move(teams)), bloc_(std::make_shared<SavedFieldConfigurationsBloc>(std::move(service))), pt_(pt) {
  installSavedFieldsStyle();
  const auto& t = savedFieldsTexts(pt_);
  set_transient_for(parent);
  set_modal(true);
  set_title(t.title);
  set_default_size(782, 636);
  column_ = dynamic_cast<Gtk::Box*>(messageHost().get_child());
  column_->set_margin_top(24);
  column_->set_margin_bottom(24);
  column_->set_margin_start(24);
  column_->set_margin_end(24);
  column_->pack_start(*savedFieldsLabel(t.title, "headline-small"), false, false);
  column_->pack_start(body_, true, true);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::make_managed<Gtk::Button>(t.cancel);
  cancel->set_name(kCancelKey);
  cancel->get_style_context()->add_class("text-button");
  connectHandler(cancel->signal_clicked(), [this] { hide(); });
  // A tap outside closes it as Cancel does, applying nothing.
  connectHandler(signal_response(), [this](int response) {
    if (response == Gtk::RESPONSE_DELETE_EVENT) hide();
  });
  confirm_ = Gtk::make_managed<Gtk::Button>(t.confirm);
  confirm_->set_name(kConfirmKey);
  confirm_->get_style_context()->add_class("primary-button");
  confirm_->set_sensitive(false);
  connectHandler(confirm_->signal_clicked(), [this] {
    if (!selected_) return;
    ConfirmSelectFieldConfiguration confirm;
    confirm.fieldConfiguration = *selected_;
    bloc_->send(std::move(confirm));
  });
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*confirm_, false, false);
  column_->pack_start(*buttons, false, false);
  column_->show_all();
  std::weak_ptr<bool> alive = alive_;
  subscription_ = bloc_->stream().listen([this, alive](SavedFieldConfigurationsState state) {
    if (!alive.expired()) follow(state);
  });
  bloc_->send(LoadSavedFieldConfigurations{});
}

SavedFieldConfigurationsDialog::~SavedFieldConfigurationsDialog() {
  alive_.reset();
  subscription_.cancel().ignore();
  bloc_->close().ignore();
}

void SavedFieldConfigurationsDialog::follow(const SavedFieldConfigurationsState& state) {
  switch (state.stage) {
    case SavedFieldsStage::selected:
      if (state.selected) {
        if (state.selected->isPredefined()) {
          SetFieldConfigurationFromPredefined set;
          set.field = *state.selected->predefined;
          teams_->send(std::move(set));
        } else {
          SetFieldConfigurationFromCustom set;
          set.configuration = *state.selected->custom;
          teams_->send(std::move(set));
        }
      }
      hide();
      return;
    case SavedFieldsStage::unableToLoad:
      if (state.message) core::FloatingSnackBar::showOn(messageHost(), *state.message, core::SnackBarType::error);
      break;
    default: break;
  }
  showBody();
}

void SavedFieldConfigurationsDialog::showBody() {
  const auto& t = savedFieldsTexts(pt_);
  const auto& state = bloc_->state();
  for (auto* child : body_.get_children()) discardChild(*child);
  confirm_->set_sensitive(selected_.has_value());
  if (state.stage == SavedFieldsStage::loading) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    body_.pack_start(*spinner, true, true);
    body_.show_all();
    return;
  }
  if (!state.hasModel()) return;
  const auto predefined = state.predefinedFieldConfigurations();
  const auto custom = state.customFieldConfigurations();
  std::weak_ptr<bool> alive = alive_;

  auto* tabs = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  tabs->get_style_context()->add_class("ma-underline-tabs");
  const auto iconColour = core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface();
  auto addTab = [&](bool isPredefined, std::size_t count) {
    auto* tab = Gtk::make_managed<Gtk::Button>();
    tab->set_name(isPredefined ? kPredefinedTabKey : kCustomTabKey);
    tab->get_style_context()->add_class("ma-underline-tab");
    setSelectedClass(*tab, isPredefined == predefinedShown_);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (isPredefined) {
      row->pack_start(*core::ColoredSvg::fromAsset("assets/packages/match_analysis/assets/icons/predefined_field_icon.svg",
                                                   iconColour, 24, 24),
                      false, false);
    } else {
      row->pack_start(*Gtk::make_managed<core::IconLabel>(kCustomFieldsGlyph, 24, iconColour), false, false);
    }
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(isPredefined ? t.predefined : t.custom) +
                                                std::to_string(count) + " )");
    label->get_style_context()->add_class("title-medium");
    row->pack_start(*label, false, false);
    tab->add(*row);
    connectHandler(tab->signal_clicked(), [this, alive, isPredefined] {
      if (alive.expired()) return;
      predefinedShown_ = isPredefined;
      // Not from inside the tab's own click: the tab is rebuilt.
      onIdleOnce([this, alive] {
        if (!alive.expired()) showBody();
      });
    });
    tabs->pack_start(*tab, false, false);
  };
  addTab(true, predefined.size());
  addTab(false, custom.size());
  body_.pack_start(*tabs, false, false);

  const auto& shown = predefinedShown_ ? predefined : custom;
  if (shown.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->pack_start(*Gtk::make_managed<core::IconLabel>(predefinedShown_ ? kNoPredefinedGlyph : kCustomFieldsGlyph, 48,
                                                          iconColour),
                      false, false);
    auto* title = savedFieldsLabel(predefinedShown_ ? t.noPredefined : t.noCustom, "title-medium");
    title->set_xalign(0.5);
    auto* text = savedFieldsLabel(predefinedShown_ ? t.noPredefinedText : t.noCustomText, "body-medium");
    text->set_xalign(0.5);
    empty->pack_start(*title, false, false);
    empty->pack_start(*text, false, false);
    body_.pack_start(*empty, true, true);
    body_.show_all();
    return;
  }
  auto* grid = Gtk::make_managed<Gtk::FlowBox>();
  grid->set_max_children_per_line(3);
  grid->set_min_children_per_line(3);
  grid->set_homogeneous(true);
  grid->set_selection_mode(Gtk::SELECTION_NONE);
  grid->set_column_spacing(16);
  grid->set_row_spacing(16);
  for (const auto& field : shown) {
    const bool isSelected = selected_ && *selected_ == field;
    auto* card = Gtk::make_managed<Gtk::Button>();
    card->set_name(cardKey(field.name()));
    card->get_style_context()->add_class("ma-field-card");
    setSelectedClass(*card, isSelected);
    auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    auto* preview = Gtk::make_managed<Gtk::DrawingArea>();
    preview->set_size_request(200, 150);
    connectHandler(preview->signal_draw(), [preview, field](const Cairo::RefPtr<Cairo::Context>& cr) {
      paintFieldPreview(cr, field, preview->get_allocated_width(), preview->get_allocated_height());
      return true;
    });
    inside->pack_start(*preview, false, false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->pack_start(*savedFieldsLabel(field.name(), "title-small"), false, false);
    // The letters D and W (P and L) in the outline-variant colour, the rest in the outline colour.
    const std::string size = fieldSizeText(field.depth(), field.width(), pt_);
    const std::string bullet = "\u2022 ";
    const std::size_t second = size.find(bullet) + bullet.size();
    auto tinted = [](const std::string& letter) {
      return "<span foreground=\"" + core::cssHex(core::mainTheme().colorScheme.outlineVariant.value) + "\">" + letter +
             "</span>";
    };
    auto* sizeLabel = savedFieldsLabel("", "ma-field-size");
    sizeLabel->set_markup(tinted(size.substr(0, 1)) + Glib::Markup::escape_text(size.substr(1, second - 1)) +
                          tinted(size.substr(second, 1)) + Glib::Markup::escape_text(size.substr(second + 1)));
    texts->pack_start(*sizeLabel, false, false);
    row->pack_start(*texts, true, true);
    if (isSelected) {
      auto* check = Gtk::make_managed<core::IconLabel>(kCheckGlyph, 20, core::Color(0xFFFFFFFF));
      check->get_style_context()->add_class("ma-field-card-check");
      check->set_valign(Gtk::ALIGN_CENTER);
      row->pack_start(*check, false, false);
    }
    inside->pack_start(*row, false, false);
    card->add(*inside);
    connectHandler(card->signal_clicked(), [this, alive, field] {
      if (alive.expired()) return;
      selected_ = field;
      onIdleOnce([this, alive] {
        if (!alive.expired()) showBody();
      });
    });
    grid->add(*card);
  }
  grid->set_valign(Gtk::ALIGN_START);
  body_.pack_start(*grid, false, false);
  body_.show_all();
}

void showSavedFieldConfigurationsDialog(Gtk::Widget& context, std::shared_ptr<TeamsManagementBloc> teams,
                                        std::shared_ptr<MatchAnalysisServicePrivate> service, bool pt) {
  auto* top = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  if (!top) return;
  auto dialog = std::make_shared<SavedFieldConfigurationsDialog>(*top, std::move(teams), std::move(service), pt);
  // The dialog lives until it is hidden, then goes once its own hide is over.
  auto held = std::make_shared<std::shared_ptr<SavedFieldConfigurationsDialog>>(dialog);
  connectHandler(dialog->signal_hide(), [held] {
    onIdleOnce([held] { held->reset(); });
  });
  dialog->present();
}

}  // namespace veltra::match_analysis
