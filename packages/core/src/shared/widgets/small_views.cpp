#include "veltra/core/shared/widgets/small_views.h"

#include <gdkmm/cursor.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/stylecontext.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/utils/display_texts.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/signal_handlers.h"
#include "veltra/platform/ui/text.h"
#include "widget_parts.h"

namespace veltra::core {

using platform::ui::connectHandler;

using widget_parts::addClass;
using widget_parts::LabelFont;
using widget_parts::setLabelFont;
using widget_parts::styledLabel;
using widget_parts::styleWidget;

namespace {

std::string& assetsRoot() {
  static std::string root;
  return root;
}

void roundedRectPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                     const double r[4]) {
  auto clampR = [&](double v) { return std::max(0.0, std::min(v, std::min(w, h) / 2)); };
  double tl = clampR(r[0]), tr = clampR(r[1]), br = clampR(r[2]), bl = clampR(r[3]);
  cr->begin_new_sub_path();
  cr->arc(x + w - tr, y + tr, tr, -std::numbers::pi / 2, 0);
  cr->arc(x + w - br, y + h - br, br, 0, std::numbers::pi / 2);
  cr->arc(x + bl, y + h - bl, bl, std::numbers::pi / 2, std::numbers::pi);
  cr->arc(x + tl, y + tl, tl, std::numbers::pi, 3 * std::numbers::pi / 2);
  cr->close_path();
}

// The drags under way, by the number each drag carries.
std::map<std::uint64_t, const std::any*>& liveDrags() {
  static std::map<std::uint64_t, const std::any*> drags;
  return drags;
}
std::uint64_t nextDragId() {
  static std::uint64_t next = 1;
  return next++;
}

}  // namespace

std::string assetFile(const std::string& assetPath) {
  std::string relative = assetPath;
  if (relative.rfind("assets/", 0) == 0) relative = relative.substr(7);
  if (!assetsRoot().empty()) return (std::filesystem::path(assetsRoot()) / relative).string();
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (exe.parent_path() / "data" / relative).string();
}

void setAssetsRoot(std::string folder) { assetsRoot() = std::move(folder); }

RoundedClip::RoundedClip(double topLeft, double topRight, double bottomRight, double bottomLeft)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), radii_{topLeft, topRight, bottomRight, bottomLeft} {}

bool RoundedClip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  roundedRectPath(cr, 0, 0, get_allocated_width(), get_allocated_height(), radii_);
  cr->clip();
  bool handled = Gtk::Box::on_draw(cr);
  cr->restore();
  return handled;
}

SharedTopBar::SharedTopBar(const std::string& title, Gtk::Widget* middle, std::vector<Gtk::Widget*> actions,
                           int middleFlex, int actionsFlex, FlexFit titleFit) {
  addClass(*this, "shared-top-bar");
  // Flexible slots as columns of one width: a slot of flex n spans n columns.
  set_column_homogeneous(true);
  middleFlex = std::max(1, middleFlex);
  actionsFlex = std::max(1, actionsFlex);
  title_ = styledLabel(title, "headline-medium");
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  title_->set_lines(1);
  title_->set_hexpand(titleFit == FlexFit::tight);
  title_->set_valign(Gtk::ALIGN_CENTER);
  int column = 0;
  attach(*title_, column, 0, 1, 1);
  column += 1;
  if (middle) {
    middle->set_margin_start(8);
    middle->set_valign(Gtk::ALIGN_CENTER);
    attach(*middle, column, 0, middleFlex, 1);
    column += middleFlex;
  }
  auto* end = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  end->set_halign(Gtk::ALIGN_END);
  end->set_valign(Gtk::ALIGN_CENTER);
  end->set_margin_start(8);
  for (Gtk::Widget* action : actions) end->pack_start(*action, false, false);
  attach(*end, column, 0, actionsFlex, 1);
  middle_ = middle;
  actions_ = end;
  middleFlex_ = middleFlex;
  actionsFlex_ = actionsFlex;
}

