#pragma once
// The tags manager screen: the catalogue with a search field, the creation assistant, and the sheets that
// create, rename and recolour a tag; a tag is deleted after a confirmation.

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/tags/tags_bloc.h"

namespace veltra::core {
class CircularProgressIndicatorWidget;
class PrimaryButton;
}  // namespace veltra::core

namespace veltra::tags {

// The edit sheet's colours, in this order; they are stored and compared exactly.
const std::vector<core::Color>& tagPalette();

// The tags whose normalised name holds the normalised search text, by normalised name (code units).
std::vector<TagDto> visibleTags(const std::map<Tsid, TagDto>& tags, const std::string& searchText);

// Whether a sheet's confirm button is enabled for the typed text.
bool tagNameAccepted(const std::string& text, const std::set<std::string>& namesToAvoid,
                     const std::optional<std::string>& currentNormalizedName);

// What the edit sheet sends for the typed name and chosen colour: nothing for an unchanged field.
struct TagEdit {
  std::optional<std::string> name;
  std::optional<core::Color> color;
  friend bool operator==(const TagEdit&, const TagEdit&) = default;
};
// None when the submission is refused (empty, or another tag's name).
std::optional<TagEdit> tagEditFor(const TagDto& tag, const std::string& typed, core::Color chosen,
                                  const std::set<std::string>& otherNames);

class TagsManagerView : public Gtk::Box {
 public:
  TagsManagerView(std::shared_ptr<TagsBloc> bloc, std::shared_ptr<const core::LoadedLocalizations> texts);
  ~TagsManagerView() override;

  const std::shared_ptr<TagsBloc>& bloc() const { return bloc_; }
  void openCreateSheet();
  void openEditSheet(const TagDto& tag);
  void confirmDelete(const TagDto& tag);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void render(const TagsState& state);
  void renderContent(const TagsState& state);
  Gtk::Widget* tagRow(const TagDto& tag);
  Gtk::Widget* emptyState();
  Gtk::Widget* noResults();
  std::set<std::string> currentNames() const;
  const TagsLocalizations& t() const { return *tags_; }

  std::shared_ptr<TagsBloc> bloc_;
  std::shared_ptr<const core::LoadedLocalizations> texts_;
  std::shared_ptr<const TagsLocalizations> tags_;
  std::shared_ptr<core::TextController> search_;
  std::uint64_t searchListener_ = 0;
  Gtk::Box assistant_{Gtk::ORIENTATION_VERTICAL};
  core::CircularProgressIndicatorWidget* ring_ = nullptr;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  std::optional<TagsState> shown_;
  platform::async::StreamSubscription states_;
  bool sheetOpen_ = false;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The route's page: a bloc over the window's private tags service, loaded at once.
Gtk::Widget* buildTagsManagerView(std::shared_ptr<TagsServicePrivate> service,
                                  std::shared_ptr<platform::bloc::HydratedStorage> storage, const core::Locale& locale);

}  // namespace veltra::tags
