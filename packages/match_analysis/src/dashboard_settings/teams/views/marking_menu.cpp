#include "veltra/match_analysis/dashboard_settings/teams/marking_menu.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/separator.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {

struct MarkingMenuTexts {
  const char *selected, *sectors, *corridors, *information, *sectorsInfo, *corridorsInfo, *leftName, *rightName,
      *topName, *bottomName, *sectorHint, *corridorHint, *tooLong, *cancel, *confirm;
};
const MarkingMenuTexts& markingMenuTexts(bool pt) {
  static const MarkingMenuTexts en{
      "1 line selected", "Sectors", "Corridors", "Information",
      "You can assign names to sectors by filling in the fields below. These fields are optional, you can define "
      "names for only one side of the line or both, as you prefer.",
      "You can assign names to the corridor by filling in the fields below. These fields are optional, you can "
      "define names for only one side of the line or both, as you prefer.",
      "Left side name", "Right side name", "Top side name", "Bottom side name",
      "An adjacent marking has already defined the name for this sector",
      "An adjacent marking has already defined the name for this corridor",
      "The name must have a maximum of 12 characters", "Cancel", "Confirm"};
  static const MarkingMenuTexts ptTexts{
      "1 linha selecionada", "Setores", "Corredores", "Informação",
      "Pode atribuir nomes aos setores preenchendo os campos abaixo. Estes campos são opcionais, podendo definir "
      "nomes apenas de um lado da linha ou de ambos, conforme preferir.",
      "Pode atribuir nomes ao corredor preenchendo os campos abaixo. Estes campos são opcionais, podendo definir "
      "nomes apenas de um lado da linha ou de ambos, conforme preferir.",
      "Nome lado esquerdo", "Nome lado direito", "Nome lado superior", "Nome lado inferior",
      "Uma marcação adjacente já definiu o nome para este setor",
      "Uma marcação adjacente já definiu o nome para este corredor",
      "O nome deve ter no máximo 12 caracteres", "Cancelar", "Confirmar"};
  return pt ? ptTexts : en;
}

constexpr std::uint32_t kSideNamesGlyph = 0xEFE7, kDeleteMarkingGlyph = 0xE92E, kMenuInfoGlyph = 0xE88E;

void installMarkingMenuStyle() {
  static bool installed = false;
  auto screen = Gdk::Screen::get_default();
  if (installed || !screen) return;
  installed = true;
  // Pop-overs are drawn in the window's own theme, not the page's.
  const auto& c = core::mainTheme().colorScheme;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(
      "button.ma-marking-sides { background-image: none; border: none; box-shadow: none; border-radius: 8px;"
      " background-color: transparent; padding: 4px 12px; }"
      "button.ma-marking-sides.open { background-color: rgba(208, 188, 255, 0.12); }"
      "button.ma-marking-sides label { color: " + core::cssColor(c.onSurfaceVariantOrOnSurface()) + "; }"
      ".ma-marking-divider { background-color: " + core::cssColor(c.outlineVariant) + "; min-width: 1px; }"
      ".ma-side-name-error { color: " + core::cssColor(c.error) + "; font-size: smaller; }");
  Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

Gtk::Label* plainLabel(const std::string& text, const char* cssClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  if (cssClass) label->get_style_context()->add_class(cssClass);
  return label;
}

}  // namespace

MarkingMenuBar::MarkingMenuBar(persistence::MarkingType type, bool pt, std::function<void()> onSideNames,
                               std::function<void()> onDelete)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  installMarkingMenuStyle();
  const auto& t = markingMenuTexts(pt);
  set_size_request(static_cast<int>(kMarkingMenuWidth), static_cast<int>(kMarkingMenuHeight) - 8);
  auto* count = plainLabel(t.selected, "body-medium");
  count->set_margin_start(12);
  pack_start(*count, true, true);
  sideNames_ = Gtk::make_managed<Gtk::Button>();
  sideNames_->set_name(kSideNamesKey);
  sideNames_->get_style_context()->add_class("ma-marking-sides");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const auto colour = core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface();
  row->pack_start(*Gtk::make_managed<core::IconLabel>(kSideNamesGlyph, 20, colour), false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(type == persistence::MarkingType::vertical ? t.sectors : t.corridors),
                  false, false);
  sideNames_->add(*row);
  sideNames_->set_margin_start(8);
  sideNames_->signal_clicked().connect(std::move(onSideNames));
  pack_start(*sideNames_, false, false);
  auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
  divider->get_style_context()->add_class("ma-marking-divider");
  divider->set_margin_start(4);
  divider->set_margin_end(4);
  pack_start(*divider, false, false);
  auto* remove = Gtk::make_managed<Gtk::Button>();
  remove->set_name(kDeleteKey);
  remove->set_relief(Gtk::RELIEF_NONE);
  remove->add(*Gtk::make_managed<core::IconLabel>(kDeleteMarkingGlyph, 20, colour));
  remove->signal_clicked().connect(std::move(onDelete));
  pack_start(*remove, false, false);
  show_all();
}

