#include "annotate_video_cut/widgets/annotations_toolbar/configurations_toolbar.h"

#include <glibmm/main.h>
#include <gtkmm/separator.h>

#include <cmath>

#include "annotate_video_cut/game/analysis_game.h"
#include "annotate_video_cut/game/helpers/configuration_controls.h"
#include "annotate_video_cut/widgets/annotations_toolbar/toolbar_buttons.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis::annotate {

namespace {

std::string groupButtonCss(bool chosen, const core::ColorScheme& scheme) {
  // The chosen group's button is filled-tonal.
  core::Color bg = chosen ? scheme.secondaryContainer : core::Color(0);
  return "button { background-image: none; background-color: " + toolbarCssColour(bg) +
         "; border: none; box-shadow: none; border-radius: 20px; min-width: 40px; min-height: 40px; padding: 0; }";
}

}  // namespace

ConfigurationsToolbar::ConfigurationsToolbar(const std::shared_ptr<game::AnalysisGame>& game,
                                             const core::ColorScheme& scheme, const ToolbarTexts& texts,
                                             std::shared_ptr<const MatchAnalysisLocalizations> localizations)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), game_(game), scheme_(scheme), localizations_(std::move(localizations)) {
  set_name("configurations_toolbar");
  content_.set_size_request(-1, kHeight);
  content_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  content_.set_transition_duration(kFadeMs);
  content_.set_homogeneous(false);
  empty_.set_text(texts.selectToEdit);
  empty_.set_halign(Gtk::ALIGN_CENTER);
  empty_.set_valign(Gtk::ALIGN_CENTER);
  content_.add(empty_, "empty");

  buttons_.set_border_width(4);
  row_.pack_start(buttons_, false, false);
  row_.pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL), false, false);
  controlsScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  controlsScroller_.set_hexpand(true);
  controlsHolder_.set_margin_start(12);
  controlsHolder_.set_margin_end(12);
  controlsScroller_.add(controlsHolder_);
  row_.pack_start(controlsScroller_, true, true);
  content_.add(row_, "groups");
  pack_start(content_, false, false);
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  show_all_children();

  initialise();
  std::weak_ptr<bool> alive = alive_;
  listener_ = game->addListener([this, alive] {
    // Only while shown in a window.
    if (alive.lock() && get_toplevel() && get_toplevel()->get_is_toplevel()) initialise();
  });
}

ConfigurationsToolbar::~ConfigurationsToolbar() {
  *alive_ = false;
  if (auto layer = game_.lock()) layer->removeListener(listener_);
}

void ConfigurationsToolbar::initialise() {
  ++initialisations_;
  auto layer = game_.lock();
  auto selected = layer ? layer->getSelectedAnnotations() : std::vector<game::GameAnnotation*>{};
  if (selected.empty()) {
    groups_.reset();
    chosen_.reset();
  } else {
    groups_ = game::configurationsOf(*selected.front());
    chosen_ = groups_->empty() ? std::nullopt : std::optional<std::size_t>(0);
  }
  rebuildRow();
}

void ConfigurationsToolbar::choose(std::size_t index) {
  if (!groups_ || index >= groups_->size()) return;
  chosen_ = index;
  rebuildRow();
}

void ConfigurationsToolbar::rebuildRow() {
  // The old buttons and controls go once the loop is idle (a click on one of them may be running).
  std::vector<Gtk::Widget*> old;
  for (auto* b : groupButtons_) {
    buttons_.remove(*b);
    old.push_back(b);
  }
  groupButtons_.clear();
  if (panel_) {
    controlsHolder_.remove(*panel_);
    old.push_back(panel_);
  }
  panel_ = nullptr;
  retireToolbarWidgets(std::move(old));
  if (!groups_) {
    content_.set_visible_child("empty");
    return;
  }
  for (std::size_t i = 0; i < groups_->size(); ++i) {
    const auto& group = *(*groups_)[i];
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add(*Gtk::make_managed<core::IconLabel>(group.iconGlyph(), 24, scheme_.onSurfaceVariantOrOnSurface()));
    if (!group.tooltip().empty()) button->set_tooltip_text(group.tooltip());
    button->set_focus_on_click(false);
    setToolbarCss(*button, groupButtonCss(chosen_ == i, scheme_));
    connectHandler(button->signal_clicked(), [this, i] {
      // Not from inside the handler of the button the rebuild removes.
      onIdleOnce([this, i, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) choose(i);
      });
    });
    buttons_.pack_start(*button, false, false);
    button->show_all();
    groupButtons_.push_back(button);
  }
  if (chosen_) {
    // The panel reads fresh controls from its own group; the chosen one is taken out of a new copy of the list.
    auto layer = game_.lock();
    auto selected = layer ? layer->getSelectedAnnotations() : std::vector<game::GameAnnotation*>{};
    auto fresh = selected.empty() ? game::ConfigurationGroups{} : game::configurationsOf(*selected.front());
    if (*chosen_ < fresh.size()) {
      panel_ = Gtk::make_managed<game::ConfigurationsPanel>(std::move(fresh[*chosen_]), localizations_);
      // A divider between two controls, 8 short of the row's ends, drawn over the gap the panel leaves.
      auto* panel = panel_;
      core::Color line = scheme_.outlineVariant;
      connectHandler(panel_->signal_draw(),
          [panel, line](const Cairo::RefPtr<Cairo::Context>& cr) {
            auto children = panel->get_children();
            auto origin = panel->get_allocation();
            cr->set_source_rgba(line.red() / 255.0, line.green() / 255.0, line.blue() / 255.0, line.alpha() / 255.0);
            for (std::size_t i = 1; i < children.size(); ++i) {
              if (!children[i - 1]->get_visible() || !children[i]->get_visible()) continue;
              auto left = children[i - 1]->get_allocation(), right = children[i]->get_allocation();
              double x = std::floor((left.get_x() + left.get_width() + right.get_x()) / 2.0 - origin.get_x()) + 0.5;
              cr->move_to(x, 8);
              cr->line_to(x, panel->get_allocated_height() - 8);
            }
            cr->set_line_width(1);
            cr->stroke();
            return false;
          },
          true);
      controlsHolder_.pack_start(*panel_, false, false);
      panel_->show_all();
    }
  }
  controlsScroller_.set_visible(chosen_.has_value());
  content_.set_visible_child("groups");
}

}  // namespace veltra::match_analysis::annotate
