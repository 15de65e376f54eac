#pragma once
// What the presentation's controller is playing: the current cut's video with the drawing layer above it (through
// the chroma-key compositor while a keyed cut is current), the not-local message for a cut whose video is not on
// this device, a loading indicator while its player gets ready, and in the lazy mode a thumbnail that starts
// playback when clicked. The view makes the drawing layer and lends it to the controller; it never owns the
// controller.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "presentation/controller/multiple_playable_annotated_controller.h"
#include "presentation/widgets/presentation_texts.h"

namespace veltra::match_analysis::game {
class AnalysisGame;
}
namespace veltra::match_analysis::annotate {
class AnnotatedVideoFrame;
}

namespace veltra::match_analysis::presentation {

class AnalysisGameLayer;

enum class PresentationMode { intitializationRightAway, lazyLoadWithThumbnail };

// The surface-container-highest colour with a centred smart-display icon of 50 in the outline colour.
class NoThumbnailPlaceholder : public Gtk::EventBox {
 public:
  NoThumbnailPlaceholder();
};

class PresentationVideoPlayerWidget : public Gtk::Stack {
 public:
  enum class Shown { notLocal, loading, video, thumbnail };
  using StartOperation = std::function<void()>;

  PresentationVideoPlayerWidget(std::shared_ptr<MultiplePlayableAnnotatedController> controller, PresentationMode mode,
                                const PresentationTexts& texts,
                                std::optional<std::vector<std::uint8_t>> thumbnail = std::nullopt,
                                std::function<void(StartOperation)> onStateCreated = {});
  ~PresentationVideoPlayerWidget() override;

  Shown shown() const { return shown_; }
  // Initialises the controller and plays; once.
  void start();
  const std::shared_ptr<game::AnalysisGame>& analysisGame() const { return game_; }
  // The current cut's picture, while one is shown.
  annotate::AnnotatedVideoFrame* frame() const { return frame_.get(); }
  // Video views made so far: cuts of one file share one.
  int framesBuilt() const { return framesBuilt_; }
  bool showsCompositor() const;

 private:
  void refresh();
  void show(Shown what);
  void followPlayer(const PresentationVideoPlayerPtr& player);

  std::shared_ptr<MultiplePlayableAnnotatedController> controller_;
  PresentationMode mode_;
  const PresentationTexts& texts_;
  std::shared_ptr<game::AnalysisGame> game_;
  std::shared_ptr<AnalysisGameLayer> layer_;
  std::uint64_t listener_ = 0;
  PresentationVideoPlayerPtr followed_;
  std::uint64_t playerListener_ = 0;
  bool started_ = false;
  Shown shown_ = Shown::loading;

  Gtk::Box notLocal_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label* notLocalText_ = nullptr;
  Gtk::Box loading_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box video_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox thumbnail_;
  PresentationVideoPlayerPtr framePlayer_;
  std::unique_ptr<annotate::AnnotatedVideoFrame> frame_;
  int framesBuilt_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis::presentation
