#pragma once
// The backend refused one of this device's transactions (its data did not take the change): the device follows
// the backend's rows, so the change is not kept, and the window tells the user once.

#include "veltra/core/events_broker/event.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::persistence {

class TransactionRefusedEvent : public core::Event {
 public:
  explicit TransactionRefusedEvent(platform::tsid::Tsid transactionId) : transactionId(transactionId) {}
  platform::tsid::Tsid transactionId;
};

}  // namespace veltra::persistence
