#include "veltra/exercises_editor/model.h"

#include <algorithm>

namespace veltra::exercises_editor {

Exercise::Exercise() = default;
Exercise::Exercise(const Exercise&) = default;
Exercise::Exercise(Exercise&&) noexcept = default;
Exercise& Exercise::operator=(const Exercise&) = default;
Exercise& Exercise::operator=(Exercise&&) noexcept = default;
Exercise::~Exercise() = default;

bool operator==(const Exercise& a, const Exercise& b) {
  return a.id == b.id && a.shape == b.shape && a.numFrames == b.numFrames && a.currentFrame == b.currentFrame &&
         a.name == b.name && a.players == b.players && a.balls == b.balls && a.cones == b.cones &&
         a.mapping == b.mapping && a.textList == b.textList && a.goals == b.goals &&
         a.verticalLines == b.verticalLines && a.horizontalLines == b.horizontalLines && a.passes == b.passes &&
         a.shots == b.shots && a.movementWithBall == b.movementWithBall &&
         a.movementWithoutBall == b.movementWithoutBall && a.animationId == b.animationId &&
         a.editionMode == b.editionMode && a.playfieldId == b.playfieldId;
}

ExEditor::ExEditor() = default;
ExEditor::ExEditor(const ExEditor&) = default;
ExEditor::ExEditor(ExEditor&&) noexcept = default;
ExEditor& ExEditor::operator=(const ExEditor&) = default;
ExEditor& ExEditor::operator=(ExEditor&&) noexcept = default;
ExEditor::~ExEditor() = default;

bool operator==(const ExEditor& a, const ExEditor& b) {
  return a.players == b.players && a.shapes == b.shapes && a.balls == b.balls && a.goals == b.goals &&
         a.cones == b.cones && a.playerColorHex == b.playerColorHex && a.coneColorHex == b.coneColorHex &&
         a.verticalLines == b.verticalLines && a.horizontalLines == b.horizontalLines &&
         a.textList == b.textList && a.name == b.name && a.playfieldId == b.playfieldId;
}

std::optional<Tsid> OneToOne::valueOf(Tsid key) const {
  for (const auto& [k, v] : pairs_)
    if (k == key) return v;
  return std::nullopt;
}

std::optional<Tsid> OneToOne::keyOf(Tsid value) const {
  for (const auto& [k, v] : pairs_)
    if (v == value) return k;
  return std::nullopt;
}

std::optional<Tsid> OneToOne::partnerOf(Tsid id) const {
  if (auto v = valueOf(id)) return v;
  return keyOf(id);
}

void OneToOne::add(Tsid key, Tsid value) {
  if (auto owner = keyOf(value); owner && *owner != key)
    throw ExercisesEditorError("The ball " + value.toString() + " is already held by " + owner->toString());
  removeKey(key);
  pairs_.emplace_back(key, value);
}

void OneToOne::removeKey(Tsid key) {
  std::erase_if(pairs_, [&](const auto& p) { return p.first == key; });
}

void OneToOne::removeValue(Tsid value) {
  std::erase_if(pairs_, [&](const auto& p) { return p.second == value; });
}

bool operator==(const OneToOne& a, const OneToOne& b) {
  if (a.pairs_.size() != b.pairs_.size()) return false;
  return std::all_of(a.pairs_.begin(), a.pairs_.end(), [&](const auto& p) { return b.valueOf(p.first) == p.second; });
}

std::string toString(Tool tool) {
  static const char* names[] = {"player", "ball", "cone", "text", "goal1", "goal2", "goal3", "selectToDelete",
                                "cancel", "exercise"};
  return std::string("Tool.") + names[static_cast<int>(tool)];
}
std::string toString(LineObjectType type) {
  static const char* names[] = {"none", "cone", "goal"};
  return std::string("LineObjectType.") + names[static_cast<int>(type)];
}
std::string toString(TypeOfSave type) {
  static const char* names[] = {"area", "exercises", "footballField", "nameEditorEx"};
  return std::string("TypeOfSave.") + names[static_cast<int>(type)];
}
std::string toString(ObjectsColors type) {
  return std::string("ObjectsColors.") + (type == ObjectsColors::player ? "player" : "cone");
}

Entity Entity::clone(Tsid newId) const {
  Entity e = *this;
  e.id = newId;
  return e;
}

const Entity* Frame::entity(Tsid objectId) const {
  for (const auto& e : entities)
    if (e.id == objectId) return &e;
  return nullptr;
}

Player Player::init(Tsid id, Offset pos, std::optional<Tsid> exerciseId) {
  Player p;
  p.id = id;
  p.pos = pos;
  p.exerciseId = exerciseId;
  return p;
}

Player Player::clone(Tsid exercise, Tsid newId) const {
  Player p = *this;
  p.id = newId;
  p.exerciseId = exercise;
  p.shapeId.reset();
  return p;
}

Entity Player::createEntity() const {
  Entity e;
  e.id = id;
  e.position = pos;
  e.kind = Entity::player;
  e.angle = angle;
  return e;
}

Ball Ball::init(Tsid id, Offset pos, std::optional<Tsid> exerciseId) {
  Ball b;
  b.id = id;
  b.pos = pos;
  b.exerciseId = exerciseId;
  return b;
}

Ball Ball::clone(Tsid exercise, Tsid newId, std::optional<Tsid> newHolder) const {
  Ball b = *this;
  b.id = newId;
  b.exerciseId = exercise;
  b.playerHolding = newHolder;
  b.shapeId.reset();
  return b;
}

Entity Ball::createEntity() const {
  Entity e;
  e.id = id;
  e.position = pos;
  e.kind = Entity::ball;
  return e;
}

Cone Cone::clone(Tsid exercise, Tsid newId) const {
  Cone c = *this;
  c.id = newId;
  c.exerciseId = exercise;
  c.shapeId.reset();
  return c;
}

Goal Goal::clone(Tsid exercise, Tsid newId) const {
  Goal g = *this;
  g.id = newId;
  g.exerciseId = exercise;
  g.shapeId.reset();
  return g;
}

ExText ExText::init(Tsid id, Offset pos, std::optional<Tsid> shapeId) {
  ExText t;
  t.id = id;
  t.position = Rect{pos.dx, pos.dy, pos.dx + 100, pos.dy + 30};
  t.shapeId = shapeId;
  return t;
}

ExText ExText::clone(Tsid newId) const {
  ExText t = *this;
  t.id = newId;
  t.shapeId.reset();
  return t;
}

AxisObject AxisObject::clone(Tsid newId) const {
  AxisObject a = *this;
  a.id = newId;
  a.colorHex.reset();
  return a;
}

Tsid idOf(const FieldObject& object) {
  return std::visit([](const auto& o) { return o.id; }, object);
}

Offset posOf(const FieldObject& object) {
  return std::visit(
      [](const auto& o) -> Offset {
        if constexpr (requires { o.pos(); }) return o.pos();
        else return o.pos;
      },
      object);
}

Shape Shape::init(Tsid id, std::optional<Rect> dimensions, std::optional<Offset> startPoint) {
  Shape s;
  s.id = id;
  if (startPoint) s.pos = Rect{startPoint->dx, startPoint->dy, startPoint->dx + 0.4, startPoint->dy + 0.3};
  else if (dimensions) s.pos = *dimensions;
  return s;
}

Shape Shape::clone(Tsid newId) const {
  Shape s = *this;
  s.id = newId;
  return s;
}

const Player* Exercise::player(Tsid playerId) const {
  for (const auto& p : players)
    if (p.id == playerId) return &p;
  return nullptr;
}

const Ball* Exercise::ball(Tsid ballId) const {
  for (const auto& b : balls)
    if (b.id == ballId) return &b;
  return nullptr;
}

const Frame* Exercise::frame(int number) const {
  auto it = mapping.find(number);
  return it == mapping.end() ? nullptr : &it->second;
}

ExEditor ExEditor::init(Tsid id, std::string name, Tsid ownerId, Tsid playfieldId, Tsid rootContainerId,
                        std::vector<Tsid> exercisesIds) {
  ExEditor e;
  e.id = id;
  e.name = std::move(name);
  e.ownerId = ownerId;
  e.playfieldId = playfieldId;
  e.rootContainerId = rootContainerId;
  e.exercisesIds = std::move(exercisesIds);
  return e;
}

std::string validProjectName(const std::string& name) {
  const auto first = name.find_first_not_of(" \t\n\r");
  const std::string trimmed =
      first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t\n\r") - first + 1);
  // Characters, not bytes: a UTF-8 continuation byte does not start one.
  std::size_t characters = 0, cut = trimmed.size();
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if ((static_cast<unsigned char>(trimmed[i]) & 0xC0) == 0x80) continue;
    if (characters == 150) {
      cut = i;
      break;
    }
    ++characters;
  }
  if (characters < 3) throw ExercisesEditorError("Minimum 3 characters");
  return trimmed.substr(0, cut);
}

namespace {
void checkTexts(const TextMap& texts) {
  for (const auto& [id, t] : texts)
    if (t.text.size() > kMaxTextLength)
      throw ExercisesEditorError("A text may have at most " + std::to_string(kMaxTextLength) + " characters.");
}
void checkCount(std::size_t n) {
  if (n > kMaxObjectsPerContainer)
    throw ExercisesEditorError("An exercise or project may hold at most " + std::to_string(kMaxObjectsPerContainer) +
                               " objects.");
}
}  // namespace

void validateForStorage(const Exercise& e) {
  checkCount(e.players.size() + e.balls.size() + e.cones.size() + e.goals.size() + e.textList.size() +
             e.verticalLines.size() + e.horizontalLines.size());
  checkTexts(e.textList);
}

void validateForStorage(const ExEditor& e) {
  checkCount(e.players.size() + e.balls.size() + e.cones.size() + e.goals.size() + e.textList.size() +
             e.verticalLines.size() + e.horizontalLines.size());
  checkTexts(e.textList);
}

}  // namespace veltra::exercises_editor