// The slots share the width by their flex; a title longer than its share takes what the actions leave unused of
// theirs (they keep only their own width), instead of being cut beside empty room.
void SharedTopBar::on_size_allocate(Gtk::Allocation& allocation) {
  // The grid allocates itself (and its style box, which is drawn from that allocation) and lays the slots out by
  // columns; the slots are then placed again by their flex below.
  Gtk::Grid::on_size_allocate(allocation);
  const int width = allocation.get_width();
  const int columns = 1 + (middle_ ? middleFlex_ : 0) + actionsFlex_;
  int titleWidth = width / columns;
  const int middleWidth = middle_ ? width * middleFlex_ / columns : 0;
  int actionsWidth = width - titleWidth - middleWidth;
  int minimum = 0, natural = 0;
  title_->get_preferred_width(minimum, natural);
  int actionsMinimum = 0, actionsNatural = 0;
  actions_->get_preferred_width(actionsMinimum, actionsNatural);
  const int grow = std::clamp(natural - titleWidth, 0, std::max(0, actionsWidth - actionsNatural));
  titleWidth += grow;
  actionsWidth -= grow;
  int x = allocation.get_x();
  auto place = [&](Gtk::Widget* child, int childWidth) {
    if (!child || !child->get_visible()) return;
    Gtk::Allocation slot(x, allocation.get_y(), childWidth, allocation.get_height());
    child->size_allocate(slot);
  };
  place(title_, titleWidth);
  x += titleWidth;
  place(middle_, middleWidth);
  x += middleWidth;
  place(actions_, actionsWidth);
}

AssistantWidget::AssistantWidget(platform::ui::SvgPicture illustration, Gtk::Widget* action, const std::string& title,
                                 const std::string& description)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  addClass(*this, "assistant-banner");
  set_hexpand(true);
  auto* picture = Gtk::manage(new RoundedClip(12, 0, 0, 12));
  auto* art = Gtk::manage(new ColoredSvg(illustration, Color(0), static_cast<int>(illustration.width()),
                                         static_cast<int>(illustration.height())));
  picture->pack_start(*art, true, true);
  pack_start(*picture, false, false);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  texts->set_margin_start(24);
  texts->set_margin_end(24);
  texts->set_margin_top(12);
  texts->set_margin_bottom(12);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* heading = styledLabel(title, "headline-small");
  addClass(*heading, "bold");
  heading->set_line_wrap(true);
  auto* body = styledLabel(description, "body-large");
  body->set_line_wrap(true);
  body->set_lines(2);
  body->set_ellipsize(Pango::ELLIPSIZE_END);
  texts->pack_start(*heading, false, false);
  texts->pack_start(*body, false, false);
  pack_start(*texts, true, true);
  if (action) {
    action->set_valign(Gtk::ALIGN_CENTER);
    action->set_margin_end(16);
    pack_start(*action, false, false);
  }
}

ArtifactPlaceholderWidget::ArtifactPlaceholderWidget(IconData icon, std::string text)
    : icon_(std::move(icon)), text_(std::move(text)) {
  addClass(*this, "artifact-placeholder");
}

std::pair<double, double> ArtifactPlaceholderWidget::contentSize() const {
  auto textSize = platform::ui::measureText(text_, {"Montserrat", 20, 500, 0.5});
  double lineHeight = 20 * 1.45;
  return {std::max(50.0, textSize.width), 50 + 16 + lineHeight};
}

double ArtifactPlaceholderWidget::scaleFor(double width, double height) const {
  auto [w, h] = contentSize();
  if (w <= 0 || h <= 0) return 1;
  return std::min({1.0, width / w, height / h});
}

void ArtifactPlaceholderWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = static_cast<int>(std::ceil(contentSize().first));
}

void ArtifactPlaceholderWidget::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = static_cast<int>(std::ceil(contentSize().second));
}

