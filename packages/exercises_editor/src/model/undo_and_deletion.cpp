#include "model/frame_helpers.h"

namespace veltra::exercises_editor {

using namespace detail;

namespace {

using Storage = std::shared_ptr<ExerciseStorage>;



int indexOf(const std::vector<Entity>& list, std::optional<Tsid> id) {
  if (!id) return -1;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].id == *id) return static_cast<int>(i);
  return -1;
}

// Takes the entity out; the caller checks it was there.
Entity takeOut(std::vector<Entity>& list, int index) {
  Entity e = list.at(static_cast<std::size_t>(index));
  list.erase(list.begin() + index);
  return e;
}

void insertAt(std::vector<Entity>& list, int index, Entity e) {
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, std::move(e));
}


void setAllReady(std::vector<Player>& players, bool ready = true) {
  for (auto& p : players) p.isReady = ready;
}



// A frame or object left stored would come back at the next opening, so a deletion that fails fails the operation
// rather than return the exercise as if it were done.
Future<void> mustDeleteFrame(Storage storage, Tsid frameId) {
  const bool ok = co_await storage->deleteFrame(frameId);
  if (!ok) throw ExercisesEditorError("The stored frame " + frameId.toDecimal() + " could not be deleted");
}

Future<FrameMap> removeEntityFromMapping(FrameMap frames, Tsid id, Storage storage) {
  for (auto& [number, frame] : frames) {
    for (auto it = frame.entities.begin(); it != frame.entities.end(); ++it)
      if (it->id == id) {
        Entity gone = *it;
        frame.entities.erase(it);
        // The frame row may never have been stored (a step opened and not saved yet): nothing to delete then.
        co_await storage->deleteEntity(gone, frame.id);
        break;
      }
    if (auto partner = frame.relations.partnerOf(id))
      for (auto& e : frame.entities)
        if (e.id == *partner && e.kind == Entity::player && e.offsets.empty()) {
          e.isReady = false;
          break;
        }
    frame.relations.removeKey(id);
    frame.relations.removeValue(id);
  }
  co_return frames;
}

