#include "veltra/document_manager/document_setup/template_list_row.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/platform/ui/painted_cells.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kRowMoreIcon = 0xE5D4;
// As the row's widgets stood: the icon and the button 8 and 4 px from the ends, 12 px apart from the name, the
// rule 1 px tall under the 56 px of content.
constexpr int kRowStart = 8, kRowEnd = 4, kRowSpacing = 12, kRuleHeight = 1;
constexpr double kIconSize = 24, kMoreSize = 20;
constexpr const char* kLookKey = "veltra-template-row-look";

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, core::Color c) {
  cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
}

// A label's logical box in whole pixels, rounded outwards as the toolkit's label rounds it.
PangoRectangle logicalPixels(const Glib::RefPtr<Pango::Layout>& layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout->gobj(), nullptr, &logical);
  pango_extents_to_pixels(&logical, nullptr);
  return logical;
}

// The size a label asks for its layout.
std::pair<int, int> labelSize(const Glib::RefPtr<Pango::Layout>& layout) {
  PangoRectangle logical;
  pango_layout_get_extents(layout->gobj(), nullptr, &logical);
  return {PANGO_PIXELS_CEIL(logical.width), PANGO_PIXELS_CEIL(logical.height)};
}

// An icon glyph as an icon label sets it: the icon font at an absolute size, its outlined axis.
void setIconFont(const Glib::RefPtr<Pango::Layout>& layout, std::uint32_t codePoint, double sizePx) {
  char buffer[8] = {0};
  g_unichar_to_utf8(static_cast<gunichar>(codePoint), buffer);
  layout->set_text(buffer);
  PangoAttrList* attrs = pango_attr_list_new();
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, core::kOutlinedSymbolsFont);
  pango_font_description_set_absolute_size(desc, sizePx * PANGO_SCALE);
  pango_font_description_set_variations(desc, "FILL=0");
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc));
  pango_layout_set_attributes(layout->gobj(), attrs);
  pango_attr_list_unref(attrs);
  pango_font_description_free(desc);
}

Gtk::Border sum(const GtkBorder& a, const GtkBorder& b, const GtkBorder& c) {
  Gtk::Border out;
  out.set_left(a.left + b.left + c.left);
  out.set_right(a.right + b.right + c.right);
  out.set_top(a.top + b.top + c.top);
  out.set_bottom(a.bottom + b.bottom + c.bottom);
  return out;
}

}  // namespace

class TemplateRowLook {
 public:
  explicit TemplateRowLook(GtkWidget* list) : list_(list) {
    g_object_add_weak_pointer(G_OBJECT(list_), reinterpret_cast<gpointer*>(&list_));
    const auto& theme = core::mainTheme();
    text = theme.colorScheme.onSurface;
    rule = theme.colorScheme.outlineVariant;
    // The name in the theme's medium body style, as its label's class gives it.
    const core::TextStyle& body = theme.textTheme.bodyMedium;
    title.set_family(body.fontFamily);
    title.set_absolute_size(body.fontSize * PANGO_SCALE);
    title.set_weight(static_cast<Pango::Weight>(body.fontWeight));
    // The toolkit takes a label's CSS letter spacing in whole pixels.
    letterSpacing = static_cast<int>(body.letterSpacing) * PANGO_SCALE;
  }
  ~TemplateRowLook() {
    for (auto& [key, context] : labels_) g_object_unref(context);
    for (auto& [key, context] : buttons_) g_object_unref(context);
    if (list_) g_object_remove_weak_pointer(G_OBJECT(list_), reinterpret_cast<gpointer*>(&list_));
  }
  TemplateRowLook(const TemplateRowLook&) = delete;
  TemplateRowLook& operator=(const TemplateRowLook&) = delete;

