#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_views.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cctype>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_export_aware.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_service.h"
#include "veltra/document_manager/free_document/widgets/conditional_formatting/cf_rule_texts.h"
#include "veltra/platform/locator/locator.h"
#include "cf_swatch_colour.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kCfvWarningGlyph = 0xE002;
constexpr std::uint32_t kCfvRowsGlyph = 0xE8EE;
constexpr std::uint32_t kCfvSquareGlyph = 0xE835;

std::string cfvText(bool pt, const char* en, const char* ptText) { return pt ? ptText : en; }

std::string cfvCss(core::Color c) {
  char out[40];
  std::snprintf(out, sizeof out, "rgba(%d,%d,%d,%.3f)", c.red(), c.green(), c.blue(), c.alpha() / 255.0);
  return out;
}

void cfvStyle(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + css + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

CfScopeChip::CfScopeChip(ConditionalFormattingScope scope, bool pt) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4) {
  const auto& colours = core::mainTheme().colorScheme;
  auto* icon = Gtk::manage(new core::IconLabel(scope == ConditionalFormattingScope::row ? kCfvRowsGlyph : kCfvSquareGlyph,
                                               14, colours.onSecondaryContainer));
  pack_start(*icon, Gtk::PACK_SHRINK);
  auto text = cfScopeLabel(scope, pt);
  // Upper case in the label's own letters: "Célula" gives "CÉLULA".
  text = Glib::ustring(text).uppercase();
  label_ = Gtk::manage(new Gtk::Label(text));
  cfvStyle(*label_, "font-size: 11px; font-weight: 500; color: " + cfvCss(colours.onSecondaryContainer) + ";");
  pack_start(*label_, Gtk::PACK_SHRINK);
  set_valign(Gtk::ALIGN_CENTER);
  cfvStyle(*this, "background-color: " + cfvCss(colours.secondaryContainer) +
                      "; border-radius: 8px; padding: 2px 6px;");
  show_all_children();
}

std::string CfScopeChip::text() const { return label_->get_text(); }

CfFormatPreviewSwatch::CfFormatPreviewSwatch(ConditionalFormattingFormat format, int width, int height,
                                             std::string sample, bool editorPreview, bool pt)
    : format_(std::move(format)), sample_(std::move(sample)), editorPreview_(editorPreview) {
  set_size_request(width, height);
  set_valign(Gtk::ALIGN_CENTER);
  set_tooltip_text(cfvText(pt, "Preview", "Pré-Visualizar"));
}

void CfFormatPreviewSwatch::setFormat(ConditionalFormattingFormat format) {
  format_ = std::move(format);
  queue_draw();
}

bool CfFormatPreviewSwatch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& colours = core::mainTheme().colorScheme;
  const double w = get_allocated_width(), h = get_allocated_height(), r = std::min(4.0, h / 4);
  auto outline = [&] {
    cr->begin_new_path();
    cr->arc(w - r - 0.5, r + 0.5, r, -M_PI / 2, 0);
    cr->arc(w - r - 0.5, h - r - 0.5, r, 0, M_PI / 2);
    cr->arc(r + 0.5, h - r - 0.5, r, M_PI / 2, M_PI);
    cr->arc(r + 0.5, r + 0.5, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
  };
  outline();
  const auto surface = colours.surface;
  bool filled = format_.backgroundColorHex.has_value() || editorPreview_;
  if (filled) {
    setCfSwatchSource(cr, format_.backgroundColorHex, surface.red() / 255.0, surface.green() / 255.0,
                      surface.blue() / 255.0);
    cr->fill_preserve();
  }
  const auto divider = colours.outlineVariant;
  cr->set_source_rgba(divider.red() / 255.0, divider.green() / 255.0, divider.blue() / 255.0, divider.alpha() / 255.0);
  cr->set_line_width(1);
  cr->stroke();

  auto layout = create_pango_layout(sample_);
  Pango::FontDescription font = get_style_context()->get_font();
  font.set_size((editorPreview_ ? 14 : 12) * PANGO_SCALE);
  if (format_.bold.value_or(false)) font.set_weight(Pango::WEIGHT_BOLD);
  if (format_.italic.value_or(false)) font.set_style(Pango::STYLE_ITALIC);
  layout->set_font_description(font);
  Pango::AttrList attrs;
  if (format_.underline.value_or(false)) {
    auto a = Pango::Attribute::create_attr_underline(Pango::UNDERLINE_SINGLE);
    attrs.insert(a);
  }
  if (format_.strikethrough.value_or(false)) {
    auto a = Pango::Attribute::create_attr_strikethrough(true);
    attrs.insert(a);
  }
  layout->set_attributes(attrs);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  const auto inherited = get_style_context()->get_color(get_state_flags());
  const auto onSurface = colours.onSurface;
  if (editorPreview_) {
    setCfSwatchSource(cr, format_.textColorHex, onSurface.red() / 255.0, onSurface.green() / 255.0,
                      onSurface.blue() / 255.0);
  } else {
    setCfSwatchSource(cr, format_.textColorHex, inherited.get_red(), inherited.get_green(), inherited.get_blue());
  }
  cr->move_to((w - tw) / 2, (h - th) / 2);
  layout->show_in_cairo_context(cr);
  return true;
}

