#include "veltra/document_manager/form_document/table/form_column_label.h"

#include <glibmm/main.h>
#include <glibmm/ustring.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "veltra/core/shared/theme/app_theme.h"

namespace veltra::document_manager {

std::string columnLabelTooltip(const std::string& text) {
  const Glib::ustring whole(text);
  if (whole.size() <= kColumnLabelTooltipLimit) return text;
  // Cut between characters, never inside one.
  return whole.substr(0, kColumnLabelTooltipLimit).raw() + "…";
}

FormColumnLabel::FormColumnLabel(std::string text, bool mandatory, Changed onChanged,
                                 std::function<void()> onStartEditing)
    : mandatory_(mandatory), onChanged_(std::move(onChanged)), onStartEditing_(std::move(onStartEditing)) {
  get_style_context()->add_class("form-column-label");
  label_.set_xalign(0);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  // As wide as its column, however long the text.
  label_.set_width_chars(1);
  label_.set_max_width_chars(1);
  label_.set_hexpand(true);
  field_.set_has_frame(false);
  field_.set_hexpand(true);
  field_.set_width_chars(1);
  stack_.add(label_, "showing");
  stack_.add(field_, "editing");
  stack_.set_visible_child("showing");
  stack_.set_hhomogeneous(true);
  add(stack_);
  setText(std::move(text));

  add_events(Gdk::BUTTON_PRESS_MASK);
  signal_button_press_event().connect([this](GdkEventButton* e) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || !editable() || editing_) return false;
    startEditing();
    return true;
  });
  field_.signal_activate().connect([this] { commit(); });
  field_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    // Not while the focus goes away inside the toolkit's own handling of the event.
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (auto live = alive.lock(); live && *live && editing_) commit();
    });
    return false;
  });
  field_.signal_key_press_event().connect(
      [this](GdkEventKey* key) {
        if (key->keyval != GDK_KEY_Escape) return false;
        cancel();
        return true;
      },
      false);
}

FormColumnLabel::~FormColumnLabel() { *alive_ = false; }

void FormColumnLabel::setText(std::string text) {
  text_ = std::move(text);
  const std::string shown = mandatory_ ? text_ + "*" : text_;
  label_.set_text(shown);
  label_.set_tooltip_text(columnLabelTooltip(shown));
}

void FormColumnLabel::setLook(const ElementContainerHeadersConfig& headers) {
  Pango::AttrList attrs;
  auto family = Pango::Attribute::create_attr_family("Montserrat");
  attrs.insert(family);
  auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(headers.fontSize * PANGO_SCALE)));
  attrs.insert(size);
  auto weight = Pango::Attribute::create_attr_weight(headers.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_MEDIUM);
  attrs.insert(weight);
  if (headers.italic) {
    auto italic = Pango::Attribute::create_attr_style(Pango::STYLE_ITALIC);
    attrs.insert(italic);
  }
  if (headers.underline) {
    auto underline = Pango::Attribute::create_attr_underline(Pango::UNDERLINE_SINGLE);
    attrs.insert(underline);
  }
  auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(std::lround(-0.85 * PANGO_SCALE)));
  attrs.insert(spacing);
  pango_attr_list_insert(attrs.gobj(), pango_attr_line_height_new(1.5));
  const core::Color colour = core::mainTheme().colorScheme.onSurfaceVariantOrOnSurface();
  auto foreground = Pango::Attribute::create_attr_foreground(static_cast<guint16>(colour.red() * 257),
                                                             static_cast<guint16>(colour.green() * 257),
                                                             static_cast<guint16>(colour.blue() * 257));
  attrs.insert(foreground);
  label_.set_attributes(attrs);
  const float x = headers.alignment == TextAlign::center                                   ? 0.5f
                  : headers.alignment == TextAlign::right || headers.alignment == TextAlign::end ? 1.0f
                                                                                                 : 0.0f;
  label_.set_xalign(x);
  field_.set_alignment(x);
}

void FormColumnLabel::indent(int pixels) {
  auto provider = Gtk::CssProvider::create();
  const std::string padding = std::to_string(std::max(0, pixels)) + "px";
  provider->load_from_data("label, entry { padding-left: " + padding + "; padding-right: " + padding + "; }");
  label_.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  field_.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void FormColumnLabel::startEditing() {
  if (!editable() || editing_) return;
  editing_ = true;
  field_.set_text(text_);
  stack_.set_visible_child("editing");
  field_.grab_focus();
  field_.select_region(0, -1);
  if (onStartEditing_) onStartEditing_();
}

void FormColumnLabel::leave() {
  editing_ = false;
  stack_.set_visible_child("showing");
  // The focus goes back to the window, not to the next field.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
}

void FormColumnLabel::commit() {
  if (!editing_) return;
  const std::string typed = field_.get_text();
  leave();
  // Blanks go on too: the layout settings then give the column its own name back.
  if (onChanged_) onChanged_(typed);
}

void FormColumnLabel::cancel() {
  if (!editing_) return;
  leave();
}

}  // namespace veltra::document_manager