bool ArtifactPlaceholderWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double W = get_allocated_width(), H = get_allocated_height();
  auto [w, h] = contentSize();
  double scale = scaleFor(W, H);
  cr->save();
  cr->translate((W - w * scale) / 2, (H - h * scale) / 2);
  cr->scale(scale, scale);
  cr->set_source_rgba(((kColor >> 16) & 0xFF) / 255.0, ((kColor >> 8) & 0xFF) / 255.0, (kColor & 0xFF) / 255.0, 1);
  auto drawText = [&](const std::string& text, const std::string& family, double size, int weight, double spacing,
                      double y, bool center) {
    PangoLayout* layout = pango_cairo_create_layout(cr->cobj());
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
    if (family == kOutlinedSymbolsFont || family == kFilledSymbolsFont) {
      pango_font_description_set_variations(desc, family == kFilledSymbolsFont ? "FILL=1" : "FILL=0");
    }
    pango_layout_set_font_description(layout, desc);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(spacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_layout_set_text(layout, text.c_str(), -1);
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    cr->move_to(center ? (w - lw) / 2 : 0, y);
    pango_cairo_show_layout(cr->cobj(), layout);
    pango_attr_list_unref(attrs);
    pango_font_description_free(desc);
    g_object_unref(layout);
  };
  std::string family = icon_.fontFamily.empty() ? kOutlinedSymbolsFont : icon_.fontFamily;
  drawText(platform::ui::utf8(static_cast<char32_t>(icon_.codePoint)), family, 50, 400, 0, 0, true);
  drawText(text_, "Montserrat", 20, 500, 0.5, 50 + 16 + (20 * 1.45 - 20 * 1.2) / 2, true);
  cr->restore();
  return true;
}

ArtifactPreviewWidget::ArtifactPreviewWidget(Gtk::Widget* preview,
                                             const std::vector<std::pair<std::string, std::string>>& details)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  addClass(*this, "artifact-preview");
  if (preview) pack_start(*preview, false, false);
  for (const auto& [label, value] : details) {
    auto* block = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    block->pack_start(*styledLabel(label, "label-medium"), false, false);
    auto* text = styledLabel(value, "body-small");
    addClass(*text, "muted");
    text->set_line_wrap(true);
    block->pack_start(*text, false, false);
    pack_start(*block, false, false);
  }
}

SelectableItemBuilder::SelectableItemBuilder(const std::string& name, std::optional<DateTime> date, bool isSelected,
                                             Gtk::Widget* preview)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  addClass(*this, "selectable-item");
  set_size_request(kWidth, kHeight);
  const ColorScheme& c = mainTheme().colorScheme;
  auto* top = Gtk::manage(new RoundedClip(8, 8, 0, 0));
  if (preview) top->pack_start(*preview, true, true);
  pack_start(*top, true, true);

  auto* bottom = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  addClass(*bottom, "selectable-item-footer");
  bottom->set_border_width(8);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  name_ = styledLabel(name, "body-large");
  setLabelFont(*name_, LabelFont{"Montserrat", 16, 500, 0.15, 1.5}, c.onSurface);
  name_->set_ellipsize(Pango::ELLIPSIZE_END);
  name_->set_lines(1);
  texts->pack_start(*name_, false, false);
  if (date) {
    date_ = styledLabel(formatDateLong(*date), "body-medium");
    setLabelFont(*date_, LabelFont{"Montserrat", 14, 400, 0.25, 1.43}, c.onSurfaceVariantOrOnSurface());
    date_->set_ellipsize(Pango::ELLIPSIZE_END);
    texts->pack_start(*date_, false, false);
  }
  bottom->pack_start(*texts, true, true);
  auto* mark = Gtk::manage(new IconLabel(icons::check, 16, c.onPrimary));
  addClass(*mark, "check-circle");
  mark->set_size_request(24, 24);
  mark->set_valign(Gtk::ALIGN_CENTER);
  mark->set_no_show_all(true);
  check_ = mark;
  bottom->pack_start(*mark, false, false);
  pack_start(*bottom, false, false);
  setSelected(isSelected);
}

