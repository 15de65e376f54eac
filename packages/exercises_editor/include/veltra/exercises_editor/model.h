#pragma once
// The exercise editor's model: a project (ExEditor) with its free objects, lines, texts and shapes, and its
// exercises with their animation frames. Values only; operations build new values.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "veltra/core/shared/models/wrapped.h"
#include "veltra/persistence/database/converters/value_converters.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::exercises_editor {

using platform::tsid::Tsid;
using persistence::Offset;
using persistence::Size;
using core::Rect;
using core::Wrapped;
using Path = std::vector<Offset>;
using Paths = std::vector<Path>;

inline Offset operator+(Offset a, Offset b) { return {a.dx + b.dx, a.dy + b.dy}; }
inline Offset operator-(Offset a, Offset b) { return {a.dx - b.dx, a.dy - b.dy}; }

class ExercisesEditorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A map that keeps the order in which keys were first added.
template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  const V* find(const K& k) const {
    for (const auto& e : entries_)
      if (e.first == k) return &e.second;
    return nullptr;
  }
  V* find(const K& k) {
    for (auto& e : entries_)
      if (e.first == k) return &e.second;
    return nullptr;
  }
  bool contains(const K& k) const { return find(k) != nullptr; }
  // Replaces in place, or appends.
  void set(const K& k, V v) {
    if (V* old = find(k)) *old = std::move(v);
    else entries_.emplace_back(k, std::move(v));
  }
  bool erase(const K& k) {
    const auto n = entries_.size();
    std::erase_if(entries_, [&](const Entry& e) { return e.first == k; });
    return n != entries_.size();
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  friend bool operator==(const OrderedMap&, const OrderedMap&) = default;

 private:
  std::vector<Entry> entries_;
};

// One-to-one pairs looked up both ways: a player and the ball it holds.
class OneToOne {
 public:
  std::optional<Tsid> valueOf(Tsid key) const;
  std::optional<Tsid> keyOf(Tsid value) const;
  // The partner of an id on either side: as key first, then as value.
  std::optional<Tsid> partnerOf(Tsid id) const;
  bool hasKey(Tsid key) const { return valueOf(key).has_value(); }
  bool hasValue(Tsid value) const { return keyOf(value).has_value(); }
  // Replaces the key's pair; a value held by another key is refused.
  void add(Tsid key, Tsid value);
  void removeKey(Tsid key);
  void removeValue(Tsid value);
  const std::vector<std::pair<Tsid, Tsid>>& pairs() const { return pairs_; }
  bool empty() const { return pairs_.empty(); }
  // Compared as a set of pairs.
  friend bool operator==(const OneToOne& a, const OneToOne& b);

 private:
  std::vector<std::pair<Tsid, Tsid>> pairs_;
};

enum class Tool { player, ball, cone, text, goal1, goal2, goal3, selectToDelete, cancel, exercise };
enum class TypeOfSave { area, exercises, footballField, nameEditorEx };
enum class LineObjectType { none, cone, goal };
enum class ObjectsColors { player, cone };
enum class LinePosition { start, middle, end };

std::string toString(Tool tool);
std::string toString(LineObjectType type);
std::string toString(TypeOfSave type);
std::string toString(ObjectsColors type);

// What one container and one text may hold: beyond these a drill is not a drill but a mistake, and the editor's
// every-change saves would take too long.
inline constexpr std::size_t kMaxObjectsPerContainer = 1000;
inline constexpr std::size_t kMaxTextLength = 5000;

inline constexpr std::uint32_t kProjectPlayerColor = 0xFF2196F3;
inline constexpr std::uint32_t kProjectConeColor = 0xFFED0202;
inline constexpr std::uint32_t kNewPlayerColor = 0xFF3D9CFF;
inline constexpr std::uint32_t kStoredDefaultColor = 0xFFF44336;

struct Entity {
  enum Kind : int { player = 1, ball = 2 };
  Tsid id{};
  Offset position{};
  Path offsets{};
  bool isReady = false;
  int kind = player;
  std::optional<bool> isShot{};
  std::optional<double> angle{};

