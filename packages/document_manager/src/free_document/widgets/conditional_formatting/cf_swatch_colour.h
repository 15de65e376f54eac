#pragma once
// The colour a rule's swatch paints: the rule's own when it reads, else the given default.

#include <cairomm/context.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {

inline void setCfSwatchSource(const Cairo::RefPtr<Cairo::Context>& cr, const std::optional<std::string>& hex, double r,
                              double g, double b) {
  if (hex) {
    try {
      auto c = colorFromHex(*hex);
      cr->set_source_rgba(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.alpha() / 255.0);
      return;
    } catch (const std::invalid_argument&) {
    }
  }
  cr->set_source_rgb(r, g, b);
}

}  // namespace veltra::document_manager