void MarkingMenuBar::setFormOpen(bool open) {
  if (open) {
    sideNames_->get_style_context()->add_class("open");
  } else {
    sideNames_->get_style_context()->remove_class("open");
  }
}

MarkingSideNamesFormView::MarkingSideNamesFormView(AdjacentMarkings adjacent, bool pt,
                                                   std::function<void(persistence::MarkingSidesNames)> onSave,
                                                   std::function<void()> onCancel)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 24), form_{std::move(adjacent)}, pt_(pt) {
  installMarkingMenuStyle();
  const auto& t = markingMenuTexts(pt);
  const bool vertical = form_.adjacent.marking.dto().type == persistence::MarkingType::vertical;
  set_size_request(static_cast<int>(kMarkingMenuWidth), -1);
  set_margin_top(16);
  set_margin_bottom(16);
  set_margin_start(16);
  set_margin_end(16);

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  head->pack_start(*plainLabel(vertical ? t.sectors : t.corridors, "title-medium"), false, false);
  VerticalDissmissableMessageBox::Options info;
  info.icon = core::IconData{kMenuInfoGlyph, core::kOutlinedSymbolsFont, std::nullopt};
  info.title = t.information;
  info.description = vertical ? t.sectorsInfo : t.corridorsInfo;
  // Dismissed for this opening only: a new form shows it again.
  auto shown = std::make_shared<Gtk::Widget*>(nullptr);
  info.onDismiss = [shown] {
    if (*shown) (*shown)->hide();
  };
  auto* box = Gtk::make_managed<VerticalDissmissableMessageBox>(info);
  *shown = box;
  head->pack_start(*box, false, false);
  pack_start(*head, false, false);

  auto* fields = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  auto addSide = [&](bool sideA) {
    Gtk::Entry& entry = sideA ? sideA_ : sideB_;
    Gtk::Label& error = sideA ? errorA_ : errorB_;
    const char* label = sideA ? (vertical ? t.leftName : t.topName) : (vertical ? t.rightName : t.bottomName);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    column->pack_start(*plainLabel(label, "body-small"), false, false);
    entry.set_name(sideA ? kSideAKey : kSideBKey);
    entry.set_max_length(static_cast<int>(kMaxMarkingSideNameLength));
    connectHandler(entry.signal_changed(), [this] { refresh(); });
    column->pack_start(entry, false, false);
    error.set_name(errorKey(sideA));
    error.set_xalign(0);
    error.get_style_context()->add_class("ma-side-name-error");
    column->pack_start(error, false, false);
    // Where the neighbour already names the zone the side is not editable, and says why (shown by fill()).
    auto* hint = plainLabel(vertical ? t.sectorHint : t.corridorHint, "body-small");
    hint->set_name(hintKey(sideA));
    hint->set_line_wrap(true);
    hint->set_lines(2);
    hint->set_max_width_chars(50);
    hint->set_no_show_all(true);
    column->pack_start(*hint, false, false);
    (sideA ? hintA_ : hintB_) = hint;
    fields->pack_start(*column, false, false);
  };
  addSide(true);
  addSide(false);
  pack_start(*fields, false, false);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  auto* cancel = Gtk::make_managed<Gtk::Button>(t.cancel);
  cancel->set_name(kCancelKey);
  cancel->get_style_context()->add_class("text-button");
  cancel->signal_clicked().connect(std::move(onCancel));
  confirm_ = Gtk::make_managed<Gtk::Button>(t.confirm);
  confirm_->set_name(kConfirmKey);
  confirm_->get_style_context()->add_class("primary-button");
  connectHandler(confirm_->signal_clicked(), [this, onSave = std::move(onSave)] {
    const std::string a = sideA_.get_text(), b = sideB_.get_text();
    if (form_.isFormValid(a, b)) onSave(form_.namesToSave(a, b));
  });
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*confirm_, false, false);
  pack_start(*buttons, false, false);
  show_all();
  fill();
}

void MarkingSideNamesFormView::fill() {
  for (bool sideA : {true, false}) {
    const bool editable = sideA ? form_.isSideAEditable() : form_.isSideBEditable();
    Gtk::Entry& entry = sideA ? sideA_ : sideB_;
    entry.set_text(sideA ? form_.initialSideA() : form_.initialSideB());
    entry.set_sensitive(editable);
    if (auto* hint = sideA ? hintA_ : hintB_) hint->set_visible(!editable);
  }
  refresh();
}

void MarkingSideNamesFormView::refill(AdjacentMarkings adjacent) {
  if (adjacent == form_.adjacent) return;
  form_ = MarkingSideNamesForm{std::move(adjacent)};
  fill();
}

void MarkingSideNamesFormView::refresh() {
  const auto& t = markingMenuTexts(pt_);
  const std::string a = sideA_.get_text(), b = sideB_.get_text();
  // The checks show once the form differs from what is stored.
  const bool dirty = form_.isDirty(a, b);
  errorA_.set_text(dirty && isMarkingSideNameTooLong(a) ? t.tooLong : "");
  errorB_.set_text(dirty && isMarkingSideNameTooLong(b) ? t.tooLong : "");
  confirm_->set_sensitive(form_.isFormValid(a, b));
}

}  // namespace veltra::match_analysis
