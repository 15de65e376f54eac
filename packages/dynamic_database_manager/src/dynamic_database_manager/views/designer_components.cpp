#include "veltra/dynamic_database_manager/designer/designer_components.h"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include <any>

#include <veltra/core/shared/theme/app_theme.h>
#include <veltra/platform/router/router.h>

#include "veltra/dynamic_database_manager/designer/designer_fields.h"
#include "veltra/dynamic_database_manager/dynamic_database_manager_registration.h"
#include "veltra/dynamic_database_manager/l10n/dynamic_database_manager_localizations.h"

#include <cstdio>

namespace veltra::dynamic_database_manager {

MultiValueSuffixFit multiValueSuffixFit(double width, double textWidth, bool hasIcon, double suffixWidth) {
  MultiValueSuffixFit fit;
  fit.reserved = hasIcon ? 28 : textWidth;
  fit.showsLabel = suffixWidth <= width - fit.reserved - 4;
  return fit;
}

namespace {

std::string hex(std::uint32_t argb) {
  char out[8];
  std::snprintf(out, sizeof out, "#%06X", argb & 0xFFFFFFu);
  return out;
}

int pixelWidth(Gtk::Widget& widget, const std::string& text, const char* cssClass) {
  Gtk::Label probe(text);
  probe.get_style_context()->add_class(cssClass);
  auto layout = widget.create_pango_layout(text);
  // The class's font when the theme gives one; else the widget's own.
  auto context = probe.get_style_context();
  layout->set_font_description(context->get_font(Gtk::STATE_FLAG_NORMAL));
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  return w;
}

}  // namespace

MultiValueOverflowText::MultiValueOverflowText(std::string text, Gtk::Widget* icon, std::string label,
                                               std::string count)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      text_(std::move(text)),
      label_(std::move(label)),
      count_(std::move(count)),
      hasIcon_(icon != nullptr) {
  set_name("ddm_multi_value_text");
  if (icon) {
    icon->set_halign(Gtk::ALIGN_START);
    pack_start(*icon, true, true);
  } else {
    main_.set_text(text_);
    main_.set_ellipsize(Pango::ELLIPSIZE_END);
    main_.set_halign(Gtk::ALIGN_START);
    main_.set_xalign(0);
    main_.get_style_context()->add_class("body-large");
    pack_start(main_, true, true);
  }
  suffix_.set_name("ddm_multi_value_suffix");
  suffix_.get_style_context()->add_class("body-small");
  suffix_.set_halign(Gtk::ALIGN_END);
  pack_start(suffix_, false, false);
  showSuffix(true);
}

void MultiValueOverflowText::showSuffix(bool withLabel) {
  showsLabel_ = withLabel;
  const auto& scheme = core::mainTheme().colorScheme;
  std::string markup;
  if (withLabel)
    markup = "<span foreground=\"" + hex(scheme.outline.value) + "\">" + Glib::Markup::escape_text(label_) + "</span>";
  markup += "<span foreground=\"" + hex(0xFF97781C) + "\">" + Glib::Markup::escape_text(count_) + "</span>";
  suffix_.set_markup(markup);
}

void MultiValueOverflowText::on_size_allocate(Gtk::Allocation& allocation) {
  const int textWidth = hasIcon_ ? 0 : pixelWidth(*this, text_, "body-large");
  const int suffixWidth = pixelWidth(*this, label_ + count_, "body-small");
  const auto fit = multiValueSuffixFit(allocation.get_width(), textWidth, hasIcon_, suffixWidth);
  Gtk::Box::on_size_allocate(allocation);
  if (fit.showsLabel == showsLabel_) return;
  // Not while the toolkit is placing children: the new suffix asks for its own size.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_idle().connect_once([this, alive, shows = fit.showsLabel] {
    if (alive.lock() && shows != showsLabel_) showSuffix(shows);
  });
}

DataSourceEmptyState::DataSourceEmptyState(std::shared_ptr<platform::router::Router> router,
                                           std::function<void()> onReturn, const std::string& localeName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), router_(std::move(router)), onReturn_(std::move(onReturn)) {
  set_name("ddm_data_source_empty_state");
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  const auto& t = lookupDynamicDatabaseManagerLocalizations(core::Locale(localeName))->texts();
  const std::string module = t.moduleShortName;
  // The rounded icon font is not shipped; the outlined one has the same glyph.
  pack_start(*symbolLabel("\xef\x86\x91", 66), false, false);  // U+F191
  auto* title = Gtk::manage(new Gtk::Label(t.createFirstTable));
  title->get_style_context()->add_class("title-medium");
  pack_start(*title, false, false);
  auto* text = Gtk::manage(new Gtk::Label(std::string(t.firstTableStart) + module + t.firstTableMiddle + module +
                                          t.firstTableEnd));
  text->get_style_context()->add_class("body-medium");
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_line_wrap(true);
  text->set_max_width_chars(50);
  pack_start(*text, false, false);
  goTo_.set_label(std::string(t.goTo) + module);
  goTo_.set_name("ddm_data_source_go_to");
  goTo_.set_relief(Gtk::RELIEF_NONE);
  goTo_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(goTo_, false, false);
  goTo_.signal_clicked().connect([this] {
    if (!router_) return;
    std::weak_ptr<bool> alive = alive_;
    auto onReturn = onReturn_;
    // Back once the new table's page has left the stack, however it left.
    router_->pushNamedForResult(kCreateTableRouteName).onComplete([alive, onReturn](const platform::async::Future<std::any>&) {
      if (alive.lock() && onReturn) onReturn();
    });
  });
}

DataSourceEmptyState::~DataSourceEmptyState() { *alive_ = false; }

}  // namespace veltra::dynamic_database_manager
