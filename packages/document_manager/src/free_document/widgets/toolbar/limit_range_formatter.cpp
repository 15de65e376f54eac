#include "veltra/document_manager/free_document/widgets/toolbar/limit_range_formatter.h"

#include <glibmm/main.h>

#include <charconv>
#include <limits>
#include <memory>
#include <optional>

#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::document_manager {

std::string digitsOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

std::optional<long long> decimalInteger(const std::string& text) {
  if (text.empty() || digitsOnly(text) != text) return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Too many digits for any bound: as large as it gets.
  if (error == std::errc::result_out_of_range) return std::numeric_limits<long long>::max();
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

FormattedEdit LimitRangeTextInputFormatter::formatEditUpdate(const FormattedEdit&, const FormattedEdit& newValue) const {
  auto n = decimalInteger(newValue.text);
  if (n && *n > bound) {
    auto text = std::to_string(bound);
    return {text, text.size()};
  }
  return newValue;
}

void attachLimitRange(Gtk::Entry& entry, int bound) {
  auto inserting = std::make_shared<bool>(false);
  auto* e = &entry;
  // Before the entry's own handler: what it would insert is replaced by what the rules keep.
  entry.signal_insert_text().connect(
      [e, bound, inserting](const Glib::ustring& typed, int* position) {
        if (*inserting) return;
        g_signal_stop_emission_by_name(e->gobj(), "insert-text");
        const std::string digits = digitsOnly(typed.raw());
        if (digits.empty()) return;
        Glib::ustring current = e->get_text();
        Glib::ustring next = current;
        next.insert(static_cast<Glib::ustring::size_type>(*position), digits);
        FormattedEdit before{current.raw(), static_cast<std::size_t>(*position)};
        FormattedEdit after{next.raw(), static_cast<std::size_t>(*position) + digits.size()};
        auto kept = LimitRangeTextInputFormatter{bound}.formatEditUpdate(before, after);
        *inserting = true;
        if (kept == after) {
          e->insert_text(digits, static_cast<int>(digits.size()), *position);
        } else {
          e->set_text(kept.text);
          *position = static_cast<int>(kept.caret);
        }
        *inserting = false;
        // The caret goes after what was kept once the entry has finished with the key press.
        const int caret = *position;
        Glib::signal_idle().connect_once(sigc::track_obj([e, caret] { e->set_position(caret); }, *e));
      },
      false);
}

}  // namespace veltra::document_manager
