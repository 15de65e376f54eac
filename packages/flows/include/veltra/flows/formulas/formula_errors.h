#pragma once
// Failures of the formula services: a bad argument (named), a call in the wrong state.

#include <optional>
#include <stdexcept>
#include <string>

namespace veltra::flows {

class FormulaArgumentError : public std::invalid_argument {
 public:
  FormulaArgumentError(std::string argument, const std::string& message,
                       std::optional<std::string> value = std::nullopt)
      : std::invalid_argument(message), argument_(std::move(argument)), value_(std::move(value)) {}
  const std::string& argument() const { return argument_; }
  // The refused value, as text, where the caller gave it (a formula's name, an identifier).
  const std::optional<std::string>& value() const { return value_; }

 private:
  std::string argument_;
  std::optional<std::string> value_;
};

class FormulaStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace veltra::flows
