#pragma once
// The presentation's cuts as a reorderable list beside the player: its height follows the number of cuts within
// the screen, a drag reorders the cuts, and removing one from the presentation is asked first.

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/selectable_lists.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::match_analysis {

class MatchAnalysisLocalizations;

// A cut of the presentation as the list shows it: the presentation entry's id and the cut's name.
struct PresentationCutItem {
  platform::tsid::Tsid id;
  std::string name;
  friend bool operator==(const PresentationCutItem&, const PresentationCutItem&) = default;
};

class PresentationVideoCutsList : public Gtk::Box {
 public:
  static constexpr int kWidth = 364;
  static constexpr int kRowHeight = 73;

  struct Events {
    // Old and new index, the new one already adjusted as the list moved the item.
    std::function<void(int oldIndex, int newIndex)> reorder;
    // After the user confirmed: the presentation entry's id.
    std::function<void(platform::tsid::Tsid presentationCutId)> remove;
  };
  // The view of one cut: its index, whether another follows, and the action that asks to remove it.
  using ItemBuilder =
      std::function<Gtk::Widget*(const PresentationCutItem& cut, int index, bool notLast, std::function<void()> onDelete)>;

  PresentationVideoCutsList(std::shared_ptr<const MatchAnalysisLocalizations> texts, Events events,
                            ItemBuilder itemBuilder = {});
  // The editor's current cuts (none while it holds no presentation).
  void setCuts(std::shared_ptr<std::vector<PresentationCutItem>> cuts);
  // Asks, then tells `remove` only after an explicit confirmation.
  void askToRemove(const PresentationCutItem& cut);
  core::CachedReorderableListView<PresentationCutItem>& list() { return *list_; }

 private:
  Gtk::Widget* defaultItem(const PresentationCutItem& cut, int index, bool notLast, std::function<void()> onDelete);
  void resize(std::size_t count);

  std::shared_ptr<const MatchAnalysisLocalizations> texts_;
  Events events_;
  ItemBuilder itemBuilder_;
  core::CachedReorderableListView<PresentationCutItem>* list_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis
