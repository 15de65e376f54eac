#include "annotate_video_cut/widgets/annotations_timeline/timeline_settings_view.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <glibmm/markup.h>
#include <gtkmm/separator.h>

#include "annotate_video_cut/widgets/annotations_timeline/timeline_gtk.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

namespace {

Gtk::Label* iconOf(const char* utf8, double px, Argb colour, Argb disabled) {
  auto* label = Gtk::make_managed<Gtk::Label>(utf8);
  // The glyph's size in logical pixels, as every size of the timeline is.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_family_new("Symbols Outlined"));
  pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>(px * PANGO_SCALE)));
  gtk_label_set_attributes(label->gobj(), attrs);
  pango_attr_list_unref(attrs);
  label->override_color(timelineRgba(colour));
  label->override_color(timelineRgba(platform::scene::withAlpha(disabled, 0.5)), Gtk::STATE_FLAG_INSENSITIVE);
  return label;
}

Gtk::Label* section(const std::string& title) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup("<b>" + Glib::Markup::escape_text(title) + "</b>");
  label->set_xalign(0);
  return label;
}

}  // namespace

TimelineSettingsView::TimelineSettingsView(TimelineTheme theme, bool pt, double zoom, Callbacks callbacks)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2),
      theme_(std::move(theme)),
      callbacks_(std::move(callbacks)),
      field_(zoom, [this](double z) {
        if (callbacks_.zoom) callbacks_.zoom(z);
      }),
      viewAll_(pt ? "Ver tudo" : "View all"),
      viewSelected_(pt ? "Ver elementos selecionados" : "View selected elements"),
      magnify_(pt ? "Ampliar" : "Magnify"),
      reduce_(pt ? "Reduzir" : "Reduce") {
  const auto& m = theme_.metrics;
  set_size_request(static_cast<int>(m.sideColumnWidth), -1);
  // Beside the ruler and the rows: the header row above keeps an empty corner (the view's inset, the header row
  // and its gap), and the view's lower inset stays below.
  set_margin_top(static_cast<int>(8 + m.overviewHeight + m.overviewGap));
  set_margin_bottom(8);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  sideButton(group_, "\xee\x8b\x87", pt ? "Agrupar as anotações selecionadas" : "Group selected annotations");  // U+E2C7
  sideButton(remove_, "\xee\xa4\xae", pt ? "Remover os elementos selecionados" : "Remove selected elements");  // U+E92E
  sideButton(settings_, "\xee\xa2\xb8", pt ? "Configurações da timeline" : "Timeline settings");              // U+E8B8
  if (!m.isTouch()) sideButton(fit_, "\xee\xa8\x90", pt ? "Ajustar ao corte" : "Fit cut");                    // U+EA10
  connectHandler(group_.signal_clicked(), [this] {
    if (callbacks_.group) callbacks_.group();
  });
  connectHandler(remove_.signal_clicked(), [this] {
    if (callbacks_.removeSelected) callbacks_.removeSelected();
  });
  connectHandler(fit_.signal_clicked(), [this] {
    if (callbacks_.fitCut) callbacks_.fitCut();
  });
  connectHandler(settings_.signal_clicked(), [this] { menu_.popup(); });

  pager_.override_color(timelineRgba(theme_.textSecondary));
  pager_.set_ellipsize(Pango::ELLIPSIZE_END);
  pager_.set_single_line_mode(true);
  {
    // A pixel under the ruler's size, so "47–50 / 50" fits the column.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_size_new_absolute(static_cast<int>((m.rulerFontSize - 1) * PANGO_SCALE)));
    gtk_label_set_attributes(pager_.gobj(), attrs);
    pango_attr_list_unref(attrs);
  }
  column_.pack_end(pager_, false, false);

  // The settings menu. Its "Timeline" and "Zoom" groups are titled sections of the one pop-over, not submenus:
  // both show at once with nothing more to open, and the zoom field keeps its place while its buttons step it.
  viewSelected_.join_group(viewAll_);
  menuBox_.set_border_width(8);
  menuBox_.pack_start(*section("Timeline"), false, false);
  menuBox_.pack_start(viewAll_, false, false);
  menuBox_.pack_start(viewSelected_, false, false);
  menuBox_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  menuBox_.pack_start(*section("Zoom"), false, false);
  zoomEntry_.set_size_request(280, -1);
  zoomEntry_.set_text(field_.text());
  menuBox_.pack_start(zoomEntry_, false, false);
  menuBox_.pack_start(magnify_, false, false);
  menuBox_.pack_start(reduce_, false, false);
  menuBox_.pack_start(*Gtk::make_managed<Gtk::Separator>(), false, false);
  auto* outside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  outside->pack_start(*iconOf("\xee\x85\x8e", 18, theme_.textPrimary, theme_.textSecondary), false, false);  // U+E14E
  outside->pack_start(*Gtk::make_managed<Gtk::Label>(pt ? "Remover o que está fora do corte" : "Remove what's outside the cut"),
                      false, false);
  removeOutside_.add(*outside);
  removeOutside_.set_relief(Gtk::RELIEF_NONE);
  menuBox_.pack_start(removeOutside_, false, false);
  if (m.isTouch()) {
    auto* fitEntry = Gtk::make_managed<Gtk::Button>();
    auto* fitRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    fitRow->pack_start(*iconOf("\xee\xa8\x90", 18, theme_.textPrimary, theme_.textSecondary), false, false);  // U+EA10
    fitRow->pack_start(*Gtk::make_managed<Gtk::Label>(pt ? "Ajustar ao corte" : "Fit cut"), false, false);
    fitEntry->add(*fitRow);
    fitEntry->set_relief(Gtk::RELIEF_NONE);
    connectHandler(fitEntry->signal_clicked(), [this] {
      menu_.popdown();
      if (callbacks_.fitCut) callbacks_.fitCut();
    });
    menuBox_.pack_start(*fitEntry, false, false);
  }
  menuBox_.show_all();
  menu_.add(menuBox_);
  menu_.set_relative_to(settings_);
  menu_.set_position(Gtk::POS_LEFT);
  menu_.get_style_context()->add_class("menu");

  connectHandler(viewAll_.signal_toggled(), [this] {
    if (!settingMode_ && viewAll_.get_active() && callbacks_.viewMode) callbacks_.viewMode(TimelineViewModeChoice::all);
  });
  connectHandler(viewSelected_.signal_toggled(), [this] {
    if (!settingMode_ && viewSelected_.get_active() && callbacks_.viewMode) {
      callbacks_.viewMode(TimelineViewModeChoice::selectedAnnotations);
    }
  });
  // The entry reports a change before it moves its caret past typed text: the caret after the edit is taken from
  // the edit itself.
  zoomEntry_.signal_insert_text().connect(
      [this](const Glib::ustring& text, int* position) {
        if (!writingField_) editCaret_ = *position + static_cast<int>(text.size());
      },
      false);
  zoomEntry_.signal_delete_text().connect(
      [this](int start, int) {
        if (!writingField_) editCaret_ = start;
      },
      false);
  connectHandler(zoomEntry_.signal_changed(), [this] {
    if (writingField_) return;
    // The field moves the caret over what its filter takes out or adds.
    std::string text = zoomEntry_.get_text().raw();
    field_.userChanged(text, editCaret_.value_or(zoomEntry_.get_position()));
    editCaret_.reset();
    showField();
  });
  connectHandler(magnify_.signal_clicked(), [this] { field_.magnify(); });
  connectHandler(reduce_.signal_clicked(), [this] { field_.reduce(); });
  connectHandler(removeOutside_.signal_clicked(), [this] {
    menu_.popdown();
    if (callbacks_.removeOutsideCut) callbacks_.removeOutsideCut();
  });
  setSelection(false, false, false);
}

