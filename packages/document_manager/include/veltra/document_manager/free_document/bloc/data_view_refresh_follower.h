#pragma once
// Listens to every live data view an editor's model shows (those waiting for deletion aside) and hands each of
// their events to the editor, following the views as the model gains and loses them. The editor's view holds one.

#include <map>
#include <memory>

#include "veltra/platform/async/stream.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::document_manager {

class TemplateFormatBloc;

// The editor's data-view subscription. It has no look, so it is no widget: the working area owns one while it shows
// the editor. It takes no use of a view, so it closes none.
class DataViewRefreshFollower {
 public:
  explicit DataViewRefreshFollower(TemplateFormatBloc& editor);
  ~DataViewRefreshFollower();
  DataViewRefreshFollower(const DataViewRefreshFollower&) = delete;
  DataViewRefreshFollower& operator=(const DataViewRefreshFollower&) = delete;

  // How many views are followed now.
  std::size_t followed() const { return views_.size(); }

 private:
  struct Followed;
  void follow();
  TemplateFormatBloc& editor_;
  platform::async::StreamSubscription states_;
  std::map<platform::tsid::Tsid, std::unique_ptr<Followed>> views_;
};

}  // namespace veltra::document_manager
