#pragma once
// The command line of dev_backend.

#include <stdexcept>
#include <string>

#include "server.h"

namespace veltra::dev_backend {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError for an unknown flag or a bad value. No --data: nothing to serve (usage is shown).
ServerOptions parseArguments(int argc, char** argv);
std::string usageText();

}  // namespace veltra::dev_backend
