#include "veltra/core/shared/models/formulas/path_component.h"

#include <functional>
#include <typeinfo>

#include "shared/models/formulas/utf8.h"
#include "veltra/core/shared/models/formulas/formula_lexer.h"

namespace veltra::core {

bool isBareIdentifier(std::string_view text, const FormulaLexer& lexer) {
  if (text.empty()) return false;
  auto tokens = lexer.tokenize(text);
  if (tokens.empty()) return false;
  const auto& first = tokens.front();
  return first.type == formula_tokens::IDENTIFIER && first.start == 0 &&
         first.stop + 1 == detail::decodeUtf8(text).size();
}

std::string quoteReferencePart(std::string_view name, const FormulaLexer& lexer, bool alwaysQuote) {
  if (!alwaysQuote && isBareIdentifier(name, lexer)) return std::string(name);
  std::string quoted = "'";
  for (char c : name) {
    if (c == '\'' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

std::shared_ptr<const NamedPathComponent> NamedPathComponent::displayNameOf(
    std::shared_ptr<const IndexPathComponent> index) {
  std::string name(1, '[');
  name += std::to_string(index->index() + 1);
  name += ']';
  return std::make_shared<const NamedPathComponent>(std::move(name), std::move(index));
}

bool NamedPathComponent::isIndexDisplayName() const {
  return dynamic_cast<const IndexPathComponent*>(origin().get()) != nullptr;
}

bool NamedPathComponent::equals(const PathComponent& other) const {
  const auto* o = dynamic_cast<const NamedPathComponent*>(&other);
  return o && name_ == o->name_;
}

std::size_t NamedPathComponent::hash() const { return std::hash<std::string>{}(name_) * 31 + 1; }

bool IndexPathComponent::equals(const PathComponent& other) const {
  const auto* o = dynamic_cast<const IndexPathComponent*>(&other);
  if (!o || index_ != o->index_) return false;
  const auto& a = origin();
  const auto& b = o->origin();
  if (!a || !b) return !a && !b;
  return a->equals(*b);
}

std::size_t IndexPathComponent::hash() const { return std::hash<std::int64_t>{}(index_) * 31 + 2; }

bool TsidPathComponent::equals(const PathComponent& other) const {
  return typeid(*this) == typeid(other) && key_ == static_cast<const TsidPathComponent&>(other).key_;
}

std::size_t TsidPathComponent::hash() const {
  std::size_t kind = dynamic_cast<const ArtifactCoordinatePathComponent*>(this) ? 4 : 3;
  return std::hash<std::int64_t>{}(key_.toLong()) * 31 + kind;
}

PathNamespace pathNamespaceFromString(std::string_view text) {
  if (text == "ac_id") return PathNamespace::artifactCoordinateId;
  if (text == "i") return PathNamespace::index;
  if (text == "id") return PathNamespace::internalId;
  throw UnsupportedNamespaceError("Unsupported namespace: " + std::string(text));
}

std::string_view pathNamespaceText(PathNamespace ns) {
  switch (ns) {
    case PathNamespace::artifactCoordinateId:
      return "ac_id";
    case PathNamespace::index:
      return "i";
    case PathNamespace::internalId:
      return "id";
  }
  return {};
}

std::string pathToFormulaString(const std::vector<PathComponentPtr>& path, const FormulaLexer& lexer) {
  std::string out;
  bool first = true;
  for (const auto& component : path) {
    if (!component) throw std::invalid_argument("A path holds no empty component");
    std::string part;
    bool joined = false;  // appended without "."
    if (const auto* index = dynamic_cast<const IndexPathComponent*>(component.get())) {
      part = '[';
      part += pathNamespaceText(PathNamespace::index);
      part += ':';
      part += std::to_string(index->index());
      part += ']';
      joined = true;
    } else if (const auto* named = dynamic_cast<const NamedPathComponent*>(component.get())) {
      if (named->isIndexDisplayName()) {
        part = named->name();
        joined = true;
      } else {
        part = quoteReferencePart(named->name(), lexer);
      }
    } else if (const auto* ac = dynamic_cast<const ArtifactCoordinatePathComponent*>(component.get())) {
      part = std::string(pathNamespaceText(PathNamespace::artifactCoordinateId)) + ":" + ac->key().toDecimal();
    } else if (const auto* id = dynamic_cast<const TsidPathComponent*>(component.get())) {
      part = std::string(pathNamespaceText(PathNamespace::internalId)) + ":" + id->key().toDecimal();
    }
    if (!first && !joined) out += ".";
    out += part;
    first = false;
  }
  return out;
}

}  // namespace veltra::core
