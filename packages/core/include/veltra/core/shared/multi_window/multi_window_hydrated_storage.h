#pragma once
// The in-memory storage in which a window's state containers keep their saved states. The main window copies it
// into a new secondary window's start payload, so that the window opens in the state of the screens it shows.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "veltra/platform/bloc/bloc.h"

namespace veltra::core {

class MultiWindowHydratedStorage : public platform::bloc::HydratedStorage {
 public:
  std::optional<nlohmann::json> read(const std::string& key) const override;
  void write(const std::string& key, const nlohmann::json& value) override;
  // Nothing is removed while deletes are held (the user is locked and screens are being torn down).
  void remove(const std::string& key) override;
  void clear() override;

  // A copy of every stored state, as a JSON object of key to state.
  nlohmann::json dump() const;
  // Replaces every stored state; fails with std::invalid_argument when states is not a JSON object.
  void load(const nlohmann::json& states);

  bool holdDeletes() const { return holdDeletes_; }
  void setHoldDeletes(bool hold) { holdDeletes_ = hold; }

 private:
  std::map<std::string, nlohmann::json> states_;
  bool holdDeletes_ = false;
};

}  // namespace veltra::core
