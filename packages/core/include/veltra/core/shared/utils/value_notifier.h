#pragma once
// A value whose listeners are told after each change; setting an equal value tells nobody. A listener removed
// while the others are being told is not called any more; one added meanwhile waits for the next change.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace veltra::core {

template <class T>
class ValueNotifier {
 public:
  const T& value() const { return value_; }
  std::uint64_t addListener(std::function<void()> listener) {
    auto id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
  }
  void removeListener(std::uint64_t id) { listeners_.erase(id); }

 protected:
  explicit ValueNotifier(T value = T{}) : value_(std::move(value)) {}
  ~ValueNotifier() = default;

  void setValue(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    auto listeners = listeners_;
    for (auto& [id, listener] : listeners) {
      if (listeners_.count(id)) listener();
    }
  }
  void removeAllListeners() { listeners_.clear(); }

  // Read by the owners' own steps; every change goes through setValue.
  T value_;

 private:
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::uint64_t nextListener_ = 1;
};

}  // namespace veltra::core