Future<Exercise> undoSteps(Exercise e, Storage storage) {
  const int n = e.numFrames;
  std::vector<Player> players = e.players;
  FrameMap m = e.mapping;
  Frame& target = frameAt(m, n + 1);
  if (allZero(target.entities)) {
    if (n < 2) throw ExercisesEditorError("There is no movement to undo");
    // Case A: the step just opened has nothing yet; take back the previous step's latest movement.
    co_await mustDeleteFrame(storage, target.id);
    m.erase(n + 1);
    Frame& startFrame = frameAt(m, n - 1);
    Frame& endFrame = frameAt(m, n);
    std::vector<Entity> s = startFrame.entities;
    co_await mustDeleteFrame(storage, startFrame.id);
    std::vector<Entity> t = endFrame.entities;
    OneToOne rn = endFrame.relations;
    co_await mustDeleteFrame(storage, endFrame.id);
    if (t.empty()) throw ExercisesEditorError("There is no movement to undo");
    Entity last = t.back();
    t.pop_back();
    const int e0 = indexOf(s, last.id);
    if (e0 < 0) throw ExercisesEditorError("The undone object is not in the step's start");
    if (last.kind == Entity::player) {
      setAllReady(players);
      markNotReady(players, last.id);
      Entity l0 = takeOut(s, e0);
      for (auto& x : s) x.isReady = true;
      insertAt(s, e0, cleared(l0));
      insertAt(t, 0, placeholder(last));
      dropPair(rn, last.id);
    } else {
      const std::optional<Tsid> hEnd = rn.partnerOf(last.id);
      const std::optional<Tsid> hStart = startFrame.relations.partnerOf(last.id);
      int b = 0;
      if (hEnd == hStart && hEnd) {
        setAllReady(players);
        markNotReady(players, *hEnd);
        const int g = indexOf(s, hEnd);
        if (g < 0) throw ExercisesEditorError("The ball's holder is not in the step's start");
        Entity holder = takeOut(s, g);
        for (auto& x : s) x.isReady = true;
        insertAt(s, g, cleared(holder));
        Entity l0 = takeOut(s, indexOf(s, last.id));
        insertAt(s, g + 1, cleared(l0));
        const int ht = indexOf(t, hEnd);
        if (ht >= 0) insertAt(t, 0, placeholder(takeOut(t, ht)));
        b = 1;
      } else {
        if (hEnd) {
          if (int i = indexOf(t, hEnd); i >= 0) t[static_cast<std::size_t>(i)] = placeholder(t[static_cast<std::size_t>(i)]);
          for (auto& p : players)
            if (p.id != *hEnd) p.isReady = true;
        }
        if (hStart)
          if (int i = indexOf(t, hStart); i >= 0)
            t[static_cast<std::size_t>(i)] = placeholder(t[static_cast<std::size_t>(i)]);
        b = 0;
      }
      insertAt(t, b, placeholder(last));
      dropPair(rn, last.id);
    }
    startFrame.entities = std::move(s);
    endFrame.entities = std::move(t);
    endFrame.relations = std::move(rn);
    e.mapping = std::move(m);
    e.players = std::move(players);
    e.numFrames = n - 1;
    e.currentFrame = n - 1;
    co_return e;
  }

  // Case B: the latest movement belongs to the current step.
  Frame& startFrame = frameAt(m, n);
  co_await mustDeleteFrame(storage, target.id);
  std::vector<Entity> t = target.entities;
  co_await mustDeleteFrame(storage, startFrame.id);
  std::vector<Entity> s = startFrame.entities;
  Entity last = t.back();
  t.pop_back();
  int idx = indexOf(s, last.id);
  if (idx < 0) throw ExercisesEditorError("The undone object is not in the step's start");
  if (last.kind == Entity::player) {
    markNotReady(players, last.id);
    insertAt(t, 0, placeholder(last));
    target.entities = std::move(t);
  } else if (n == 1) {
    const std::optional<Tsid> h = startFrame.relations.partnerOf(last.id);
    if (h) {
      markNotReady(players, *h);
      if (int i = indexOf(t, h); i >= 0) insertAt(t, 0, placeholder(takeOut(t, i)));
    }
    insertAt(t, 0, placeholder(last));
    dropPair(target.relations, last.id);
    target.entities = std::move(t);
    Entity l0 = takeOut(s, indexOf(s, last.id));
    if (h && indexOf(s, h) >= 0) {
      const int at = indexOf(s, h);
      Entity holder = takeOut(s, at);
      insertAt(s, at, cleared(holder));
      insertAt(s, at + 1, cleared(l0));
    } else {
      insertAt(s, idx, cleared(l0));
    }
    startFrame.entities = std::move(s);
    e.mapping = std::move(m);
    e.players = std::move(players);
    co_return e;
  } else {
    const std::optional<Tsid> hEnd = target.relations.partnerOf(last.id);
    const std::optional<Tsid> hStart = startFrame.relations.partnerOf(last.id);
    if (hEnd == hStart && hEnd) {
      markNotReady(players, *hEnd);
      if (int i = indexOf(t, hEnd); i >= 0) insertAt(t, 0, placeholder(takeOut(t, i)));
      insertAt(t, 1, placeholder(last));
      target.entities = std::move(t);
      int g = indexOf(s, hEnd);
      if (g >= 0) {
        Entity holder = takeOut(s, g);
        insertAt(s, g, cleared(holder));
      }
      idx = g + 1;
    } else {
      dropPair(target.relations, last.id);
      insertAt(t, 0, placeholder(last));
      target.entities = std::move(t);
      idx = indexOf(s, hEnd) + 1;
    }
  }
  Entity l0 = takeOut(s, indexOf(s, last.id));
  insertAt(s, idx, cleared(l0));
  startFrame.entities = std::move(s);
  e.mapping = std::move(m);
  e.players = std::move(players);
  co_return e;
}

