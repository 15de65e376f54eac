#pragma once
// The parts of a formula data path. Components are immutable, shared by pointer and compared by value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/platform/tsid/tsid.h"

namespace veltra::core {

class FormulaLexer;
class PathComponent;
class IndexPathComponent;
using PathComponentPtr = std::shared_ptr<const PathComponent>;

class PathComponent {
 public:
  virtual ~PathComponent() = default;

  // The component this one was derived from: set only on a display name made from an index.
  const PathComponentPtr& origin() const { return origin_; }

  virtual std::string toString() const = 0;
  // Same class and equal values.
  virtual bool equals(const PathComponent& other) const = 0;
  virtual std::size_t hash() const = 0;

  friend bool operator==(const PathComponent& a, const PathComponent& b) { return a.equals(b); }

 protected:
  explicit PathComponent(PathComponentPtr origin) : origin_(std::move(origin)) {}

 private:
  PathComponentPtr origin_;
};

class NamedPathComponent final : public PathComponent {
 public:
  explicit NamedPathComponent(std::string name, PathComponentPtr origin = nullptr)
      : PathComponent(std::move(origin)), name_(std::move(name)) {}

  // The display name of an index: "[" + (index + 1) + "]", with the index as its origin.
  static std::shared_ptr<const NamedPathComponent> displayNameOf(std::shared_ptr<const IndexPathComponent> index);

  const std::string& name() const { return name_; }
  // Whether it stands for an index and is written like one.
  bool isIndexDisplayName() const;

  std::string toString() const override { return "NamedPathComponent(" + name_ + ")"; }
  bool equals(const PathComponent& other) const override;
  std::size_t hash() const override;

 private:
  std::string name_;
};

class IndexPathComponent final : public PathComponent {
 public:
  explicit IndexPathComponent(std::int64_t index, PathComponentPtr origin = nullptr)
      : PathComponent(std::move(origin)), index_(index) {}

  std::int64_t index() const { return index_; }

  std::string toString() const override { return "IndexPathComponent(" + std::to_string(index_) + ")"; }
  // Index components also compare their origin.
  bool equals(const PathComponent& other) const override;
  std::size_t hash() const override;

 private:
  std::int64_t index_;
};

class TsidPathComponent : public PathComponent {
 public:
  explicit TsidPathComponent(platform::tsid::Tsid key, PathComponentPtr origin = nullptr)
      : PathComponent(std::move(origin)), key_(key) {}

  platform::tsid::Tsid key() const { return key_; }

  std::string toString() const override { return "TsidPathComponent(" + key_.toString() + ")"; }
  bool equals(const PathComponent& other) const override;
  std::size_t hash() const override;

 private:
  platform::tsid::Tsid key_;
};

// A TsidPathComponent whose key is an artifact coordinate identifier.
class ArtifactCoordinatePathComponent final : public TsidPathComponent {
 public:
  using TsidPathComponent::TsidPathComponent;
};

// The identifier namespaces of a path.
enum class PathNamespace { artifactCoordinateId, index, internalId };

class UnsupportedNamespaceError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// "ac_id", "i" and "id"; anything else fails with "Unsupported namespace: " and the text.
PathNamespace pathNamespaceFromString(std::string_view text);
std::string_view pathNamespaceText(PathNamespace ns);

// The path as a formula writes it; an empty path gives an empty text.
std::string pathToFormulaString(const std::vector<PathComponentPtr>& path, const FormulaLexer& lexer);

// For hash maps keyed by components.
struct PathComponentHash {
  std::size_t operator()(const PathComponentPtr& c) const { return c ? c->hash() : 0; }
};
struct PathComponentEqual {
  bool operator()(const PathComponentPtr& a, const PathComponentPtr& b) const {
    if (!a || !b) return a == b;
    return a->equals(*b);
  }
};

}  // namespace veltra::core