  // The flat button of `row` in `state`, styled as the toolkit styles a button there.
  GtkStyleContext* button(GtkWidget* row, GtkStateFlags state) {
    const GtkStateFlags rowState = gtk_widget_get_state_flags(row);
    const auto key = std::make_pair(static_cast<unsigned>(rowState), static_cast<unsigned>(state));
    if (auto found = buttons_.find(key); found != buttons_.end()) return found->second;
    GtkWidgetPath* path = gtk_widget_path_copy(gtk_widget_get_path(row));
    const int at = gtk_widget_path_append_type(path, GTK_TYPE_BUTTON);
    gtk_widget_path_iter_set_object_name(path, at, "button");
    gtk_widget_path_iter_add_class(path, at, "flat");
    gtk_widget_path_iter_set_state(path, at, state);
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_set_screen(context, gtk_widget_get_screen(row));
    gtk_style_context_set_path(context, path);
    gtk_style_context_set_state(context, state);
    gtk_widget_path_unref(path);
    buttons_.emplace(key, context);
    return context;
  }

  // The glyph's label in that button: the list's label colour, and what the button passes on (its text shadow).
  GtkStyleContext* buttonLabel(GtkWidget* row, GtkStateFlags state) {
    const auto key = std::make_pair(static_cast<unsigned>(gtk_widget_get_state_flags(row)), static_cast<unsigned>(state));
    if (auto found = labels_.find(key); found != labels_.end()) return found->second;
    GtkStyleContext* parent = button(row, state);
    GtkWidgetPath* path = gtk_widget_path_copy(gtk_style_context_get_path(parent));
    const int at = gtk_widget_path_append_type(path, GTK_TYPE_LABEL);
    gtk_widget_path_iter_set_object_name(path, at, "label");
    gtk_widget_path_iter_add_class(path, at, "icon");
    GtkStyleContext* context = gtk_style_context_new();
    gtk_style_context_set_screen(context, gtk_widget_get_screen(row));
    gtk_style_context_set_path(context, path);
    gtk_style_context_set_parent(context, parent);
    gtk_widget_path_unref(path);
    labels_.emplace(key, context);
    return context;
  }

  // The button's box around its glyph, and its least content size.
  struct ButtonBox {
    Gtk::Border margin, frame;  // frame: border and padding
    int minWidth = 0, minHeight = 0;
  };
  const ButtonBox& buttonBox(GtkWidget* row) {
    if (!buttonBox_) {
      const GtkStateFlags state =
          static_cast<GtkStateFlags>(gtk_widget_get_state_flags(row) & (GTK_STATE_FLAG_DIR_LTR | GTK_STATE_FLAG_DIR_RTL));
      GtkStyleContext* context = button(row, state);
      GtkBorder margin, border, padding, none{0, 0, 0, 0};
      gtk_style_context_get_margin(context, state, &margin);
      gtk_style_context_get_border(context, state, &border);
      gtk_style_context_get_padding(context, state, &padding);
      ButtonBox box;
      box.margin = sum(margin, none, none);
      box.frame = sum(border, padding, none);
      gtk_style_context_get(context, state, "min-width", &box.minWidth, "min-height", &box.minHeight, nullptr);
      buttonBox_ = box;
    }
    return *buttonBox_;
  }

  // A glyph of the icon font, laid out once for every row that shows it, with its label's size.
  struct Glyph {
    Glib::RefPtr<Pango::Layout> layout;
    int width = 0, height = 0;
  };
  const Glyph& glyph(std::uint32_t codePoint, double sizePx) {
    const auto key = std::make_pair(codePoint, sizePx);
    if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
    Glyph g;
    g.layout = Pango::Layout::create(context());
    setIconFont(g.layout, codePoint, sizePx);
    std::tie(g.width, g.height) = labelSize(g.layout);
    return glyphs_.emplace(key, std::move(g)).first->second;
  }

  // A name cut to nothing shows its ellipsis alone: the least width of every name.
  int titleMinWidth() {
    if (titleMinWidth_ < 0) {
      auto layout = Pango::Layout::create(context());
      layout->set_font_description(title);
      layout->set_text("x");
      layout->set_ellipsize(Pango::ELLIPSIZE_END);
      layout->set_width(0);
      titleMinWidth_ = labelSize(layout).first;
    }
    return titleMinWidth_;
  }

  // The list's own context, which the toolkit keeps to its font settings, lays out every row's texts: a context
  // made for each row cost as much as laying out the row's name.
  Glib::RefPtr<Pango::Context> context() const { return Glib::wrap(gtk_widget_get_pango_context(list_), true); }

