#pragma once
// What the documents' journeys look for the same way (the home's list and the editor's steps are in journey.h).

#include <string>

#include "journey.h"

namespace veltra::app::journeys {

inline Find namedWith(std::string prefix, std::string text) {
  Find f = namedFrom(std::move(prefix));
  f.label = std::move(text);
  return f;
}

}  // namespace veltra::app::journeys
