#pragma once
// How a screen replaces the route it was opened under, so that restoring or popping out the window shows the
// new route instead (a document that became another one while it was open). The application's window service
// implements it; modules find it in the service locator.

#include <string>

namespace veltra::core {

class CurrentRouteEntryOverride {
 public:
  virtual ~CurrentRouteEntryOverride() = default;
  // Replaces the last entry of the window's route history; a history without entries stays as it is.
  virtual void overrideCurrentEntry(std::string location) = 0;
};

}  // namespace veltra::core