  // A change of theme or of the list's place: every state is styled again.
  void reset() {
    for (auto& [key, context] : labels_) g_object_unref(context);
    labels_.clear();
    for (auto& [key, context] : buttons_) g_object_unref(context);
    buttons_.clear();
    buttonBox_.reset();
    glyphs_.clear();
    titleMinWidth_ = -1;
  }

  core::Color text, rule;
  Pango::FontDescription title;
  int letterSpacing = 0;

 private:
  GtkWidget* list_;
  std::map<std::pair<unsigned, unsigned>, GtkStyleContext*> buttons_, labels_;
  std::optional<ButtonBox> buttonBox_;
  std::map<std::pair<std::uint32_t, double>, Glyph> glyphs_;
  int titleMinWidth_ = -1;
};

struct TemplateListRow::Geometry {
  int width = -1;
  Gtk::Border frame;
  int titleW = 0, titleH = 0;
  Gdk::Rectangle icon, titleBox, button, rule;
};

std::shared_ptr<TemplateRowLook> TemplateListRow::lookFor(Gtk::Widget& list) {
  if (auto* kept = static_cast<std::shared_ptr<TemplateRowLook>*>(g_object_get_data(G_OBJECT(list.gobj()), kLookKey)))
    return *kept;
  auto look = std::make_shared<TemplateRowLook>(GTK_WIDGET(list.gobj()));
  g_object_set_data_full(G_OBJECT(list.gobj()), kLookKey, new std::shared_ptr<TemplateRowLook>(look),
                         [](gpointer kept) { delete static_cast<std::shared_ptr<TemplateRowLook>*>(kept); });
  list.signal_style_updated().connect([weak = std::weak_ptr<TemplateRowLook>(look)] {
    if (auto l = weak.lock()) l->reset();
  });
  return look;
}

TemplateListRow::TemplateListRow(std::shared_ptr<TemplateRowLook> look, std::uint32_t iconCodePoint,
                                 std::string title, std::string menuName)
    : look_(std::move(look)), icon_(iconCodePoint), title_(std::move(title)), menuName_(std::move(menuName)) {
  // The probe of a running program finds the name and the menu button where their widgets were.
  g_object_set_data_full(
      G_OBJECT(gobj()), platform::ui::kPaintedCellsKey,
      new platform::ui::PaintedCells([this] { return paintedCells(); }),
      [](gpointer cells) { delete static_cast<platform::ui::PaintedCells*>(cells); });
}

TemplateListRow::~TemplateListRow() = default;

Glib::RefPtr<Atk::Object> TemplateListRow::get_accessible_vfunc() {
  auto accessible = Gtk::ListBoxRow::get_accessible_vfunc();
  if (accessible && !accessibleNamed_) {
    accessible->set_name(title_);
    accessibleNamed_ = true;
  }
  return accessible;
}

void TemplateListRow::ensureLayouts() const {
  if (titleLayout_) return;
  const auto context = look_->context();
  titleContextSerial_ = pango_context_get_serial(context->gobj());
  titleLayout_ = Pango::Layout::create(context);
  titleLayout_->set_text(title_);
  titleLayout_->set_font_description(look_->title);
  titleLayout_->set_ellipsize(Pango::ELLIPSIZE_END);
  if (look_->letterSpacing) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(look_->letterSpacing));
    pango_layout_set_attributes(titleLayout_->gobj(), attrs);
    pango_attr_list_unref(attrs);
  }
  // The name's whole width and its height, from the one layout that also draws it.
  std::tie(titleNaturalW_, titleNaturalH_) = labelSize(titleLayout_);
  PangoLayoutLine* line = pango_layout_get_line_readonly(titleLayout_->gobj(), 0);
  rightToLeft_ = line && line->resolved_dir == PANGO_DIRECTION_RTL;
}

