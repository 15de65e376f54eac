#pragma once
// Ordered JSON objects built in linear time. The library's ordered map finds a label by walking every member, so
// building an object of n members one label at a time costs n^2 comparisons: a stored or received object of a
// million members (a table's column widths keyed by column) then takes hours to read. Readers of outside JSON
// build their objects here, with the library's own rule for a repeated label: it keeps its first place and takes
// the last value.

#include <cstddef>
#include <string>
#include <string_view>
#include <functional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace veltra::platform::json {

// Fills one ordered object. Small objects are searched as the library does; past kIndexedFrom members a hash
// index of the members finds a label.
template <class Json>
class OrderedObjectFill {
 public:
  using Object = typename Json::object_t;
  static constexpr std::size_t kIndexedFrom = 32;

  explicit OrderedObjectFill(Object& members) : members_(&members) {}

  // The value under `key`: a new member (null) appended at the end, or the one a repeated label names.
  Json& slot(std::string key) {
    auto& list = static_cast<typename Object::Container&>(*members_);
    if (slots_.empty() && list.size() < kIndexedFrom) {
      for (auto& m : list) {
        if (m.first == key) return m.second;
      }
    } else {
      if (slots_.empty() || 2 * (list.size() + 1) > slots_.size()) rehash(list, 4 * (list.size() + 1));
      const std::size_t mask = slots_.size() - 1;
      std::size_t at = hash(key) & mask;
      for (; slots_[at] != 0; at = (at + 1) & mask) {
        auto& m = list[slots_[at] - 1];
        if (m.first == key) return m.second;
      }
      slots_[at] = list.size() + 1;
    }
    list.emplace_back(std::move(key), Json());
    return list.back().second;
  }

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // Open addressing over the members' own labels (entry i + 1 names member i; 0 is free), so no label is copied.
  template <class List>
  void rehash(const List& list, std::size_t atLeast) {
    std::size_t size = 64;
    while (size < atLeast) size *= 2;
    slots_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::size_t at = hash(list[i].first) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = i + 1;
    }
  }

  Object* members_;
  std::vector<std::size_t> slots_;
};

// The library's tree-building parser events, with objects filled through OrderedObjectFill. Derive to refuse
// more (the base's events return true to go on).
template <class Json>
class OrderedDomBuilder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;

  explicit OrderedDomBuilder(Json& root) : root_(root) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) {
    Json* at = open(Json::object());
    fills_.emplace_back(at->template get_ref<typename Json::object_t&>());
    return true;
  }
  bool key(string_t& k) {
    next_ = &fills_.back().slot(std::move(k));
    return true;
  }
  bool end_object() {
    fills_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open(Json::array());
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

 private:
  // Where the next value goes: the root, the key just read, or the end of the open array.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json* container = stack_.back();
    if (container->is_array()) {
      auto& list = container->template get_ref<typename Json::array_t&>();
      list.push_back(std::move(value));
      return &list.back();
    }
    *next_ = std::move(value);
    return next_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  Json* open(Json value) {
    Json* at = place(std::move(value));
    stack_.push_back(at);
    return at;
  }

  Json& root_;
  std::vector<Json*> stack_;
  std::vector<OrderedObjectFill<Json>> fills_;  // one for each open object, innermost last
  Json* next_ = nullptr;
};

// Parses `text` into an ordered value in linear time; throws the library's parse errors.
template <class Json>
Json parseOrdered(std::string_view text) {
  Json out;
  OrderedDomBuilder<Json> builder(out);
  Json::sax_parse(text.begin(), text.end(), &builder);
  return out;
}

}  // namespace veltra::platform::json
