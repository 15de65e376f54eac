#pragma once
// Registration helpers on top of the window's locator. They record, per type, the instance names registered
// through them, so that every instance of a type can be enumerated later (all localisations, all navigation-rail
// entries), and they register services under both a name and a type.
//
// A service registered under a name and a type is one object: whichever lookup comes first makes it, and the
// other finds the same one. (Two objects would each subscribe to the broker under the service's fixed name.)

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/platform/locator/locator.h"

namespace Gtk {
class Widget;
}

namespace veltra::core {

// An object that names its own locator entry.
class Registable {
 public:
  virtual ~Registable() = default;
  virtual std::string getLocatorInstanceName() const = 0;
};

// The optional view context that the factories of registerFactoryParamWithType receive.
using LocatorViewContext = Gtk::Widget*;

class LocatorRegistry {
 public:
  // The window's registry, made empty on first use and kept in the locator itself.
  static LocatorRegistry& of(platform::locator::Locator& locator);

  // A factory made anew on every lookup; the locator passes it a view context and an ignored second parameter.
  template <class T = Registable, class F>
  static void registerFactoryParamWithType(platform::locator::Locator& locator, F factory, const std::string& name) {
    locator.registerFactoryParam<T, LocatorViewContext, std::any>(
        [f = std::move(factory)](LocatorViewContext context, const std::any&) -> std::shared_ptr<T> { return f(context); },
        name);
    of(locator).add(typeid(T), name);
  }

  // The instance as a singleton of T under its own getLocatorInstanceName().
  template <class T = Registable>
  static void registerSingletonWithType(platform::locator::Locator& locator, std::shared_ptr<T> instance) {
    std::string name = instance->getLocatorInstanceName();
    locator.registerSingleton<T>(std::move(instance), name);
    of(locator).add(typeid(T), name);
  }

  // The names registered for T through the functions above, in registration order; nothing when there are none.
  template <class T = Registable>
  static std::optional<std::vector<std::string>> getAllByType(platform::locator::Locator& locator) {
    return of(locator).names(typeid(T));
  }

  // Lazily as BaseService under the name and as T without a name: one object for both.
  template <class T = BaseService, class F>
  static void registerLazyService(platform::locator::Locator& locator, F factory, const std::string& name) {
    auto once = makeOnce<T>(std::move(factory));
    locator.registerLazySingleton<BaseService>([once] { return std::shared_ptr<BaseService>(once()); }, name);
    locator.registerLazySingleton<T>(once);
  }

  // Lazily as T under the name and as T without a name: one object for both.
  template <class T, class F>
  static void registerLazyNamedAndTyped(platform::locator::Locator& locator, F factory, const std::string& name) {
    auto once = makeOnce<T>(std::move(factory));
    locator.registerLazySingleton<T>(once, name);
    locator.registerLazySingleton<T>(once);
  }

 private:
  template <class T, class F>
  static std::function<std::shared_ptr<T>()> makeOnce(F factory) {
    struct Once {
      F make;
      std::shared_ptr<T> made;
    };
    auto once = std::make_shared<Once>(Once{std::move(factory), nullptr});
    return [once]() -> std::shared_ptr<T> {
      if (!once->made) once->made = once->make();
      return once->made;
    };
  }

  void add(std::type_index type, const std::string& name) { registry_[type].push_back(name); }
  std::optional<std::vector<std::string>> names(std::type_index type) const {
    auto it = registry_.find(type);
    if (it == registry_.end()) return std::nullopt;
    return it->second;
  }

  std::map<std::type_index, std::vector<std::string>> registry_;
};

}  // namespace veltra::core
