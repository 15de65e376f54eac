#pragma once
// What the documents' journeys look for and do the same way: the home's list of templates and a text box opened
// for typing.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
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

// A double tap on the element opens its box for typing; made again if the box did not open, as a user would.
inline void openForTyping(Journey& j, const Seen& element) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    j.doubleClickAt(element);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < limit) {
      if (j.findNow(namedFrom("dm_text_box:"))) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
}

}  // namespace veltra::app::journeys
