#pragma once

#include <stdexcept>

namespace veltra::core {

// A value outside the range that a date, time or number can hold.
class RangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace veltra::core
