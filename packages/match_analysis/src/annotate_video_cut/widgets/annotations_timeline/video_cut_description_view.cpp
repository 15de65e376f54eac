#include "annotate_video_cut/widgets/annotations_timeline/video_cut_description_view.h"

#include <glib.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

namespace {

void styleWith(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

std::string displayableDescription(const std::string& description) {
  if (g_utf8_validate(description.data(), static_cast<gssize>(description.size()), nullptr)) return description;
  gchar* valid = g_utf8_make_valid(description.data(), static_cast<gssize>(description.size()));
  std::string repaired(valid);
  g_free(valid);
  return repaired;
}

VideoCutDescriptionView::VideoCutDescriptionView(std::string description, bool pt,
                                                 std::function<void(const std::string&)> commit,
                                                 std::function<void()> hide)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      given_(std::move(description)),
      shown_(displayableDescription(given_)),
      commit_(std::move(commit)),
      onHide_(std::move(hide)),
      hint_(pt ? "Descrição" : "Description") {
  set_size_request(kWidth, -1);
  stack_.set_margin_start(8);
  stack_.set_margin_end(8);
  stack_.set_margin_top(8);
  stack_.set_margin_bottom(8);
  field_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field_.set_left_margin(16);
  field_.set_top_margin(8);
  field_.set_right_margin(40);  // room for the hide button
  field_.set_bottom_margin(8);
  field_.get_buffer()->set_text(shown_);
  scroller_.add(field_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  stack_.add(scroller_);
  // The field is filled like the editor's other surfaces (the editor is under the alternative theme), rounded and
  // without a border; the text and its hint in the colours that read on that fill.
  const auto& scheme = core::altTheme().colorScheme;
  const std::string fill = core::cssColor(scheme.surfaceContainerHighest);
  styleWith(scroller_, "scrolledwindow { background-color: " + fill +
                           "; background-image: none; border: none; box-shadow: none; border-radius: 4px; }");
  styleWith(field_, "textview, textview text { background-color: transparent; background-image: none; color: " +
                        core::cssColor(scheme.onSurface) + "; font-size: 16px; }");
  const std::string quiet = core::cssColor(scheme.onSurfaceVariantOrOnSurface());
  styleWith(hint_, "label { color: " + quiet + "; font-size: 16px; }");
  styleWith(hideIcon_, "label { color: " + quiet + "; }");

  hint_.set_halign(Gtk::ALIGN_START);
  hint_.set_valign(Gtk::ALIGN_START);
  hint_.set_margin_start(16);
  hint_.set_margin_top(8);
  stack_.add_overlay(hint_);
  stack_.set_overlay_pass_through(hint_, true);

  hideIcon_.set_markup("<span font_family=\"Symbols Outlined\" size=\"18432\">\xee\x97\x8d</span>");  // U+E5CD
  hide_.add(hideIcon_);
  hide_.set_relief(Gtk::RELIEF_NONE);
  hide_.set_size_request(32, 32);
  hide_.set_halign(Gtk::ALIGN_END);
  hide_.set_valign(Gtk::ALIGN_START);
  hide_.set_tooltip_text(pt ? "Ocultar descrição" : "Hide description");
  stack_.add_overlay(hide_);
  pack_start(stack_, true, true);

  connectHandler(field_.signal_focus_out_event(),
      [this](GdkEventFocus*) {
        // The user's text is stored now; the editor's next state tells what the description became.
        commitIfChanged();
        return false;
      },
      false);
  connectHandler(field_.get_buffer()->signal_changed(), [this] { showHint(); });
  connectHandler(hide_.signal_clicked(), [this] {
    commitIfChanged();
    if (onHide_) onHide_();
  });
  showHint();
}

VideoCutDescriptionView::~VideoCutDescriptionView() { commitIfChanged(); }

std::string VideoCutDescriptionView::text() const {
  auto buffer = const_cast<Gtk::TextView&>(field_).get_buffer();
  return buffer->get_text(buffer->begin(), buffer->end()).raw();
}

void VideoCutDescriptionView::commitIfChanged() {
  // A stored description that is not UTF-8 is shown repaired and kept as it is until the user edits it.
  std::string current = text();
  if (current == shown_) return;
  given_ = current;
  shown_ = current;
  if (commit_) commit_(current);
}

void VideoCutDescriptionView::setDescription(const std::string& description) {
  if (description == given_) return;
  // Typed text that is not committed yet is not replaced under the user's hands: it is stored when the field is
  // left, and the editor's state after that tells what the description became.
  if (field_.has_focus() && text() != shown_) return;
  given_ = description;
  shown_ = displayableDescription(description);
  if (text() != shown_) field_.get_buffer()->set_text(shown_);
}

void VideoCutDescriptionView::showHint() { hint_.set_visible(field_.get_buffer()->size() == 0); }

}  // namespace veltra::match_analysis::annotate
