#pragma once
// The views of the presentation-save reference column: a save's thumbnail, the tile a user picks a save from, the
// preview while a cell's save is chosen, the cell's own view with the description toggle, and the placeholder.

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/core/shared/widgets/small_views.h"
#include "veltra/match_analysis/presentation_column.h"

namespace Gtk {
class CheckButton;
class Image;
}  // namespace Gtk

namespace veltra::platform::ui {
class AnimationController;
class FrameClock;
}  // namespace veltra::platform::ui

namespace veltra::match_analysis {

using ServiceSource = std::function<std::shared_ptr<MatchAnalysisServicePrivate>()>;

// The save's cached (or newly made) thumbnail; the smart-display icon while there is none.
class PresentationSaveThumbnail : public Gtk::Stack {
 public:
  enum class State { loading, shown, none };
  // `tile` (a chooser's card): the picture fills the area, cut evenly where it overflows, and the shared
  // no-thumbnail placeholder stands in when there is none; else the picture fits inside the area.
  PresentationSaveThumbnail(ServiceSource service, Tsid saveCoordinateId, int width, int height, bool tile = false);
  ~PresentationSaveThumbnail() override;
  State state() const { return state_; }
  const Gtk::Image* image() const { return image_; }

 private:
  void show(State state, const std::vector<std::uint8_t>* bytes);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Gtk::Image* image_;
  int width_, height_;
  bool cover_ = false;
  State state_ = State::loading;
};

// One save in the list a user picks from: its thumbnail, name and date.
class PresentationDynamicColumnSelectableWidget : public core::SelectableItemBuilder {
 public:
  // A tap tells `onPick` the save's name and date, its cell metadata (the description shown when the save has one)
  // and its coordinate, once the save is read.
  PresentationDynamicColumnSelectableWidget(ServiceSource service, const core::ArtifactMetadata& item,
                                            bool isSelected = false, core::ArtifactItemSelected onPick = {});
  // "Name" and "Date" ("Nome", "Data"): the save's name and its creation date in the locale's long form, today's
  // when it has none.
  static core::ArtifactPreviewData displayValues(const core::ArtifactMetadata& item, const std::string& localeName);

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The box a cell's preview plays its save in: what it holds clipped to a rounded shape with an outline in the
// outline-variant colour. A new shape is reached over 200 ms on the frame clock, from the one shown at that moment.
class PresentationPreviewBox : public Gtk::Box {
 public:
  struct Shape {
    double radius = 12;
    core::Color outline;
    double outlineWidth = 1;
    friend bool operator==(const Shape&, const Shape&) = default;
  };
  static constexpr int kHeight = 288;
  static constexpr int kShapeAnimationMs = 200;
  static Shape defaultShape();
  // The shape a fraction `t` (0 to 1) of the way from `from` to `to`.
  static Shape between(const Shape& from, const Shape& to, double t);

  // No clock: the widget's own.
  explicit PresentationPreviewBox(Gtk::Widget* child, std::shared_ptr<platform::ui::FrameClock> clock = nullptr);
  ~PresentationPreviewBox() override;
  void setShape(Shape shape);
  const Shape& targetShape() const { return to_; }
  // The shape drawn now.
  Shape shownShape() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Shape from_;
  Shape to_;
  std::shared_ptr<platform::ui::AnimationController> animation_;
};

// The save's thumbnail (its player, when the column has one) over its project's name and the caller's label and
// value lines.
class PresentationDynamicColumnPreviewWidget : public Gtk::Box {
 public:
  PresentationDynamicColumnPreviewWidget(ServiceSource service, Tsid saveCoordinateId,
                                         const std::vector<std::pair<std::string, std::string>>& texts,
                                         std::optional<PresentationDynamicColumnMetadata> metadata,
                                         const std::string& projectName, const MatchAnalysisLocalizations& l10n,
                                         PresentationSavePlayerBuilder player = {});
  const std::optional<PresentationDynamicColumnMetadata>& metadata() const { return metadata_; }
  // The project first, then the stored values in their order; a stored value under the project's label is the one
  // shown for it.
  static std::vector<std::pair<std::string, std::string>> details(
      const std::vector<std::pair<std::string, std::string>>& stored, const std::string& projectLabel,
      const std::string& projectName);

 private:
  std::optional<PresentationDynamicColumnMetadata> metadata_;
};

// A spinner while the save's project is read, then the preview, or an empty box of no size when there is none.
class PresentationSavePreview : public Gtk::Stack {
 public:
  enum class State { loading, shown, empty };
  PresentationSavePreview(ServiceSource service, Tsid saveCoordinateId,
                          std::vector<std::pair<std::string, std::string>> texts,
                          std::optional<PresentationDynamicColumnMetadata> metadata,
                          PresentationSavePlayerBuilder player = {});
  ~PresentationSavePreview() override;
  State state() const { return state_; }
  PresentationDynamicColumnPreviewWidget* preview() const { return preview_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  State state_ = State::loading;
  PresentationDynamicColumnPreviewWidget* preview_ = nullptr;
};

// A save inside a document cell: its thumbnail and name, and when offered the toggle that shows its description.
class PresentationSaveCellView : public Gtk::Box {
 public:
  PresentationSaveCellView(ServiceSource service, Tsid saveCoordinateId,
                           std::optional<PresentationDynamicColumnMetadata> metadata, bool offerDescriptionToggle,
                           std::function<void(PresentationDynamicColumnMetadata)> onMetadataChanged);
  ~PresentationSaveCellView() override;
  Gtk::CheckButton* descriptionToggle() const { return toggle_; }
  const std::string& name() const { return name_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Gtk::CheckButton* toggle_ = nullptr;
  Gtk::Label* title_;
  std::string name_;
};

}  // namespace veltra::match_analysis
