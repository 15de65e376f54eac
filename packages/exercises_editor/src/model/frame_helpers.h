#pragma once
// Small steps shared by the exercise operations.

#include <cmath>

#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/operations.h"

namespace veltra::exercises_editor::detail {

inline double distance(Offset a, Offset b) { return std::hypot(a.dx - b.dx, a.dy - b.dy); }
inline Offset toPixels(Offset p, Size s) { return {p.dx * s.width, p.dy * s.height}; }
inline bool inUnitRange(Offset p) { return p.dx >= 0 && p.dx <= 1 && p.dy >= 0 && p.dy <= 1; }

inline Entity placeholder(Entity e) {
  e.offsets.clear();
  e.position = Offset{0, 0};
  e.isReady = false;
  return e;
}

inline Entity cleared(Entity e) {
  e.offsets.clear();
  e.isReady = false;
  return e;
}

inline void markNotReady(std::vector<Player>& players, Tsid id) {
  for (auto it = players.begin(); it != players.end(); ++it)
    if (it->id == id) {
      Player p = *it;
      p.isReady = false;
      players.erase(it);
      players.push_back(p);
      return;
    }
}

inline void dropPair(OneToOne& r, Tsid ball) {
  if (r.hasKey(ball)) r.removeKey(ball);
  else if (r.hasValue(ball)) r.removeValue(ball);
}

inline Frame& frameAt(FrameMap& m, int n) {
  auto it = m.find(n);
  if (it == m.end()) throw ExercisesEditorError("The exercise has no frame " + std::to_string(n));
  return it->second;
}

inline Entity* entityIn(Frame& f, Tsid id, std::optional<int> kind = std::nullopt) {
  for (auto& e : f.entities)
    if (e.id == id && (!kind || e.kind == *kind)) return &e;
  return nullptr;
}

template <class T>
T* findById(std::vector<T>& list, Tsid id) {
  for (auto& x : list)
    if (x.id == id) return &x;
  return nullptr;
}

}  // namespace veltra::exercises_editor::detail