void SelectableItemBuilder::setSelected(bool selected) {
  selected_ = selected;
  if (selected) {
    addClass(*this, "selected");
  } else {
    get_style_context()->remove_class("selected");
  }
  check_->set_visible(selected);
}

bool SelectableItemBuilder::tap() {
  if (!onTap_) return false;
  // The handler may choose this item again, and so rebuild what holds it: it runs on a copy.
  auto onTap = onTap_;
  onTap();
  return true;
}

RoundedCornerCard::RoundedCornerCard(const std::string& title, const std::string& message, double elevation,
                                     double radius, double borderWidth)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16) {
  addClass(*this, "rounded-corner-card");
  set_hexpand(true);
  const Color red(0xFFDC2626);
  std::string css = "background-color: #FEE2E2; border-style: solid; border-color: #DC2626; border-width: 0 0 0 " +
                    std::to_string(static_cast<int>(std::lround(borderWidth))) + "px; border-radius: " +
                    std::to_string(static_cast<int>(std::lround(radius))) + "px; padding: 12px;";
  if (elevation > 0) {
    css += " box-shadow: 0 " + std::to_string(static_cast<int>(std::lround(elevation))) + "px " +
           std::to_string(static_cast<int>(std::lround(elevation * 2))) + "px rgba(0, 0, 0, 0.2);";
  }
  styleWidget(*this, css);
  auto* heading = styledLabel(title, "label-large");
  const TextStyle& large = mainTheme().textTheme.labelLarge;
  setLabelFont(*heading, LabelFont{large.fontFamily, large.fontSize, 600, large.letterSpacing}, red);
  heading->set_line_wrap(true);
  auto* body = styledLabel(message, "body-small");
  const TextStyle& small = mainTheme().textTheme.bodySmall;
  setLabelFont(*body, LabelFont{small.fontFamily, small.fontSize, small.fontWeight, small.letterSpacing}, red);
  body->set_line_wrap(true);
  pack_start(*heading, false, false);
  pack_start(*body, false, false);
}

CircularBadge::CircularBadge(const std::string& text, double size) : Gtk::Label(text), size_(size) {
  addClass(*this, "circular-badge");
  // Given its own size only, so that it stays round wherever it is packed.
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  addClass(*this, "title-medium");
  set_justify(Gtk::JUSTIFY_CENTER);
}

CircularBadge* CircularBadge::count(long long n) { return Gtk::manage(new CircularBadge(std::to_string(n), 32)); }

int CircularBadge::diameter() const {
  int textMin = 0, textNat = 0, hMin = 0, hNat = 0;
  Gtk::Label::get_preferred_width_vfunc(textMin, textNat);
  Gtk::Label::get_preferred_height_vfunc(hMin, hNat);
  // The label's own sizes include the 8 of padding on each side.
  return std::max({static_cast<int>(std::ceil(size_)), textNat, hNat});
}

void CircularBadge::get_preferred_width_vfunc(int& minimum, int& natural) const { minimum = natural = diameter(); }
void CircularBadge::get_preferred_height_vfunc(int& minimum, int& natural) const { minimum = natural = diameter(); }
void CircularBadge::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = diameter();
}
void CircularBadge::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = diameter();
}

FormFieldTitle::FormFieldTitle(const std::string& title, int step) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  auto* badge = CircularBadge::count(step);
  badge->set_valign(Gtk::ALIGN_CENTER);
  pack_start(*badge, false, false);
  auto* text = styledLabel(title, "title-medium");
  text->set_line_wrap(true);
  pack_start(*text, true, true);
}

FadingEdgeMask::FadingEdgeMask(FadingEdges edges, double fadeExtent, Gtk::Widget* child)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), edges_(edges), fadeExtent_(fadeExtent) {
  if (child) pack_start(*child, true, true);
}