void TimelineSettingsView::sideButton(Gtk::Button& button, const char* icon, const std::string& tooltip) {
  const auto& m = theme_.metrics;
  button.add(*iconOf(icon, 0.62 * m.sideButtonSize, theme_.textPrimary, theme_.textSecondary));
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_size_request(static_cast<int>(m.sideButtonSize), static_cast<int>(m.sideButtonSize));
  button.set_tooltip_text(tooltip);
  button.set_halign(Gtk::ALIGN_CENTER);
  // A square of the side button size: no padding of the toolkit's own.
  auto style = Gtk::CssProvider::create();
  const std::string side = std::to_string(static_cast<int>(m.sideButtonSize)) + "px";
  style->load_from_data("button { padding: 0; border: none; min-width: " + side + "; min-height: " + side + "; }");
  button.get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  column_.pack_start(button, false, false);
}

void TimelineSettingsView::showField() {
  if (zoomEntry_.get_text().raw() == field_.text()) return;
  writingField_ = true;
  zoomEntry_.set_text(field_.text());
  zoomEntry_.set_position(field_.caret());
  writingField_ = false;
  // A key's insertion places the entry's caret after the change is told; the field's caret goes in after it.
  caretPlacing_.disconnect();
  caretPlacing_ = Glib::signal_idle().connect([this] {
    zoomEntry_.set_position(field_.caret());
    return false;
  });
}

void TimelineSettingsView::setSelection(bool canGroup, bool hasSelection, bool hasAnnotationSelected) {
  group_.set_sensitive(canGroup);
  remove_.set_sensitive(hasSelection);
  viewSelected_.set_sensitive(hasAnnotationSelected);
}

void TimelineSettingsView::setViewMode(TimelineViewModeChoice mode) {
  settingMode_ = true;
  (mode == TimelineViewModeChoice::all ? viewAll_ : viewSelected_).set_active(true);
  settingMode_ = false;
}

void TimelineSettingsView::setZoomConfigured(double zoom) {
  field_.zoomConfigured(zoom);
  showField();
}

}  // namespace veltra::match_analysis::annotate
