#include "veltra/document_manager/free_document/widgets/toolbar/corner_radius_widget.h"

#include <gtkmm/grid.h>
#include <gtkmm/separator.h>

#include <cmath>

#include "veltra/document_manager/free_document/bloc/template_format_config_events.h"
#include "veltra/document_manager/free_document/widgets/toolbar/limit_range_formatter.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

namespace {

using platform::ui::connectHandler;

const char* crText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

Radius& crCorner(BorderRadius& r, Corner c) {
  switch (c) {
    case Corner::topLeft: return r.topLeft;
    case Corner::topRight: return r.topRight;
    case Corner::bottomLeft: return r.bottomLeft;
    case Corner::bottomRight: return r.bottomRight;
  }
  return r.topLeft;
}

constexpr std::array<Corner, 4> kCrCorners{Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight};

// One corner glyph serves all four, turned clockwise by quarter turns; the left corners carry it before the number.
struct CrCornerGlyph {
  int quarterTurns;
  bool before;
};
constexpr std::array<CrCornerGlyph, 4> kCrCornerGlyphs{{{3, true}, {0, false}, {2, true}, {1, false}}};

// A field with its glyph on the side the corner is on.
Gtk::Box* crFieldWithGlyph(Gtk::Entry& field, core::IconLabel& glyph, bool before) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
  if (before) box->pack_start(glyph, Gtk::PACK_SHRINK);
  box->pack_start(field, Gtk::PACK_SHRINK);
  if (!before) box->pack_start(glyph, Gtk::PACK_SHRINK);
  return box;
}

}  // namespace

bool allCornersAreEqual(const std::optional<BorderRadius>& r) {
  if (!r) return false;
  return r->topLeft == r->bottomLeft && r->topLeft == r->bottomRight && r->topLeft == r->topRight;
}

BorderRadius radiusWithCorner(const std::optional<BorderRadius>& given, std::optional<Corner> corner, double value) {
  if (!corner) return BorderRadius::all(value);
  BorderRadius r = given.value_or(BorderRadius::zero());
  crCorner(r, *corner) = Radius::circular(value);
  return r;
}

std::shared_ptr<const TemplateFormatEvent> cornerRadiusEvent(const BorderRadius& radius,
                                                             const std::optional<std::vector<Tsid>>& selectedIds) {
  if (selectedIds && selectedIds->size() >= 2) {
    MultipleFormattingChange change;
    change.elementIds = *selectedIds;
    change.borderRadius = radius;
    return std::make_shared<const UpdateMultipleFormattingConfigs>(std::move(change));
  }
  FormattingChange change;
  change.borderRadius = radius;
  return std::make_shared<const UpdateFormattingConfigs>(std::move(change));
}

