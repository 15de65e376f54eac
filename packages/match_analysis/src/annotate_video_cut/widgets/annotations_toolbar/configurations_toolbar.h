#pragma once
// The band's editor view: the configuration groups of the first selected annotation as buttons, and the chosen
// group's controls beside them. It follows the drawing layer's change notices (selection, creation, mask), which
// bring the first group back as the chosen one; with nothing selected it asks for a selection.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <memory>
#include <optional>
#include <vector>

#include "annotate_video_cut/game/helpers/annotations_configurations.h"
#include "annotate_video_cut/widgets/annotations_toolbar/annotations_toolbar_model.h"
#include "veltra/core/shared/theme/color_schemes.h"

namespace veltra::match_analysis::game {
class AnalysisGame;
class ConfigurationsPanel;
}  // namespace veltra::match_analysis::game

namespace veltra::match_analysis::annotate {

class ConfigurationsToolbar : public Gtk::Box {
 public:
  static constexpr int kHeight = 48;
  static constexpr int kFadeMs = 150;

  // The toolbar holds the drawing layer weakly: gone first, it leaves the toolbar with nothing selected.
  ConfigurationsToolbar(const std::shared_ptr<game::AnalysisGame>& game, const core::ColorScheme& scheme,
                        const ToolbarTexts& texts,
                        std::shared_ptr<const MatchAnalysisLocalizations> localizations);
  ~ConfigurationsToolbar() override;

  // Reads the selection again; the first group becomes the chosen one.
  void initialise();
  void choose(std::size_t index);

  bool showsGroups() const { return groups_.has_value(); }
  std::size_t groupCount() const { return groups_ ? groups_->size() : 0; }
  std::optional<std::size_t> chosen() const { return chosen_; }
  const std::vector<Gtk::Button*>& groupButtons() const { return groupButtons_; }
  game::ConfigurationsPanel* controls() const { return panel_; }
  const Gtk::Label& emptyText() const { return empty_; }
  Gtk::Stack& content() { return content_; }
  int initialisations() const { return initialisations_; }

 private:
  void rebuildRow();

  std::weak_ptr<game::AnalysisGame> game_;
  core::ColorScheme scheme_;
  std::shared_ptr<const MatchAnalysisLocalizations> localizations_;
  std::uint64_t listener_ = 0;
  int initialisations_ = 0;
  std::optional<game::ConfigurationGroups> groups_;
  std::optional<std::size_t> chosen_;
  Gtk::Stack content_;
  Gtk::Label empty_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::ScrolledWindow controlsScroller_;
  Gtk::Box controlsHolder_{Gtk::ORIENTATION_HORIZONTAL};
  std::vector<Gtk::Button*> groupButtons_;
  game::ConfigurationsPanel* panel_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::match_analysis::annotate