Gtk::Border TemplateListRow::frame() const {
  GtkStyleContext* context = gtk_widget_get_style_context(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
  const GtkStateFlags state = gtk_style_context_get_state(context);
  GtkBorder margin, border, padding;
  gtk_style_context_get_margin(context, state, &margin);
  gtk_style_context_get_border(context, state, &border);
  gtk_style_context_get_padding(context, state, &padding);
  return sum(margin, border, padding);
}

int TemplateListRow::buttonWidth(int glyphWidth) const {
  const auto& button = look_->buttonBox(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
  return std::max(button.minWidth, glyphWidth) + button.frame.get_left() + button.frame.get_right() +
         button.margin.get_left() + button.margin.get_right();
}

void TemplateListRow::place(int width) const {
  ensureLayouts();
  if (!geometry_) geometry_ = std::make_unique<Geometry>();
  auto& g = *geometry_;
  if (g.width == width) return;
  g.width = width;
  g.frame = frame();
  const auto& icon = look_->glyph(icon_, kIconSize);
  const auto& more = look_->glyph(kRowMoreIcon, kMoreSize);
  const auto& button = look_->buttonBox(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
  const int x0 = g.frame.get_left(), y0 = g.frame.get_top();
  const int contentW = std::max(0, width - g.frame.get_left() - g.frame.get_right());
  const int bw = buttonWidth(more.width);
  const int bh = std::min(kContentHeight, std::max(button.minHeight, more.height) + button.frame.get_top() +
                                              button.frame.get_bottom() + button.margin.get_top() +
                                              button.margin.get_bottom());
  const int boxX = x0 + kRowStart;
  const int titleW = std::max(0, contentW - kRowStart - kRowEnd - icon.width - bw - 2 * kRowSpacing);
  const int titleH = std::min(titleNaturalH_, kContentHeight);
  g.icon = Gdk::Rectangle(boxX, y0, icon.width, kContentHeight);
  g.titleBox = Gdk::Rectangle(boxX + icon.width + kRowSpacing, y0 + (kContentHeight - titleH) / 2, titleW, titleH);
  g.button = Gdk::Rectangle(boxX + icon.width + kRowSpacing + titleW + kRowSpacing, y0 + (kContentHeight - bh) / 2,
                            bw, bh);
  g.rule = Gdk::Rectangle(x0, y0 + kContentHeight, contentW, kRuleHeight);
  // Laid out again only where the box cuts the name, or aligns a right-to-left one.
  const int layoutWidth = titleNaturalW_ > titleW || rightToLeft_ ? titleW * PANGO_SCALE : -1;
  if (titleLayout_->get_width() != layoutWidth) titleLayout_->set_width(layoutWidth);
}

Gtk::SizeRequestMode TemplateListRow::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_CONSTANT_SIZE; }

void TemplateListRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
  place(geometry_ ? geometry_->width : 0);
  const auto& g = *geometry_;
  const int iconW = look_->glyph(icon_, kIconSize).width;
  const int fixed = g.frame.get_left() + g.frame.get_right() + kRowStart + kRowEnd + iconW +
                    buttonWidth(look_->glyph(kRowMoreIcon, kMoreSize).width) + 2 * kRowSpacing;
  const int least = look_->titleMinWidth();
  minimum = fixed + least;
  natural = fixed + std::max(titleNaturalW_, least);
}

void TemplateListRow::get_preferred_height_vfunc(int& minimum, int& natural) const {
  place(geometry_ ? geometry_->width : 0);
  const auto& g = *geometry_;
  minimum = natural = g.frame.get_top() + g.frame.get_bottom() + kContentHeight + kRuleHeight;
}

void TemplateListRow::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void TemplateListRow::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void TemplateListRow::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::ListBoxRow::on_size_allocate(allocation);
  place(allocation.get_width());
  if (menuWindow_) {
    const auto& b = geometry_->button;
    const int ox = get_has_window() ? 0 : allocation.get_x(), oy = get_has_window() ? 0 : allocation.get_y();
    gdk_window_move_resize(menuWindow_, ox + b.get_x(), oy + b.get_y(), std::max(1, b.get_width()),
                           std::max(1, b.get_height()));
  }
}

