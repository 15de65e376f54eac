#pragma once
// A service locator: one per window, no global instance. Entries are keyed by a type and an optional instance
// name (the empty name means unnamed) and hold std::shared_ptr<T>. A locator belongs to its window's loop and
// is not thread-safe.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veltra::platform::locator {

class LocatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A lookup of something that is not registered (or cannot be made now).
class LocatorStateError : public LocatorError {
 public:
  using LocatorError::LocatorError;
};

// A registration that clashes with an existing one.
class LocatorRegistrationError : public LocatorError {
 public:
  using LocatorError::LocatorError;
};

// Parameters that the registered factory does not take, or a null instance.
class LocatorArgumentError : public LocatorError {
 public:
  using LocatorError::LocatorError;
};

namespace detail {

std::string typeName(const std::type_info& type);

using Maker = std::function<std::shared_ptr<void>(const std::any&, const std::any&)>;

enum class Kind { singleton, lazySingleton, factory, factoryParam };

struct Entry {
  Kind kind;
  std::string name;
  std::shared_ptr<void> instance;
  Maker make;
  bool making = false;
  std::uint64_t order = 0;
};

// A factory parameter from its type-erased form; an absent parameter is the type's empty value.
template <class P>
P parameter(const std::any& value, int position, const std::type_info& owner) {
  if constexpr (std::is_same_v<P, std::any>) {
    return value;
  }
  if (!value.has_value()) {
    if constexpr (std::is_default_constructible_v<P>) {
      return P{};
    } else {
      throw LocatorArgumentError("The factory of " + typeName(owner) + " needs parameter " +
                                 std::to_string(position) + " of type " + typeName(typeid(P)));
    }
  }
  if (const P* p = std::any_cast<P>(&value)) return *p;
  throw LocatorArgumentError("The factory of " + typeName(owner) + " takes parameter " + std::to_string(position) +
                             " of type " + typeName(typeid(P)) + ", not " + typeName(value.type()));
}

}  // namespace detail

class Locator {
 public:
  Locator();
  ~Locator();
  Locator(const Locator&) = delete;
  Locator& operator=(const Locator&) = delete;

  // Off by default: a second unnamed registration of one type fails. When on, unnamed lookups give the first.
  void setAllowMultipleUnnamed(bool allow) { allowMultipleUnnamed_ = allow; }
  bool allowsMultipleUnnamed() const { return allowMultipleUnnamed_; }

  template <class T>
  void registerSingleton(std::shared_ptr<T> instance, std::string_view name = {}) {
    if (!instance) throw LocatorArgumentError("Cannot register a null instance of " + detail::typeName(typeid(T)));
    add(typeid(T), detail::Entry{detail::Kind::singleton, std::string(name), std::move(instance), {}});
  }

  // Made on the first lookup, then kept.
  template <class T, class F>
  void registerLazySingleton(F factory, std::string_view name = {}) {
    add(typeid(T), detail::Entry{detail::Kind::lazySingleton, std::string(name), nullptr, noParams<T>(std::move(factory))});
  }

  // Made anew on every lookup.
  template <class T, class F>
  void registerFactory(F factory, std::string_view name = {}) {
    add(typeid(T), detail::Entry{detail::Kind::factory, std::string(name), nullptr, noParams<T>(std::move(factory))});
  }

  // Made anew on every lookup from two parameters; a lookup without parameters passes P1{} and P2{}.
  template <class T, class P1, class P2, class F>
  void registerFactoryParam(F factory, std::string_view name = {}) {
    detail::Maker make = [f = std::move(factory)](const std::any& a, const std::any& b) -> std::shared_ptr<void> {
      std::shared_ptr<T> made = f(detail::parameter<P1>(a, 1, typeid(T)), detail::parameter<P2>(b, 2, typeid(T)));
      return made;
    };
    add(typeid(T), detail::Entry{detail::Kind::factoryParam, std::string(name), nullptr, std::move(make)});
  }

  // Throws LocatorStateError when nothing is registered under the type and name.
  template <class T>
  std::shared_ptr<T> get(std::string_view name = {}) {
    return std::static_pointer_cast<T>(resolve(typeid(T), name, {}, {}));
  }

  template <class T, class P1, class P2>
  std::shared_ptr<T> getWithParams(P1 first, P2 second, std::string_view name = {}) {
    return std::static_pointer_cast<T>(resolve(typeid(T), name, std::any(std::move(first)), std::any(std::move(second))));
  }

  // Every entry of the type, named or not, in registration order. Throws LocatorStateError when there is none.
  template <class T>
  std::vector<std::shared_ptr<T>> getAll() {
    std::vector<std::shared_ptr<T>> all;
    for (auto& made : resolveAll(typeid(T))) all.push_back(std::static_pointer_cast<T>(std::move(made)));
    return all;
  }

  // With the empty name: whether any unnamed entry of the type exists.
  template <class T>
  bool isRegistered(std::string_view name = {}) const {
    return contains(typeid(T), name);
  }

  // Removes the named entry, or with the empty name every unnamed entry of the type. Throws LocatorStateError
  // when there is none.
  template <class T>
  void unregister(std::string_view name = {}) {
    remove(typeid(T), name);
  }

  // Drops every entry, the latest registered first.
  void reset();

 private:
  template <class T, class F>
  static detail::Maker noParams(F factory) {
    return [f = std::move(factory)](const std::any&, const std::any&) -> std::shared_ptr<void> {
      std::shared_ptr<T> made = f();
      return made;
    };
  }

  void add(const std::type_info& type, detail::Entry entry);
  std::shared_ptr<void> resolve(const std::type_info& type, std::string_view name, const std::any& first,
                                const std::any& second);
  std::vector<std::shared_ptr<void>> resolveAll(const std::type_info& type);
  std::shared_ptr<void> make(const std::type_info& type, const std::shared_ptr<detail::Entry>& entry,
                             const std::any& first, const std::any& second);
  bool contains(const std::type_info& type, std::string_view name) const;
  void remove(const std::type_info& type, std::string_view name);

  bool allowMultipleUnnamed_ = false;
  std::uint64_t nextOrder_ = 0;
  std::unordered_map<std::type_index, std::vector<std::shared_ptr<detail::Entry>>> entries_;
};

}  // namespace veltra::platform::locator
