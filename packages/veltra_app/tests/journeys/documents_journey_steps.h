#pragma once
// What the documents' journeys look for the same way: the home's list of templates.

#include <optional>
#include <string>
#include <vector>

#include "journey.h"

namespace veltra::app::journeys {

inline Find namedWith(std::string prefix, std::string text) {
  Find f = namedFrom(std::move(prefix));
  f.label = std::move(text);
  return f;
}

// A lone glyph of the icon font (a private-use code point), as the icons' labels show.
inline bool iconGlyph(const std::string& text) {
  const auto lead = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  return text.size() == 3 && (lead == 0xEE || lead == 0xEF);
}

// The label that names the template in the list's row `row`; none while the row is not shown.
inline std::optional<Seen> nameLabel(Journey& j, int row) {
  for (const auto& shown : j.findAll(inside(namedFrom("dm_template_row:", row), ofType("GtkLabel")))) {
    if (!shown.text().empty() && !iconGlyph(shown.text())) return shown;
  }
  return std::nullopt;
}

// The names the home's list shows, top to bottom.
inline std::vector<std::string> templateNames(Journey& j) {
  std::vector<std::string> names;
  const int rows = static_cast<int>(j.findAll(namedFrom("dm_template_row:")).size());
  for (int i = 0; i < rows; ++i) {
    const auto shown = nameLabel(j, i);
    names.push_back(shown ? shown->text() : std::string());
  }
  return names;
}

}  // namespace veltra::app::journeys
