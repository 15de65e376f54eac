#pragma once
// Member lists of the shared enumerations, so that converters and text forms can find a member by its name.
// Each enumeration E specialises EnumMembers<E> with its name and its members in declaration order:
//   static constexpr std::string_view name = "E";
//   static constexpr std::array<std::pair<E, std::string_view>, N> members = {...};

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veltra::core {

template <class E>
struct EnumMembers;

// The member's own name, as declared ("moduleInternalUsage").
template <class E>
constexpr std::string_view enumMemberName(E value) {
  for (const auto& [member, name] : EnumMembers<E>::members) {
    if (member == value) return name;
  }
  return {};
}

// The member whose declared name is `name`, or nothing.
template <class E>
constexpr std::optional<E> enumMemberByName(std::string_view name) {
  for (const auto& [member, memberName] : EnumMembers<E>::members) {
    if (memberName == name) return member;
  }
  return std::nullopt;
}

// The text form: the enumeration's name, a point and the member's name ("ArtifactReferenceType.association").
template <class E>
std::string enumText(E value) {
  std::string text(EnumMembers<E>::name);
  text += '.';
  text += enumMemberName(value);
  return text;
}

}  // namespace veltra::core