Future<std::optional<Exercise>> deleteLastFrameSteps(Exercise e, Storage storage) {
  const int n = e.numFrames;
  auto lastIt = e.mapping.find(n);
  if (lastIt == e.mapping.end()) co_return std::nullopt;
  const Tsid lastId = lastIt->second.id;
  e.mapping.erase(lastIt);
  if (e.mapping.empty()) co_return std::nullopt;
  if (auto target = e.mapping.find(n + 1); target != e.mapping.end()) {
    Frame moved = target->second;
    e.mapping.erase(target);
    co_await mustDeleteFrame(storage, moved.id);
    co_await mustDeleteFrame(storage, lastId);
    for (auto& x : moved.entities) x = placeholder(x);
    e.mapping[n] = std::move(moved);
  }
  if (auto previous = e.mapping.find(n - 1); previous != e.mapping.end())
    for (auto& x : previous->second.entities) x = cleared(x);
  e.numFrames = n - 1;
  if (e.currentFrame == n) e.currentFrame = e.currentFrame - 1;
  co_return e;
}

Future<void> mustDeleteObject(Storage storage, Tsid id) {
  const bool ok = co_await storage->deleteObject(id);
  if (!ok) throw ExercisesEditorError("The stored object " + id.toDecimal() + " could not be deleted");
}

Future<Exercise> deleteObjectSteps(Exercise e, bool horizontal, FieldObject object, Storage storage, bool vertical) {
  const Tsid id = idOf(object);
  if (std::holds_alternative<Player>(object)) {
    const Player* stored = e.player(id);
    const std::optional<Tsid> ball = stored ? stored->ballId : std::nullopt;
    std::erase_if(e.players, [&](const Player& p) { return p.id == id; });
    if (ball) {
      // The held ball goes too, from every frame as well as from the layout.
      co_await mustDeleteObject(storage, *ball);
      std::erase_if(e.balls, [&](const Ball& b) { return b.id == *ball; });
      e.mapping = co_await removeEntityFromMapping(e.mapping, *ball, storage);
    }
    e.mapping = co_await removeEntityFromMapping(e.mapping, id, storage);
    co_await mustDeleteObject(storage, id);
  } else if (std::holds_alternative<Goal>(object)) {
    std::erase_if(e.goals, [&](const Goal& g) { return g.id == id; });
    co_await mustDeleteObject(storage, id);
  } else if (std::holds_alternative<ExText>(object)) {
    e.textList.erase(id);
    co_await mustDeleteObject(storage, id);
  } else if (std::holds_alternative<Cone>(object)) {
    std::erase_if(e.cones, [&](const Cone& c) { return c.id == id; });
    co_await mustDeleteObject(storage, id);
  } else if (std::holds_alternative<Ball>(object)) {
    const Ball* stored = e.ball(id);
    const std::optional<Tsid> holder = stored ? stored->playerHolding : std::nullopt;
    std::erase_if(e.balls, [&](const Ball& b) { return b.id == id; });
    if (holder)
      for (auto& p : e.players)
        if (p.id == *holder) {
          p.ballId.reset();
          const bool ok = co_await storage->updateObject(p, e.id);
          if (!ok) throw ExercisesEditorError("The ball's holder could not be stored");
          break;
        }
    e.mapping = co_await removeEntityFromMapping(e.mapping, id, storage);
    co_await mustDeleteObject(storage, id);
  } else if (std::holds_alternative<AxisObject>(object)) {
    if (vertical) {
      e.verticalLines.erase(id);
      co_await mustDeleteObject(storage, id);
    } else if (horizontal) {
      e.horizontalLines.erase(id);
      co_await mustDeleteObject(storage, id);
    }
  }
  co_return e;
}

}  // namespace

Future<Exercise> undoLastMovement(Exercise e, std::shared_ptr<ExerciseStorage> storage) {
  return undoSteps(std::move(e), std::move(storage));
}

Future<std::optional<Exercise>> deleteLastFrame(Exercise e, std::shared_ptr<ExerciseStorage> storage) {
  return deleteLastFrameSteps(std::move(e), std::move(storage));
}

Future<Exercise> deleteObject(Exercise e, bool horizontal, FieldObject object, std::shared_ptr<ExerciseStorage> storage,
                              bool vertical) {
  return deleteObjectSteps(std::move(e), horizontal, std::move(object), std::move(storage), vertical);
}

}  // namespace veltra::exercises_editor