  Entity clone(Tsid newId) const;
  friend bool operator==(const Entity& a, const Entity& b) {
    return a.id == b.id && a.position == b.position && a.offsets == b.offsets && a.kind == b.kind &&
           a.isShot == b.isShot && a.angle == b.angle;
  }
};

struct Frame {
  Tsid id{};
  std::vector<Entity> entities{};
  OneToOne relations{};

  const Entity* entity(Tsid objectId) const;
  friend bool operator==(const Frame& a, const Frame& b) {
    return a.entities == b.entities && a.relations == b.relations;
  }
};

struct Player {
  Tsid id{};
  std::uint32_t colorHex = kNewPlayerColor;
  Offset pos{};
  Path offsets{};
  std::optional<Tsid> shapeId{};
  std::optional<Tsid> exerciseId{};
  bool isReady = false;
  std::optional<Tsid> ballId{};
  double angle = 0;

  static Player init(Tsid id, Offset pos, std::optional<Tsid> exerciseId = std::nullopt);
  Player clone(Tsid exercise, Tsid newId) const;
  Entity createEntity() const;
  friend bool operator==(const Player&, const Player&) = default;
};

struct Ball {
  Tsid id{};
  Offset pos{};
  Path offsets{};
  std::optional<Tsid> playerHolding{};
  std::optional<Tsid> shapeId{};
  std::optional<Tsid> exerciseId{};

  static Ball init(Tsid id, Offset pos, std::optional<Tsid> exerciseId = std::nullopt);
  Ball clone(Tsid exercise, Tsid newId, std::optional<Tsid> newHolder) const;
  Entity createEntity() const;
  friend bool operator==(const Ball&, const Ball&) = default;
};

struct Cone {
  Tsid id{};
  Offset pos{};
  std::uint32_t colorHex = kProjectConeColor;
  std::optional<Tsid> shapeId{};
  std::optional<Tsid> exerciseId{};
  std::optional<double> horRelativePos{};
  std::optional<double> vertRelativePos{};

  Cone clone(Tsid exercise, Tsid newId) const;
  // One of the four a shape keeps at its corners: shown, but neither moved nor deleted on its own.
  bool isCorner() const { return horRelativePos.has_value() && vertRelativePos.has_value(); }
  friend bool operator==(const Cone& a, const Cone& b) {
    return a.pos == b.pos && a.shapeId == b.shapeId && a.exerciseId == b.exerciseId;
  }
};

struct Goal {
  Tsid id{};
  Offset pos{};
  double angle = 0;
  std::optional<Tsid> shapeId{};
  std::optional<Tsid> exerciseId{};
  int goalType = 1;

  Goal clone(Tsid exercise, Tsid newId) const;
  friend bool operator==(const Goal& a, const Goal& b) {
    return a.pos == b.pos && a.shapeId == b.shapeId && a.exerciseId == b.exerciseId && a.angle == b.angle &&
           a.goalType == b.goalType;
  }
};

// left/top: the box's top-left corner normalised to its reference area; width and height: the box in pixels.
struct ExText {
  Tsid id{};
  Rect position{};
  std::string text{};
  std::optional<Tsid> shapeId{};

  static ExText init(Tsid id, Offset pos, std::optional<Tsid> shapeId = std::nullopt);
  Offset pos() const { return {position.left, position.top}; }
  ExText clone(Tsid newId) const;
  friend bool operator==(const ExText&, const ExText&) = default;
};

struct AxisObject {
  Tsid id{};
  LinePosition startPoint = LinePosition::start;
  double axisPositionInPercentage = 0;
  std::optional<std::int64_t> numberOfObjects{};
  std::optional<std::uint32_t> colorHex{};
  LineObjectType lineObjectType = LineObjectType::none;

  Offset pos() const { return {axisPositionInPercentage, axisPositionInPercentage}; }
  AxisObject clone(Tsid newId) const;
  friend bool operator==(const AxisObject& a, const AxisObject& b) {
    return a.startPoint == b.startPoint && a.axisPositionInPercentage == b.axisPositionInPercentage &&
           a.numberOfObjects == b.numberOfObjects && a.lineObjectType == b.lineObjectType;
  }
};

