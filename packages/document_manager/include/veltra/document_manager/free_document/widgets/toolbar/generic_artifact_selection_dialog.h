#pragma once
// Picks one or more artifacts of one kind from a searchable list and answers their coordinate ids. The dialog
// knows no module: it is given the kind's icon and name, a title, and a way to load the artifacts.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/core/shared/models/artifact_models.h"
#include "veltra/platform/async/future.h"
#include "veltra/platform/tsid/tsid.h"

namespace Gtk {
class Widget;
}

namespace veltra::document_manager {

using platform::tsid::Tsid;

using ArtifactItemsLoader = std::function<platform::async::Future<std::vector<core::ArtifactMetadata>>()>;

// What the dialog shows and holds, apart from its widgets.
class ArtifactSelectionModel {
 public:
  enum class Content { loading, error, items, empty };

  void startLoading();
  void loaded(std::vector<core::ArtifactMetadata> items);
  void failed(std::string error);
  // The loaded items whose name contains the search, both trimmed, without diacritics and lower case.
  void setSearch(std::string text);
  void setSelected(Tsid id, bool selected);

  Content content() const;
  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::vector<core::ArtifactMetadata>& loadedItems() const { return loaded_; }
  const std::vector<core::ArtifactMetadata>& shownItems() const { return shown_; }
  const std::vector<Tsid>& selectedItems() const { return selected_; }
  const std::string& search() const { return search_; }
  bool showsSearch() const { return !loading_ && !error_; }
  bool showsCount() const { return !loaded_.empty(); }
  bool canConfirm() const { return !selected_.empty(); }

 private:
  void filter();
  bool loading_ = true;
  std::optional<std::string> error_;
  std::vector<core::ArtifactMetadata> loaded_, shown_;
  std::vector<Tsid> selected_;
  std::string search_;
};

// "0 selected", "1 selected", "n selected" / "0 selecionados", "1 selecionado", "n selecionados".
std::string selectionCountText(std::size_t count, bool portuguese);
// "No results found" while searching, else "No " + the kind in lower case + " available" (Portuguese likewise).
std::string emptyArtifactsText(const std::string& kindName, bool searching, bool portuguese);

struct ArtifactSelectionDialogOptions {
  core::IconData icon;
  std::string kindName;
  std::string title;
  // Asked once on opening and again on each "Update".
  ArtifactItemsLoader items;
  bool portuguese = false;
};

// Modal over the window of `context`: the chosen ids in the order chosen on "Confirm", none when it is closed any
// other way (the close button, "Cancel", Escape).
platform::async::Future<std::optional<std::vector<Tsid>>> showGenericArtifactSelectionDialog(
    Gtk::Widget& context, ArtifactSelectionDialogOptions options);

}  // namespace veltra::document_manager