ConditionalFormattingWarningIcon::ConditionalFormattingWarningIcon()
    : core::IconLabel(kCfvWarningGlyph, 18, core::mainTheme().colorScheme.error) {
  set_name("cf_warning_icon");
}

ConditionalFormattingWarningBadge::ConditionalFormattingWarningBadge(const std::string& message) {
  set_visible_window(false);
  auto* icon = Gtk::manage(new ConditionalFormattingWarningIcon());
  add(*icon);
  set_tooltip_text(message);
  set_valign(Gtk::ALIGN_CENTER);
  show_all_children();
}

Gtk::Widget* conditionalFormattingReadWarning(platform::locator::Locator& locator, Tsid elementId, bool pt) {
  auto* holder = buildExportAware(locator, [elementId, pt](bool exporting) -> Gtk::Widget* {
    if (exporting) return nullptr;
    auto* badge = Gtk::manage(new ConditionalFormattingWarningBadge(
        cfvText(pt, "Some conditional formatting rules could not be read and are not applied.",
                "Algumas regras de formatação condicional não puderam ser lidas e não são aplicadas.")));
    badge->set_name("cf_parse_warning_" + elementId.toString());
    return badge;
  });
  holder->set_halign(Gtk::ALIGN_END);
  holder->set_valign(Gtk::ALIGN_START);
  return holder;
}

bool CfDiagnosticsList::set(std::vector<CfDiagnostic> diagnostics) {
  if (diagnostics == value_) return false;
  value_ = std::move(diagnostics);
  // A listener may remove itself.
  auto listeners = listeners_;
  for (auto& [id, listener] : listeners) listener();
  return true;
}

std::uint64_t CfDiagnosticsList::addListener(std::function<void()> listener) {
  const auto id = next_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void CfDiagnosticsList::removeListener(std::uint64_t id) { listeners_.erase(id); }

void cfPublishDiagnosticsAfterFrame(const std::shared_ptr<CfDiagnosticsList>& list, std::vector<CfDiagnostic> diagnostics) {
  if (!list || list->value() == diagnostics) return;
  Glib::signal_idle().connect_once([weak = std::weak_ptr<CfDiagnosticsList>(list), d = std::move(diagnostics)]() mutable {
    if (auto held = weak.lock()) held->set(std::move(d));
  });
}

CfDiagnosticsHost::CfDiagnosticsHost(Builder builder, platform::locator::Locator* locator, bool pt) : pt_(pt) {
  set_name("cf_diagnostics_host");
  set_visible_window(false);
  if (locator && locator->isRegistered<ExportPdfService>()) export_ = locator->get<ExportPdfService>();
  if (auto* view = builder(list_)) {
    add(*view);
    view->show();
  }
  listListener_ = list_->addListener([this] { showTooltip(); });
  if (export_) exportListener_ = export_->isExportingNotifier().addListener([this] { showTooltip(); });
  showTooltip();
}

CfDiagnosticsHost::~CfDiagnosticsHost() {
  list_->removeListener(listListener_);
  if (export_) export_->isExportingNotifier().removeListener(exportListener_);
}

std::string CfDiagnosticsHost::tooltipShown() const {
  return get_has_tooltip() ? std::string(get_tooltip_text()) : std::string();
}

void CfDiagnosticsHost::showTooltip() {
  const bool exporting = export_ && export_->isExporting();
  const auto text = exporting ? std::string() : cfDiagnosticsText(list_->value(), pt_);
  if (text.empty()) {
    set_has_tooltip(false);
  } else {
    set_tooltip_text(text);
  }
}

}  // namespace veltra::document_manager
