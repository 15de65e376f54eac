#pragma once
// The asset library's screens: the gallery page and the chooser dialog over one state container each, with the
// rules they list assets by (search, filters, order), the grid's columns, the actions an asset offers, the name
// check of a rename, and the import of dropped contents.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/assets_manager/assets_manager_bloc.h"
#include "veltra/assets_manager/views/assets_choice.h"
#include "veltra/core/shared/models/color.h"
#include "veltra/platform/bloc/bloc.h"

namespace veltra::core {
class DialogWithScaffoldMessager;
class TextController;
}  // namespace veltra::core

namespace veltra::assets_manager {

// No filters, or only an order.
bool isUnfiltered(const std::optional<Filters>& filters);
// The gallery's list: names holding the search text in any case, the filters, then the order (newest first when
// none is chosen).
std::vector<Asset> galleryAssets(std::vector<Asset> assets, const std::optional<Filters>& filters,
                                 const std::string& searchText);
// The chooser's list: names holding the search text exactly as typed, newest first.
std::vector<Asset> chooserAssets(std::vector<Asset> assets, const std::string& searchText);
// Columns of the grid for the width it has: at least one.
int gridColumns(double width, bool isGallery);

// A state's badge colours: its icon and text, and the chip under them.
core::Color foregroundColor(AssetState state);
core::Color backgroundColor(AssetState state);

// How far a download has got, as a ring that fills clockwise from the top (20 by 20, stroke 3).
class AssetProgressRing : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 20;
  static constexpr double kStroke = 3;
  AssetProgressRing(double value, core::Color color);
  // The fraction shown, held between 0 and 1.
  double value() const { return value_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double value_;
  core::Color color_;
};

enum class AssetsActions { editName, upload, download, exportAsset, removeFromDevice, deleteAsset };
std::vector<AssetsActions> availableActions(AssetState state);
std::string actionLabel(AssetsActions action, const AssetsManagerLocalizations& texts);
// A card's or row's own menu is off while the container loads, while two or more assets are chosen, or while one
// other asset is.
bool disableMenuLogic(const AssetsManagerState& state, bool isSelected);
// The bulk header's buttons for its width, the actions that do not fit going into a menu.
struct BulkActionsLayout {
  std::vector<AssetsActions> buttons;
  std::vector<AssetsActions> menu;
  friend bool operator==(const BulkActionsLayout&, const BulkActionsLayout&) = default;
};
BulkActionsLayout bulkActionsLayout(double width);

// "Invalid name" (in the user's language) for a new name that cannot be given, else none.
std::optional<std::string> invalidAssetName(const std::string& text, const AssetsManagerLocalizations& texts);

// The name of dropped contents: kept when its extension is one the library takes, else given the extension the
// first bytes show.
std::string sniffExtension(const std::string& rawName, const std::vector<std::uint8_t>& bytes);
// Dropped contents written to a new file of their own in a private folder (never replacing anything), as a picked
// file; throws std::system_error when it cannot be written.
PickedFile writeDroppedContents(const std::string& rawName, const std::vector<std::uint8_t>& bytes);

// "1 upload", "3 uploads" by the plural rules of the language.
std::string uploadsTitle(std::size_t count, const core::Locale& locale);
// The date as the locale writes the skeleton "yMMMd".
std::string formattedDate(core::DateTime date, const core::Locale& locale);

class AssetsScreenArea;

// The gallery page: header with search and synchronisation, the view area or the empty grid, the import panel.
class AssetsGalleryView : public Gtk::Box {
 public:
  AssetsGalleryView(std::shared_ptr<AssetsManagerBloc> bloc, std::shared_ptr<AssetsManagerServicePrivate> service,
                    core::Locale locale);
  ~AssetsGalleryView() override;
  const std::shared_ptr<AssetsManagerBloc>& bloc() const { return bloc_; }
  // The assets in the order shown.
  const std::vector<Asset>& shownAssets() const;
  bool isDragging() const;

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  void render(const AssetsManagerState& state);
  std::shared_ptr<AssetsManagerBloc> bloc_;
  core::Locale locale_;
  AssetsScreenArea* area_ = nullptr;
  Gtk::Widget* header_ = nullptr;
  Gtk::Widget* error_ = nullptr;
  std::shared_ptr<core::TextController> search_;
  std::uint64_t searchListener_ = 0;
  std::optional<AssetsManagerState> shown_;
  Gtk::Widget* syncNow_ = nullptr;
  Gtk::Widget* autoSync_ = nullptr;
  bool syncing_ = false;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The gallery route's page over the window's private service, with the snapshot store of the window.
Gtk::Widget* buildAssetsGalleryView(std::shared_ptr<AssetsManagerServicePrivate> service,
                                    std::shared_ptr<platform::bloc::HydratedStorage> storage,
                                    const core::Locale& locale);

// The gallery's container: keeps its filters, search text and view mode as a snapshot under "AssetsGalleryBloc",
// removed when they are back at their defaults and when the gallery closes.
class AssetsGalleryBloc final : public platform::bloc::Hydrated<AssetsManagerBloc, AssetsManagerState> {
 public:
  AssetsGalleryBloc(std::shared_ptr<platform::bloc::HydratedStorage> storage, Options options,
                    std::shared_ptr<AssetsManagerServicePrivate> service);
  std::string storageToken() const override { return "AssetsGalleryBloc"; }
  std::optional<AssetsManagerState> fromJson(const nlohmann::json& json) const override;
  std::optional<nlohmann::json> toJson(const AssetsManagerState& state) const override;
  platform::async::Future<void> close() override;

