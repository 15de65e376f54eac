#pragma once
// Copy operations take an optional Wrapped for a nullable field: no argument keeps the field, Wrapped() sets
// it to null and Wrapped(value) sets the value.

#include <optional>
#include <utility>

namespace veltra::core {

template <class T>
struct Wrapped {
  std::optional<T> value;

  Wrapped() = default;
  explicit Wrapped(std::optional<T> v) : value(std::move(v)) {}

  friend bool operator==(const Wrapped&, const Wrapped&) = default;
};

// The field's value after a copy given `argument`.
template <class T>
std::optional<T> applyWrapped(const std::optional<Wrapped<T>>& argument, const std::optional<T>& current) {
  return argument ? argument->value : current;
}

}  // namespace veltra::core
