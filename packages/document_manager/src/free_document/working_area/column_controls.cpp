#include "veltra/document_manager/free_document/working_area/column_controls.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/working_area/table_view_model.h"
#include "veltra/document_manager/free_document/bloc/template_format_input_tables_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_selection_events.h"

namespace veltra::document_manager::working_area {

namespace {

constexpr std::uint32_t kColumnDeleteGlyph = 0xE92E;
constexpr std::uint32_t kColumnSelectGlyph = 0xE5D3;

void styleColumnButton(Gtk::Button& button, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  button.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

ColumnControls::ColumnControls(TemplateFormatBloc& editor) : editor_(editor) {
  set_size_request(30, 60);
  const auto& texts = tableControlTexts(editor_.locale() && core::canonicalLanguageCode(editor_.locale()->languageCode) == "pt");
  delete_.set_tooltip_text(texts.deleteColumn);
  delete_.set_relief(Gtk::RELIEF_NONE);
  delete_.add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kColumnDeleteGlyph), 20));
  delete_.set_size_request(30, 30);
  styleColumnButton(delete_, "button { background: white; border-radius: 4px; padding: 4px; min-width: 0; min-height: 0;"
                       " box-shadow: 0 1px 4px rgba(0,0,0,0.25); }");
  select_.set_tooltip_text(texts.selectColumn);
  select_.add(*Gtk::make_managed<core::IconLabel>(core::outlinedIcon(kColumnSelectGlyph), 20));
  select_.set_size_request(30, 20);
  styleColumnButton(select_, "button { background: #C4C6CF; border-radius: 4px; padding: 0; min-width: 0; min-height: 0; }");
  put(delete_, 0, 0);
  put(select_, 0, 40);
  delete_.signal_clicked().connect([this] { editor_.add<DeleteSelectedColumn>(); });
  select_.signal_clicked().connect([this] { editor_.add<selection::ShowHighlightedRect>(column_); });
  show_all_children();
  delete_.set_no_show_all(true);
  delete_.hide();
}

void ColumnControls::configure(const Rect& column, bool highlighted) {
  column_ = column;
  delete_.set_visible(highlighted);
}

}  // namespace veltra::document_manager::working_area