 protected:
  void onStateChanged(const AssetsManagerState& state) override;

 private:
  std::shared_ptr<platform::bloc::HydratedStorage> storage_;
};

// The chooser: a modal dialog 650 by 612 over its own container. `result` completes once, when it closes.
class AssetsChoiceView {
 public:
  AssetsChoiceView(AssetsChoiceOptions options, std::vector<Tsid> preselected,
                   std::shared_ptr<AssetsManagerServicePrivate> service, core::Locale locale);
  ~AssetsChoiceView();
  AssetsChoiceResult result() const { return result_; }
  core::DialogWithScaffoldMessager& dialog() { return *dialog_; }
  const std::shared_ptr<AssetsManagerBloc>& bloc() const { return bloc_; }
  const std::vector<Asset>& shownAssets() const;
  // Closes with the chosen assets (Select) or with none.
  void confirm();
  void dismiss();

 private:
  void render(const AssetsManagerState& state, bool force);
  void finish(std::optional<std::vector<AssetDto>> chosen);
  std::shared_ptr<core::TextController> search_;
  std::optional<AssetsManagerState> shown_;
  Gtk::Widget* error_ = nullptr;
  Gtk::Box* content_ = nullptr;
  AssetsChoiceOptions options_;
  std::shared_ptr<AssetsManagerServicePrivate> service_;
  core::Locale locale_;
  std::shared_ptr<AssetsManagerBloc> bloc_;
  std::unique_ptr<core::DialogWithScaffoldMessager> dialog_;
  AssetsScreenArea* area_ = nullptr;
  Gtk::Widget* import_ = nullptr;
  Gtk::Widget* select_ = nullptr;
  // The working dialog's search and footer, hidden in the error state.
  Gtk::Widget* searchBar_ = nullptr;
  Gtk::Widget* footer_ = nullptr;
  platform::async::Completer<std::optional<std::vector<AssetDto>>> completer_;
  AssetsChoiceResult result_;
  bool finished_ = false;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class VideoWidget;

// The video of one asset, chosen by its artifact coordinate, for other modules' views: a spinner until its file is
// known, the player when the file is here, else the unavailable placeholder with its download button.
class AssetsVideoView : public Gtk::Box {
 public:
  AssetsVideoView(Tsid coordinateId, std::shared_ptr<AssetsManagerServicePrivate> service, core::Locale locale,
                  std::optional<int> height = std::nullopt, std::optional<int> width = std::nullopt);
  ~AssetsVideoView() override;
  const std::shared_ptr<AssetsManagerBloc>& bloc() const { return bloc_; }
  VideoWidget* player() const { return player_; }

 private:
  void render(const AssetsManagerState& state);
  void showPath(const Asset& asset, std::optional<std::string> path);
  std::shared_ptr<AssetsManagerServicePrivate> service_;
  core::Locale locale_;
  std::optional<int> height_, width_;
  std::shared_ptr<AssetsManagerBloc> bloc_;
  std::optional<std::string> heldPath_;
  std::string playerPath_;
  VideoWidget* player_ = nullptr;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the chooser for the options; it deletes itself when closed.
AssetsChoiceResult showAssetsChoiceView(AssetsChoiceOptions options, std::vector<Tsid> preselected,
                                        std::shared_ptr<AssetsManagerServicePrivate> service,
                                        const core::Locale& locale);

}  // namespace veltra::assets_manager