CornerRadiusWidget::CornerRadiusWidget(SendToEditor send)
    : ToolbarMenuButton("dm_toolbar_corner_radius"), send_(std::move(send)) {
  face().pack_start(*Gtk::manage(new core::IconLabel(0xE5D0, 22)), Gtk::PACK_SHRINK);
  auto& m = menu();
  m.set_orientation(Gtk::ORIENTATION_VERTICAL);
  m.set_spacing(6);
  header_.set_xalign(0);
  m.pack_start(header_, Gtk::PACK_SHRINK);
  m.pack_start(*Gtk::manage(new Gtk::Separator()), Gtk::PACK_SHRINK);
  auto setUp = [this](Gtk::Entry& e, std::optional<Corner> corner) {
    e.set_width_chars(4);
    e.set_size_request(-1, 48);
    e.set_alignment(0.5);
    attachLimitRange(e, kMaxCornerRadius);
    connectHandler(e.signal_focus_out_event(), [this, corner](GdkEventFocus*) {
      fieldLeft(corner);
      return false;
    });
    connectHandler(e.signal_activate(), [this, corner] { fieldLeft(corner); });
  };
  auto* allPage = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  allPage->set_border_width(8);
  allPage->pack_start(allLabel_, Gtk::PACK_SHRINK);
  allGlyph_ = Gtk::manage(new core::IconLabel(0xE5D0, 20));
  allPage->pack_start(*crFieldWithGlyph(all_, *allGlyph_, true), Gtk::PACK_SHRINK);
  all_.set_name("dm_toolbar_corner_all");
  setUp(all_, std::nullopt);
  auto* perCorner = Gtk::manage(new Gtk::Grid());
  perCorner->set_border_width(8);
  perCorner->set_row_spacing(6);
  perCorner->set_column_spacing(12);
  for (std::size_t i = 0; i < 4; ++i) {
    corners_[i].set_name("dm_toolbar_corner_" + std::to_string(i));
    setUp(corners_[i], kCrCorners[i]);
    cornerGlyphs_[i] = Gtk::manage(new core::IconLabel(0xF757, 20));
    // Pango turns counter-clockwise.
    cornerGlyphs_[i]->set_angle((360 - 90 * kCrCornerGlyphs[i].quarterTurns) % 360);
    perCorner->attach(*crFieldWithGlyph(corners_[i], *cornerGlyphs_[i], kCrCornerGlyphs[i].before),
                      static_cast<int>(i % 2), static_cast<int>(i / 2));
  }
  tabs_.append_page(*allPage, *Gtk::manage(new core::IconLabel(0xE5D0, 20)));
  tabs_.append_page(*perCorner, *Gtk::manage(new core::IconLabel(0xF757, 20)));
  m.pack_start(tabs_, Gtk::PACK_SHRINK);
  connectHandler(button().signal_clicked(), [this] {
    if (open()) initialize();
  });
}

void CornerRadiusWidget::update(std::optional<BorderRadius> radius, std::optional<std::vector<Tsid>> selectedIds,
                                bool portuguese) {
  const bool changed = radius != radius_;
  radius_ = radius;
  ids_ = std::move(selectedIds);
  button().set_tooltip_text(crText(portuguese, "Corner radius", "Curvatura dos cantos"));
  header_.set_markup(std::string("<b>") + crText(portuguese, "Corner", "Canto") + "</b>");
  allLabel_.set_text(crText(portuguese, "All corners", "Todos os cantos"));
  if (changed) showValues();
  initialize();
}

void CornerRadiusWidget::initialize() {
  const int tab = allCornersAreEqual(radius_) ? 0 : 1;
  if (tabs_.get_current_page() != tab) {
    tabs_.show_all();
    tabs_.set_current_page(tab);
  }
}

void CornerRadiusWidget::showValues() {
  auto text = [this](Corner c) {
    if (!radius_) return std::string("0");
    BorderRadius r = *radius_;
    return std::to_string(std::lround(crCorner(r, c).x));
  };
  all_.set_text(text(Corner::topLeft));
  for (std::size_t i = 0; i < 4; ++i) corners_[i].set_text(text(kCrCorners[i]));
}

Gtk::Entry& CornerRadiusWidget::field(std::optional<Corner> corner) {
  if (!corner) return all_;
  for (std::size_t i = 0; i < 4; ++i)
    if (kCrCorners[i] == *corner) return corners_[i];
  return all_;
}

core::IconLabel& CornerRadiusWidget::glyph(std::optional<Corner> corner) {
  if (!corner) return *allGlyph_;
  for (std::size_t i = 0; i < 4; ++i)
    if (kCrCorners[i] == *corner) return *cornerGlyphs_[i];
  return *allGlyph_;
}

void CornerRadiusWidget::fieldLeft(std::optional<Corner> corner) {
  auto n = decimalInteger(field(corner).get_text());
  // An empty field changes nothing.
  if (!n || !send_) return;
  const auto radius = radiusWithCorner(radius_, corner, static_cast<double>(*n));
  if (radius_ && radius == *radius_) return;
  radius_ = radius;
  send_(cornerRadiusEvent(radius, ids_));
}

}  // namespace veltra::document_manager