using FieldObject = std::variant<Player, Ball, Cone, Goal, ExText, AxisObject>;
Tsid idOf(const FieldObject& object);
Offset posOf(const FieldObject& object);

struct Shape {
  Tsid id{};
  Rect pos{};
  Rect lastpos{};
  Paths passes{};
  Paths shots{};
  Paths movementWithBall{};
  Paths movementWithoutBall{};
  std::optional<std::uint32_t> backgroundColorHex{};

  // A new area covers 0.4 of the field's width and 0.3 of its height from the start point.
  static Shape init(Tsid id, std::optional<Rect> dimensions = std::nullopt,
                    std::optional<Offset> startPoint = std::nullopt);
  Shape clone(Tsid newId) const;
  friend bool operator==(const Shape& a, const Shape& b) {
    return a.pos == b.pos && a.lastpos == b.lastpos && a.passes == b.passes && a.shots == b.shots &&
           a.movementWithBall == b.movementWithBall && a.movementWithoutBall == b.movementWithoutBall &&
           a.backgroundColorHex == b.backgroundColorHex;
  }
};

using TextMap = OrderedMap<Tsid, ExText>;
using LineMap = OrderedMap<Tsid, AxisObject>;
using FrameMap = std::map<int, Frame>;

struct Exercise {
  // Out of line: copied through the whole package, its members' code is then compiled once.
  Exercise();
  Exercise(const Exercise&);
  Exercise(Exercise&&) noexcept;
  Exercise& operator=(const Exercise&);
  Exercise& operator=(Exercise&&) noexcept;
  ~Exercise();

  Tsid id{};
  Shape shape{};
  int numFrames = 1;
  int currentFrame = 1;
  std::vector<Player> players{};
  std::vector<Ball> balls{};
  std::vector<Cone> cones{};
  std::vector<Goal> goals{};
  FrameMap mapping{};
  std::string name{};
  std::optional<Rect> footBallFieldSizePos{};
  Tsid exEditorId{};
  bool isStatic = true;
  TextMap textList{};
  LineMap verticalLines{};
  LineMap horizontalLines{};
  Paths passes{};
  Paths shots{};
  Paths movementWithBall{};
  Paths movementWithoutBall{};
  std::optional<Tsid> animationId{};
  bool editionMode = false;
  Tsid ownerId{};
  Tsid playfieldId{};

  const Player* player(Tsid playerId) const;
  const Ball* ball(Tsid ballId) const;
  const Frame* frame(int number) const;

  friend bool operator==(const Exercise& a, const Exercise& b);
};

struct ExEditor {
  // Out of line, as for Exercise.
  ExEditor();
  ExEditor(const ExEditor&);
  ExEditor(ExEditor&&) noexcept;
  ExEditor& operator=(const ExEditor&);
  ExEditor& operator=(ExEditor&&) noexcept;
  ~ExEditor();

  Tsid id{};
  std::vector<Player> players{};
  std::vector<Shape> shapes{};
  std::vector<Tsid> exercisesIds{};
  std::vector<Ball> balls{};
  std::vector<Goal> goals{};
  std::vector<Cone> cones{};
  std::string name{};
  std::uint32_t playerColorHex = kProjectPlayerColor;
  std::uint32_t coneColorHex = kProjectConeColor;
  LineMap verticalLines{};
  LineMap horizontalLines{};
  TextMap textList{};
  Tsid playfieldId{};
  Tsid rootContainerId{};
  Tsid ownerId{};

  static ExEditor init(Tsid id, std::string name, Tsid ownerId, Tsid playfieldId, Tsid rootContainerId,
                       std::vector<Tsid> exercisesIds = {});

  friend bool operator==(const ExEditor& a, const ExEditor& b);
};

// A project name as the creation form takes it: trimmed, at least 3 characters ("Minimum 3 characters"
// otherwise), cut to 150 characters.
std::string validProjectName(const std::string& name);

// Raises ExercisesEditorError when a value is too large to be stored.
void validateForStorage(const Exercise& exercise);
void validateForStorage(const ExEditor& editor);

}  // namespace veltra::exercises_editor