void TemplateListRow::on_realize() {
  Gtk::ListBoxRow::on_realize();
  const auto allocation = get_allocation();
  place(allocation.get_width());
  const auto& b = geometry_->button;
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_ONLY;
  attributes.x = (get_has_window() ? 0 : allocation.get_x()) + b.get_x();
  attributes.y = (get_has_window() ? 0 : allocation.get_y()) + b.get_y();
  attributes.width = std::max(1, b.get_width());
  attributes.height = std::max(1, b.get_height());
  // As the toolkit's button takes them: presses, releases and the pointer coming and going.
  attributes.event_mask = gtk_widget_get_events(GTK_WIDGET(gobj())) | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                          GDK_LEAVE_NOTIFY_MASK;
  menuWindow_ = gdk_window_new(get_window()->gobj(), &attributes, GDK_WA_X | GDK_WA_Y);
  gtk_widget_register_window(GTK_WIDGET(gobj()), menuWindow_);
}

void TemplateListRow::on_unrealize() {
  if (menuWindow_) {
    gtk_widget_unregister_window(GTK_WIDGET(gobj()), menuWindow_);
    gdk_window_destroy(menuWindow_);
    menuWindow_ = nullptr;
  }
  hovered_ = pressed_ = false;
  Gtk::ListBoxRow::on_unrealize();
}

void TemplateListRow::on_map() {
  Gtk::ListBoxRow::on_map();
  if (menuWindow_) gdk_window_show(menuWindow_);
}

void TemplateListRow::on_unmap() {
  if (menuWindow_) gdk_window_hide(menuWindow_);
  hovered_ = pressed_ = false;
  Gtk::ListBoxRow::on_unmap();
}

void TemplateListRow::paintGlyph(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Pango::Layout>& layout,
                                 int x, int y, int w, int h, GtkStyleContext* style) const {
  // Centred in its box as a label with the middle alignments draws.
  const PangoRectangle logical = logicalPixels(layout);
  const double gx = std::floor(x + 0.5 * (w - logical.width) - logical.x);
  const double gy = std::floor(y + std::max((h - logical.height) * 0.5, 0.0));
  if (style) {
    gtk_render_layout(style, cr->cobj(), gx, gy, layout->gobj());
    return;
  }
  setSource(cr, look_->text);
  cr->move_to(gx, gy);
  pango_cairo_show_layout(cr->cobj(), layout->gobj());
}

bool TemplateListRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The row's own background, selection and focus, as the list draws any row.
  Gtk::ListBoxRow::on_draw(cr);
  place(get_allocated_width());
  const auto& g = *geometry_;
  paintGlyph(cr, look_->glyph(icon_, kIconSize).layout, g.icon.get_x(), g.icon.get_y(), g.icon.get_width(),
             g.icon.get_height());

  const PangoRectangle logical = logicalPixels(titleLayout_);
  setSource(cr, look_->text);
  cr->move_to(std::floor(g.titleBox.get_x() - logical.x),
              std::floor(g.titleBox.get_y() + std::max((g.titleBox.get_height() - logical.height) * 0.5, 0.0)));
  pango_cairo_show_layout(cr->cobj(), titleLayout_->gobj());

  GtkWidget* self = GTK_WIDGET(gobj());
  const auto& box = look_->buttonBox(self);
  const GtkStateFlags inherited = static_cast<GtkStateFlags>(
      gtk_widget_get_state_flags(self) &
      (GTK_STATE_FLAG_BACKDROP | GTK_STATE_FLAG_INSENSITIVE | GTK_STATE_FLAG_DIR_LTR | GTK_STATE_FLAG_DIR_RTL));
  const GtkStateFlags own = hovered_ ? static_cast<GtkStateFlags>(GTK_STATE_FLAG_PRELIGHT |
                                                                  (pressed_ ? GTK_STATE_FLAG_ACTIVE : 0))
                                     : GTK_STATE_FLAG_NORMAL;
  GtkStyleContext* button = look_->button(self, static_cast<GtkStateFlags>(inherited | own));
  const int bx = g.button.get_x() + box.margin.get_left(), by = g.button.get_y() + box.margin.get_top();
  const int bw = g.button.get_width() - box.margin.get_left() - box.margin.get_right();
  const int bh = g.button.get_height() - box.margin.get_top() - box.margin.get_bottom();
  gtk_render_background(button, cr->cobj(), bx, by, bw, bh);
  gtk_render_frame(button, cr->cobj(), bx, by, bw, bh);
  paintGlyph(cr, look_->glyph(kRowMoreIcon, kMoreSize).layout, bx + box.frame.get_left(), by + box.frame.get_top(),
             bw - box.frame.get_left() - box.frame.get_right(), bh - box.frame.get_top() - box.frame.get_bottom(),
             look_->buttonLabel(self, static_cast<GtkStateFlags>(inherited | own)));

  setSource(cr, look_->rule);
  cr->rectangle(g.rule.get_x(), g.rule.get_y(), g.rule.get_width(), g.rule.get_height());
  cr->fill();
  return false;
}