void FadingEdgeMask::setEdges(FadingEdges edges) {
  edges_ = edges;
  queue_draw();
}

std::vector<FadingEdgeMask::Stop> FadingEdgeMask::gradientFor(double height, FadingEdges edges, double fadeExtent) {
  double s = height > 0 ? std::clamp(fadeExtent / height, 0.0, 0.5) : 0.0;
  return {{0, edges.top ? 0.0 : 1.0}, {s, 1}, {1 - s, 1}, {1, edges.bottom ? 0.0 : 1.0}};
}

bool FadingEdgeMask::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double h = get_allocated_height();
  if (h <= 0 || (!edges_.top && !edges_.bottom)) return Gtk::Box::on_draw(cr);
  cr->push_group();
  Gtk::Box::on_draw(cr);
  cr->pop_group_to_source();
  auto mask = Cairo::LinearGradient::create(0, 0, 0, h);
  for (const Stop& stop : gradientFor(h, edges_, fadeExtent_)) mask->add_color_stop_rgba(stop.offset, 0, 0, 0, stop.opacity);
  cr->mask(mask);
  return true;
}

ColoredSvg::ColoredSvg(platform::ui::SvgPicture picture, Color color, int width, int height)
    : picture_(std::move(picture)), color_(color) {
  set_size_request(width >= 0 ? width : static_cast<int>(std::ceil(picture_.width())),
                   height >= 0 ? height : static_cast<int>(std::ceil(picture_.height())));
}

ColoredSvg* ColoredSvg::fromAsset(const std::string& assetPath, Color color, int width, int height,
                                  const std::optional<std::string>&) {
  return Gtk::manage(new ColoredSvg(platform::ui::SvgPicture::fromFile(assetFile(assetPath)), color, width, height));
}

void ColoredSvg::setPicture(platform::ui::SvgPicture picture) {
  picture_ = std::move(picture);
  queue_draw();
}

void ColoredSvg::setColor(Color color) {
  color_ = color;
  queue_draw();
}

bool ColoredSvg::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // A fully transparent colour draws the picture's own colours.
  std::optional<platform::ui::Argb> tint;
  if (color_.alpha() != 0) tint = color_.value;
  picture_.draw(cr->cobj(), 0, 0, get_allocated_width(), get_allocated_height(), tint);
  return true;
}

MouseRegionCustomCursor::MouseRegionCustomCursor(Gtk::Widget* child) {
  addClass(*this, "custom-cursor-region");
  if (child) add(*child);
}

void MouseRegionCustomCursor::on_realize() {
  Gtk::EventBox::on_realize();
  // The box's own window shows the cursor while the pointer is over it.
  if (auto window = get_window()) window->set_cursor(Gdk::Cursor::create(get_display(), kCursorName));
}

DraggableView::DraggableView(std::any data, Gtk::Widget* feedback, Gtk::Widget* child, Gtk::Widget* childWhenDragging,
                             Callbacks callbacks, int maxSimultaneousDrags)
    : data_(std::move(data)), feedback_(feedback), callbacks_(std::move(callbacks)), id_(nextDragId()) {
  addClass(*this, "draggable");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  set_homogeneous(false);
  if (child) add(*child, "child");
  if (childWhenDragging) add(*childWhenDragging, "dragging");
  set_visible_child("child");
  if (maxSimultaneousDrags <= 0) return;
  std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(kTarget, Gtk::TARGET_SAME_APP, 0)};
  drag_source_set(targets, Gdk::BUTTON1_MASK, Gdk::ACTION_MOVE | Gdk::ACTION_COPY);
  connectHandler(signal_drag_begin(), [this](const Glib::RefPtr<Gdk::DragContext>& context) {
    dragging_ = true;
    liveDrags()[id_] = &data_;
    if (feedback_) {
      // Held at the point where the child was grabbed: the feedback sits where the child was.
      int x = 0, y = 0;
      if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gobj()))) {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
        gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
        auto a = get_allocation();
        x -= a.get_x();
        y -= a.get_y();
      }
      feedback_->show_all();
      gtk_drag_set_icon_widget(context->gobj(), feedback_->gobj(), x, y);
    }
    if (get_child_by_name("dragging")) set_visible_child("dragging");
    if (callbacks_.onDragStarted) callbacks_.onDragStarted();
  });
  signal_drag_data_get().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& selection, guint, guint) {
        std::string id = std::to_string(id_);
        selection.set(selection.get_target(), 8, reinterpret_cast<const guint8*>(id.data()), static_cast<int>(id.size()));
      });
  signal_drag_failed().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, Gtk::DragResult) {
        if (callbacks_.onDraggableCanceled) callbacks_.onDraggableCanceled();
        return false;
      },
      false);
  connectHandler(signal_drag_end(), [this](const Glib::RefPtr<Gdk::DragContext>&) {
    dragging_ = false;
    liveDrags().erase(id_);
    set_visible_child("child");
    if (callbacks_.onDragEnd) callbacks_.onDragEnd();
  });
}

