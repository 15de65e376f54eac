#pragma once
// An open form following the names requested for it: each name is stored as the form's name, one at a time and in
// the order asked; a name that is not stored is dropped with a warning and the form keeps its name.

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "veltra/platform/async/future.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

inline constexpr const char* kFailedToUpdateFormName = "Failed to update form name";

class FormNameFollower {
 public:
  using Rename = std::function<platform::async::Future<bool>(platform::tsid::Tsid, std::string)>;
  // `onStored` gets each name once it is stored.
  FormNameFollower(platform::async::Stream<std::string> requests, platform::tsid::Tsid formId, Rename rename,
                   std::function<void(const std::string&)> onStored);
  ~FormNameFollower();
  FormNameFollower(const FormNameFollower&) = delete;
  FormNameFollower& operator=(const FormNameFollower&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
  platform::async::StreamSubscription subscription_;
};

}  // namespace veltra::document_manager
