#pragma once
// How large one transaction may be on its way through the backend. The backend and the devices read these same
// numbers: the backend refuses a transaction past them, so every event it sends is one each device can read.

#include <cstddef>

namespace veltra::persistence {

// The most bytes of one transaction: its JSON text as the device sends it (the online body, or its entry in an
// offline page), and the JSON text of the event the backend makes of it, which carries the whole of every row it
// wrote. Twelve text boxes at the stored-text bound, or tens of thousands of imported rows, fit.
inline constexpr std::size_t kMaxTransactionBytes = 32u * 1024 * 1024;

// What an event stream adds around one event's text: its name, its id and the list that holds the event.
inline constexpr std::size_t kEventFrameBytes = 4096;

// The largest event a device's event stream reads.
inline constexpr std::size_t kMaxStreamEventBytes = kMaxTransactionBytes + kEventFrameBytes;

// The error code of a transaction refused for its size (status 413).
inline constexpr int kTransactionTooLargeCode = 20190;

}  // namespace veltra::persistence