DraggableView::~DraggableView() {
  liveDrags().erase(id_);
  if (feedback_ && !feedback_->get_parent()) delete feedback_;
}

const std::any* DraggableView::dataOfDrag(std::uint64_t id) {
  auto it = liveDrags().find(id);
  return it == liveDrags().end() ? nullptr : it->second;
}

void acceptDraggedData(Gtk::Widget& widget, std::function<bool(const std::any& data)> onDrop) {
  std::vector<Gtk::TargetEntry> targets{Gtk::TargetEntry(DraggableView::kTarget, Gtk::TARGET_SAME_APP, 0)};
  widget.drag_dest_set(targets, Gtk::DEST_DEFAULT_ALL, Gdk::ACTION_MOVE | Gdk::ACTION_COPY);
  widget.signal_drag_data_received().connect(
      [onDrop = std::move(onDrop)](const Glib::RefPtr<Gdk::DragContext>& context, int, int,
                                   const Gtk::SelectionData& selection, guint, guint time) {
        bool accepted = false;
        try {
          const std::any* data = DraggableView::dataOfDrag(std::stoull(selection.get_data_as_string()));
          accepted = data && onDrop(*data);
        } catch (const std::exception&) {
          accepted = false;
        }
        context->drag_finish(accepted, false, time);
      });
}

void HorizontalContextMenuController::show() {
  if (menu_) menu_->showMenu();
}
void HorizontalContextMenuController::hide() {
  if (menu_) menu_->hideMenu();
}
bool HorizontalContextMenuController::isShowing() const { return menu_ && menu_->isShowing(); }

HorizontalContextMenu::HorizontalContextMenu(Gtk::Widget* child, ItemsBuilder items, std::pair<int, int> menuSize,
                                             double menuSpacing, bool menuEnabled,
                                             HorizontalContextMenuController* controller)
    : items_(std::move(items)),
      menuSize_(menuSize),
      menuSpacing_(menuSpacing),
      menuEnabled_(menuEnabled),
      controller_(controller) {
  set_visible_window(false);
  add_events(Gdk::BUTTON_RELEASE_MASK);
  if (child) add(*child);
  if (controller_) controller_->menu_ = this;
  connectHandler(signal_button_release_event(), [this](GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY && event->button != GDK_BUTTON_SECONDARY) return false;
    if (isShowing()) {
      hideMenu();
    } else {
      showMenu();
    }
    return menuEnabled_;
  });
}

HorizontalContextMenu::~HorizontalContextMenu() {
  *alive_ = false;
  if (controller_ && controller_->menu_ == this) controller_->menu_ = nullptr;
  if (menu_) menu_->popdown();
}

