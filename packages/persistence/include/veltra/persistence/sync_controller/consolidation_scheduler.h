#pragma once
// What the sync controller needs of the periodic change-log consolidation: it runs only while the user works
// offline on a prepared offline database.

namespace veltra::persistence {

class ConsolidationScheduler {
 public:
  virtual ~ConsolidationScheduler() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
};

}  // namespace veltra::persistence