bool TemplateListRow::on_button_press_event(GdkEventButton* event) {
  if (event->window != menuWindow_ || event->button != GDK_BUTTON_PRIMARY) return Gtk::ListBoxRow::on_button_press_event(event);
  if (event->type == GDK_BUTTON_PRESS) {
    pressed_ = true;
    queue_draw();
  }
  // The list neither selects nor activates the row under its menu button.
  return true;
}

bool TemplateListRow::on_button_release_event(GdkEventButton* event) {
  if (event->window != menuWindow_ || event->button != GDK_BUTTON_PRIMARY) return Gtk::ListBoxRow::on_button_release_event(event);
  const bool clicked = pressed_ && hovered_;
  pressed_ = false;
  queue_draw();
  if (clicked && onMenu_) onMenu_();
  return true;
}

bool TemplateListRow::on_enter_notify_event(GdkEventCrossing* event) {
  if (event->window != menuWindow_) return Gtk::ListBoxRow::on_enter_notify_event(event);
  hovered_ = true;
  queue_draw();
  return false;
}

bool TemplateListRow::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->window != menuWindow_) return Gtk::ListBoxRow::on_leave_notify_event(event);
  hovered_ = false;
  queue_draw();
  return false;
}

void TemplateListRow::on_grab_notify(bool wasGrabbed) {
  Gtk::ListBoxRow::on_grab_notify(wasGrabbed);
  // A pop-up taking the pointer (the menu opened) ends a press, as it does for a button; the hover ends with the
  // leave that the toolkit sends for the grab.
  if (!wasGrabbed && pressed_) {
    pressed_ = false;
    queue_draw();
  }
}

void TemplateListRow::on_style_updated() {
  Gtk::ListBoxRow::on_style_updated();
  // The name is laid out in the theme's font, not the row's style: it is laid out again only when the list's font
  // context changed. A new row is styled in its first frame, after it was laid out to be measured.
  if (titleLayout_ && pango_context_get_serial(look_->context()->gobj()) != titleContextSerial_) titleLayout_.reset();
  geometry_.reset();
  queue_resize();
}

Gdk::Rectangle TemplateListRow::menuArea() const {
  place(get_allocated_width());
  return geometry_->button;
}

Gdk::Rectangle TemplateListRow::ruleArea() const {
  place(get_allocated_width());
  return geometry_->rule;
}

Pango::FontDescription TemplateListRow::titleFont() const { return look_->title; }

std::vector<platform::ui::PaintedCell> TemplateListRow::paintedCells() const {
  place(get_allocated_width());
  const auto& g = *geometry_;
  auto cell = [](const Gdk::Rectangle& r, std::string text, std::string name) {
    platform::ui::PaintedCell c;
    c.x = r.get_x();
    c.y = r.get_y();
    c.w = r.get_width();
    c.h = r.get_height();
    c.text = std::move(text);
    c.name = std::move(name);
    return c;
  };
  return {cell(g.icon, look_->glyph(icon_, kIconSize).layout->get_text(), {}),
          cell(g.titleBox, title_, "dm_template_row_title"),
          cell(g.button, look_->glyph(kRowMoreIcon, kMoreSize).layout->get_text(), menuName_)};
}

}  // namespace veltra::document_manager