void HorizontalContextMenu::showMenu() {
  if (!menuEnabled_ || menu_ || !items_) return;
  auto* host = platform::ui::OverlayHost::of(*this);
  if (!host) return;
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, static_cast<int>(std::lround(menuSpacing_))));
  addClass(*row, "horizontal-context-menu");
  row->set_size_request(menuSize_.first, menuSize_.second);
  for (Gtk::Widget* item : items_()) {
    item->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*item, false, false);
  }
  std::weak_ptr<bool> alive = alive_;
  menu_ = host->showPopup(*this, row, std::nullopt, Gtk::POS_TOP);
  connectHandler(menu_->signal_closed(), [this, alive] {
    if (alive.lock()) menu_ = nullptr;
  });
}

void HorizontalContextMenu::hideMenu() {
  if (menu_) menu_->popdown();
}

OneOptionView::OneOptionView(double width, std::function<void()> onTap, bool selected, const std::string& label)
    : onTap_(std::move(onTap)), selected_(selected) {
  addClass(*this, "one-option");
  set_visible_window(true);
  set_size_request(static_cast<int>(std::lround(width)), kHeight);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  column->set_border_width(16);
  Gtk::RadioButton::Group group = radio_.get_group();
  off_.set_group(group);
  radio_.set_halign(Gtk::ALIGN_START);
  column->pack_start(radio_, false, false);
  auto* text = styledLabel(label, "title-medium");
  text->set_line_wrap(true);
  column->pack_start(*text, false, false);
  add(*column);
  connectHandler(radio_.signal_toggled(), [this] {
    if (syncing_) return;
    // The mark follows the owner's group value, not the press.
    syncing_ = true;
    (selected_ ? radio_ : off_).set_active(true);
    syncing_ = false;
    if (onTap_) onTap_();
  });
  connectHandler(signal_button_release_event(), [this](GdkEventButton* event) {
    if (event->button != GDK_BUTTON_PRIMARY) return false;
    // A press on the radio button reports itself.
    GtkWidget* target = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
    if (target && (target == GTK_WIDGET(radio_.gobj()) || gtk_widget_is_ancestor(target, GTK_WIDGET(radio_.gobj())))) {
      return false;
    }
    if (onTap_) onTap_();
    return true;
  });
  setSelected(selected);
}

void OneOptionView::setSelected(bool selected) {
  selected_ = selected;
  syncing_ = true;
  (selected_ ? radio_ : off_).set_active(true);
  syncing_ = false;
  if (selected_) {
    addClass(*this, "selected");
  } else {
    get_style_context()->remove_class("selected");
  }
}

void styleRadioLabel(Gtk::RadioButton& button, const std::string& label) {
  auto* text = styledLabel(label, "body-medium");
  addClass(*text, "secondary-text");
  text->set_margin_start(8);
  text->set_margin_end(8);
  button.add(*text);
}

CustomContainer::CustomContainer() {
  addClass(*this, "custom-container");
  set_hexpand(true);
  set_vexpand(true);
  set_margin_start(16);
  set_margin_end(16);
}

std::vector<BoxShadow> boxShadow(ShadowType type) {
  const Color strong = withOpacityExt(Color(0xFF000000), 0.15);
  const Color soft = withOpacityExt(Color(0xFF000000), 0.30);
  if (type == ShadowType::floatMenuShadow) {
    return {{strong, 0, 2, 6, 2}, {soft, 0, 1, 2, 0}};
  }
  return {{strong, 0, 1, 3, 1}, {soft, 0, 1, 2, 0}};
}

std::string cssBoxShadow(const std::vector<BoxShadow>& shadows) {
  std::string out;
  auto px = [](double v) { return std::to_string(static_cast<int>(std::lround(v))) + "px"; };
  for (const BoxShadow& s : shadows) {
    if (!out.empty()) out += ", ";
    out += px(s.offsetX) + " " + px(s.offsetY) + " " + px(s.blurRadius) + " " + px(s.spreadRadius) + " " +
           cssColor(s.color);
  }
  return out;
}

}  // namespace veltra::core
