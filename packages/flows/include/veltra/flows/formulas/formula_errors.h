#pragma once
// Failures of the formula services: a bad argument (named), a call in the wrong state.

#include <stdexcept>
#include <string>

namespace veltra::flows {

class FormulaArgumentError : public std::invalid_argument {
 public:
  FormulaArgumentError(std::string argument, const std::string& message)
      : std::invalid_argument(message), argument_(std::move(argument)) {}
  const std::string& argument() const { return argument_; }

 private:
  std::string argument_;
};

class FormulaStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace veltra::flows
