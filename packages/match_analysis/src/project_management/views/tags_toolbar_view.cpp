#include "veltra/match_analysis/project_management/tags_toolbar_view.h"
#include "veltra/match_analysis/project_management/tag_shortcut_keycap.h"
#include "veltra/platform/ui/rounded_rect.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <sstream>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/shared_views.h"
#include "veltra/match_analysis/signal_handlers.h"

namespace veltra::match_analysis {

namespace {


std::string toolbarRgba(std::uint32_t argb) {
  char text[48];
  std::snprintf(text, sizeof text, "rgba(%u, %u, %u, %.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                ((argb >> 24) & 0xFF) / 255.0);
  return text;
}

// Rounded 4 all round, or only on the right after a record segment; no colour transition; held down, the
// pressed overlay over the tag's colour.
std::string toolbarButtonCss(const TagColors& c, bool afterSegment) {
  const std::string corners = afterSegment ? "0 4px 4px 0" : "4px";
  const std::string overlay = toolbarRgba(c.pressedOverlay);
  return "button { background: " + toolbarRgba(c.background) + "; color: " + toolbarRgba(c.foreground) +
         "; padding: 0 8px; border: none; box-shadow: none; border-radius: " + corners + "; transition: none; }"
         " button:active { background-image: linear-gradient(" + overlay + ", " + overlay + "); }";
}

// The workspace around the toolbar is under the alternative theme.
std::uint32_t toolbarSurface() { return core::altTheme().colorScheme.surface.value | 0xFF000000u; }

void toolbarRoundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  platform::ui::roundedRectPath(cr->cobj(), x, y, w, h, r);
}

void styleButton(Gtk::Button& button, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("button { " + css + " }");
  button.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

CutDashboardTagsToolbarView::CutDashboardTagsToolbarView(std::shared_ptr<MAProjectManagementBloc> bloc,
                                                         std::shared_ptr<RecordingPlayer> controller,
                                                         std::shared_ptr<VideoCutRecordingManager> manager,
                                                         std::shared_ptr<platform::ui::FrameClock> clock,
                                                         platform::ui::MotionPreference motion)
    : bloc_(std::move(bloc)), clock_(std::move(clock)), motion_(motion) {
  if (!clock_) clock_ = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  pulse_ = platform::ui::AnimationController::create(clock_, kPulseMs);
  keyPress_ = platform::ui::AnimationController::create(clock_, kKeyPressMs);
  emphasis_ = platform::ui::AnimationController::create(clock_, kEmphasisMs);
  emphasis_->setProgress(1);
  std::weak_ptr<MAProjectManagementBloc> weakBloc = bloc_;
  std::weak_ptr<bool> alive = alive_;
  model_ = std::make_unique<CutDashboardTagsToolbarModel>(CutDashboardTagsToolbarModel::Dependencies{
      std::move(controller), std::move(manager),
      [weakBloc]() -> PlayablePtr {
        auto b = weakBloc.lock();
        return b ? b->state().model.currentVideo() : nullptr;
      },
      // Commands may outlive the toolbar: they ask through the flag whether it is still shown.
      RecordingTarget{weakBloc, [this, alive] { return alive.lock() && get_mapped(); }}});
  // A confirmation plays on the root's button after the next frame, once the row shown has settled.
  model_->onTrigger = [this, alive](const TagTrigger& trigger) {
    if (trigger.phase == TagTriggerPhase::press && trigger.source == TagTriggerSource::shortcut) {
      pressKeycap(trigger);
      return;
    }
    if (trigger.phase != TagTriggerPhase::confirm) return;
    clock_->addPostFrameCallback([this, alive, trigger] {
      if (alive.lock()) onTrigger(trigger);
    });
  };
  pulse_->addListener([this, alive](double) {
    if (!alive.lock() || !pulsing_) return;
    paint(*pulsing_);
    queue_draw();
  });
  pulse_->addStatusListener([this, alive](platform::ui::AnimationStatus status) {
    if (!alive.lock() || status != platform::ui::AnimationStatus::completed || !pulsing_) return;
    Tsid done = *pulsing_;
    pulsing_.reset();
    paint(done);
    queue_draw();
  });
  emphasis_->addListener([this, alive](double) {
    if (!alive.lock()) return;
    for (auto& [id, item] : items_) item->set_opacity(emphasisAt(id));
  });
  keyPress_->addStatusListener([this, alive](platform::ui::AnimationStatus status) {
    if (!alive.lock() || status != platform::ui::AnimationStatus::completed || !keyPressed_) return;
    Tsid done = *keyPressed_;
    keyPressed_.reset();
    paint(done);
  });
  // The ring is drawn over the row, around the confirming button.
  signal_draw().connect(sigc::mem_fun(*this, &CutDashboardTagsToolbarView::drawPulse), true);
  // Room around the buttons for the pulse ring, which is drawn by the toolbar itself.
  outer_.set_border_width(6);
  model_->onChanged = [this, alive] {
    // Rebuilt after the handler that changed the row returned, not inside a button's own click.
    onIdleOnce([this, alive] {
      if (alive.lock()) rebuild();
    });
  };

  set_can_focus(true);
  set_visible_window(false);
  add_events(Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK);
  signal_key_press_event().connect(sigc::mem_fun(*this, &CutDashboardTagsToolbarView::onKey), false);
  signal_key_release_event().connect(sigc::mem_fun(*this, &CutDashboardTagsToolbarView::onKeyRelease), false);
  // The toolbar asks for the focus once it is on screen, so the digits work from the start.
  connectHandler(signal_map(), [this, alive] {
    onIdleOnce([this, alive] {
      if (alive.lock() && get_mapped()) grab_focus();
    });
  });

  pt_ = bloc_->texts()->localeName() == "pt";
  const std::string shortcut = pt_ ? ", atalho " : ", shortcut ";
  const std::string keyTip = pt_ ? "Atalho: " : "Shortcut: ";
  // The back and edit buttons stand no higher than a tag's button, centred beside the row.
  for (Gtk::Button* side : {&back_, &edit_}) {
    side->set_valign(Gtk::ALIGN_CENTER);
    styleButton(*side, "padding: 0 8px; border: none; box-shadow: none;");
  }
  back_.set_focus_on_click(false);
  back_.set_can_focus(false);
  back_.set_name("tags_toolbar_back");
  auto* backContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  // Never pressed; in the colours a keycap takes on the toolbar's own surface.
  backKeycap_ = Gtk::manage(new TagShortcutKeycap("0", TagColors::from(toolbarSurface()).keycap));
  backKeycap_->setTooltipOnRequest(keyTip + "0");
  backContent->pack_start(*backKeycap_, false, false);
  const auto onSurface = core::altTheme().colorScheme.onSurface;
  backContent->pack_start(*Gtk::make_managed<core::IconLabel>(0xE5CD, 18, onSurface), false, false);  // close
  back_.add(*backContent);
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(back_.gobj())),
                      ((pt_ ? "Voltar" : "Back") + shortcut + "0").c_str());
  connectHandler(back_.signal_clicked(), [this] { model_->deselectCurrentNode(); });
  edit_.set_focus_on_click(false);
  edit_.set_can_focus(false);
  edit_.set_relief(Gtk::RELIEF_NONE);
  edit_.set_name("tags_toolbar_edit");
  edit_.add(*Gtk::make_managed<core::IconLabel>(0xE3C9, 20, onSurface));  // edit
  edit_.set_tooltip_text(pt_ ? "Editar a lista de etiquetas" : "Edit tag list");
  connectHandler(edit_.signal_clicked(), [this] {
    if (onConfigureHierarchy) onConfigureHierarchy();
  });
  // The row takes the free width and scrolls sideways when its buttons do not fit.
  scroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroll_.set_propagate_natural_height(true);
  scroll_.set_shadow_type(Gtk::SHADOW_NONE);
  rows_.set_hhomogeneous(false);
  rows_.set_vhomogeneous(false);
  scroll_.add(rows_);
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(scroll_.gobj())),
                      pt_ ? "Etiquetas de corte" : "Cut tags");
  outer_.pack_start(scroll_, true, true);
  outer_.pack_start(back_, false, false);
  outer_.pack_start(edit_, false, false);
  add(outer_);

  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState s) {
    if (alive.lock()) onState(s);
  });
}

CutDashboardTagsToolbarView::~CutDashboardTagsToolbarView() {
  *alive_ = false;
  pulse_->stop();
  keyPress_->stop();
  emphasis_->stop();
  alive_.reset();
  states_.cancel().ignore();
}

void CutDashboardTagsToolbarView::onState(const MAProjectManagementState& state) {
  model_->setHierarchy(state.model.hierarchy());
  const auto& notice = state.model.createdCut();
  if (notice && (!lastNotice_ || *lastNotice_ != notice->serial)) {
    lastNotice_ = notice->serial;
    if (auto fired = model_->onCutCreated(notice->videoCut); fired && onTagFired) onTagFired(*fired);
  }
}

bool CutDashboardTagsToolbarView::onKey(GdkEventKey* event) {
  guint key = event->keyval;
  if (key < GDK_KEY_0 || key > GDK_KEY_9) return false;
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return false;
  // A held key repeats its press: only the first one counts.
  if (!held_.insert(key).second) return true;
  model_->onDigit(static_cast<int>(key - GDK_KEY_0));
  return true;
}

bool CutDashboardTagsToolbarView::onKeyRelease(GdkEventKey* event) {
  held_.erase(event->keyval);
  return false;
}

Gtk::Button* CutDashboardTagsToolbarView::buttonOf(Tsid tagId) const {
  auto it = buttons_.find(tagId);
  return it == buttons_.end() ? nullptr : it->second;
}

double CutDashboardTagsToolbarView::emphasisAt(Tsid tagId) const {
  auto found = emphasisFade_.find(tagId);
  if (found == emphasisFade_.end()) return 1.0;
  return platform::ui::lerp(found->second.first, found->second.second, emphasis_->value());
}

std::optional<double> CutDashboardTagsToolbarView::itemOpacityOf(Tsid tagId) const {
  auto found = items_.find(tagId);
  if (found == items_.end()) return std::nullopt;
  return found->second->get_opacity();
}

Gtk::Button* CutDashboardTagsToolbarView::recordSegmentOf(Tsid tagId) const {
  auto it = segments_.find(tagId);
  return it == segments_.end() ? nullptr : it->second;
}

void CutDashboardTagsToolbarView::onTrigger(const TagTrigger& trigger) {
  if (trigger.rowGeneration != model_->rowGeneration() || !buttons_.count(trigger.videoCutTagId)) return;
  if (pulsing_ && *pulsing_ != trigger.videoCutTagId) {
    Tsid previous = *pulsing_;
    pulsing_.reset();
    paint(previous);
  }
  pulsing_ = trigger.videoCutTagId;
  pulseSource_ = trigger.source;
  pulse_->stop();
  reduceMotion_ = platform::ui::reducesMotion(motion_);
  pulse_->setDuration(reduceMotion_ ? kReducedPulseMs : kPulseMs);
  pulse_->setProgress(0);
  pulse_->forward();
}

void CutDashboardTagsToolbarView::pressKeycap(const TagTrigger& trigger) {
  if (trigger.rowGeneration != model_->rowGeneration() || !painted_.count(trigger.videoCutTagId)) return;
  if (keyPressed_ && *keyPressed_ != trigger.videoCutTagId) {
    Tsid previous = *keyPressed_;
    keyPressed_.reset();
    paint(previous);
  }
  keyPressed_ = trigger.videoCutTagId;
  keyPress_->stop();
  keyPress_->setProgress(0);
  keyPress_->forward();
  paint(trigger.videoCutTagId);
}

TagShortcutKeycap* CutDashboardTagsToolbarView::keycapOf(Tsid tagId) const {
  auto found = painted_.find(tagId);
  return found == painted_.end() ? nullptr : found->second.keycapLabel;
}

std::optional<TagColors> CutDashboardTagsToolbarView::drawnColorsOf(Tsid tagId) const {
  auto found = painted_.find(tagId);
  if (found == painted_.end()) return std::nullopt;
  return found->second.drawn;
}

std::optional<TagKeycapColors> CutDashboardTagsToolbarView::keycapColorsOf(Tsid tagId) const {
  auto found = painted_.find(tagId);
  if (found == painted_.end() || !found->second.keycapLabel) return std::nullopt;
  return found->second.keycapShown;
}

void CutDashboardTagsToolbarView::paint(Tsid tagId) {
  auto found = painted_.find(tagId);
  if (found == painted_.end()) return;
  auto& p = found->second;
  bool confirming = pulsing_ && *pulsing_ == tagId;
  TagColors drawn = confirming ? p.colors.brightened(flashFactor(pulse_->value(), reduceMotion_)) : p.colors;
  // After a shortcut the keycap shows the fired colours while the confirmation runs.
  bool fired = confirming && pulseSource_ == TagTriggerSource::shortcut;
  const TagKeycapColors& keycap = fired ? drawn.firedKeycap : drawn.keycap;
  if (p.keycapLabel) p.keycapLabel->setPressed(keyPressed_ && *keyPressed_ == tagId);
  if (p.loaded && drawn == p.drawn && keycap == p.keycapShown) return;
  p.loaded = true;
  p.drawn = drawn;
  p.keycapShown = keycap;
  p.button->load_from_data(toolbarButtonCss(drawn, p.afterSegment));
  if (p.keycapLabel) p.keycapLabel->setColors(keycap);
}

bool CutDashboardTagsToolbarView::drawPulse(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!pulsing_) return false;
  auto button = buttons_.find(*pulsing_);
  if (button == buttons_.end() || !button->second->get_mapped()) return false;
  const TagShortcutTheme theme;
  auto frame = pulseAt(pulse_->value(), reduceMotion_, theme);
  if (frame.width <= 0 || frame.opacity <= 0) return false;
  int x = 0, y = 0;
  button->second->translate_coordinates(*this, 0, 0, x, y);
  double w = button->second->get_allocated_width(), h = button->second->get_allocated_height();
  double g = frame.width, r = 4;
  cr->save();
  cr->set_fill_rule(Cairo::FILL_RULE_EVEN_ODD);
  toolbarRoundedRect(cr, x - g, y - g, w + 2 * g, h + 2 * g, r + g);
  toolbarRoundedRect(cr, x, y, w, h, r);
  std::uint32_t c = theme.pulseColor;
  cr->set_source_rgba(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, frame.opacity);
  cr->fill();
  cr->restore();
  return false;
}

void CutDashboardTagsToolbarView::rebuild() {
  // Removed alone, a managed button would live on with its handlers.
  // A new row (into a tag, back to the roots, a new list) fades in; the same row drawn again replaces itself.
  const bool rowChanged = shownGeneration_ && *shownGeneration_ != model_->rowGeneration();
  shownGeneration_ = model_->rowGeneration();
  Gtk::Box* previous = row_;
  row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  // Each tag's button fades from where it stands now to its new emphasis.
  std::map<Tsid, double> standing;
  for (const auto& [id, fade] : emphasisFade_) standing[id] = emphasisAt(id);
  emphasis_->stop();
  emphasisFade_.clear();
  items_.clear();
  bool fades = false;
  buttons_.clear();
  painted_.clear();
  segments_.clear();
  segmentStops_.clear();
  auto nodes = model_->currentRowNodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    TagNode node = nodes[i];
    const auto& tag = node->data;
    auto* item = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    item->set_valign(Gtk::ALIGN_CENTER);
    const bool segmented = CutDashboardTagsToolbarModel::hasRecordSegment(node);
    if (segmented) {
      const bool recordingHere = model_->isRecordingTag(node);
      const auto& scheme = core::altTheme().colorScheme;
      // The theme's error container, or its error colour where it has none.
      const core::Color red = scheme.errorContainer.alpha() ? scheme.errorContainer : scheme.error;
      auto* segment = Gtk::manage(new Gtk::Button());
      segment->set_focus_on_click(false);
      segment->set_can_focus(false);
      segment->set_size_request(36, -1);
      // A white stop square while this tag records; else a red disc 14 across.
      auto* mark = Gtk::make_managed<Gtk::DrawingArea>();
      mark->set_size_request(14, 14);
      mark->set_halign(Gtk::ALIGN_CENTER);
      mark->set_valign(Gtk::ALIGN_CENTER);
      mark->signal_draw().connect([recordingHere, red](const Cairo::RefPtr<Cairo::Context>& cr) {
        if (recordingHere) {
          cr->set_source_rgb(1, 1, 1);
          cr->rectangle(2, 2, 10, 10);
        } else {
          cr->set_source_rgb(red.red() / 255.0, red.green() / 255.0, red.blue() / 255.0);
          cr->arc(7, 7, 7, 0, 2 * M_PI);
        }
        cr->fill();
        return true;
      });
      segment->add(*mark);
      styleButton(*segment, "background-image: none; border: none; box-shadow: none; padding: 0; min-width: 36px; "
                            "border-radius: 4px 0 0 4px; background-color: " +
                                core::cssColor(recordingHere ? red : scheme.outline) + ";");
      connectHandler(segment->signal_clicked(), [this, node] { model_->pressRecordSegment(node); });
      segments_[tag.id] = segment;
      segmentStops_[tag.id] = recordingHere;
      item->pack_start(*segment, false, false);
    }
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_focus_on_click(false);
    button->set_can_focus(false);
    auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    Painted painted;
    // Only its right corners are rounded after a record segment.
    painted.afterSegment = segmented;
    painted.colors = TagColors::from(tag.color.toArgb());
    painted.button = Gtk::CssProvider::create();
    button->get_style_context()->add_provider(painted.button, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (auto number = CutDashboardTagsToolbarModel::shortcutNumberOf(i)) {
      auto* keycap = Gtk::manage(new TagShortcutKeycap(std::to_string(*number), painted.colors.keycap));
      painted.keycapLabel = keycap;
      keycap->setTooltipOnRequest((pt_ ? "Atalho: " : "Shortcut: ") + std::to_string(*number));
      content->pack_start(*keycap, false, false);
      // Announced as one: the name and its digit, rather than the keycap's digit and then the name.
      atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(button->gobj())),
                          (tag.tag.displayName + (pt_ ? ", atalho " : ", shortcut ") + std::to_string(*number)).c_str());
    }
    auto* name = Gtk::manage(new Gtk::Label(tag.tag.displayName));
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    content->pack_start(*name, false, false);
    if (node->hasChildren()) content->pack_start(*Gtk::make_managed<core::IconLabel>(0xE5CC, 18), false, false);
    button->add(*content);
    painted_[tag.id] = painted;
    paint(tag.id);
    connectHandler(button->signal_clicked(), [this, node] { model_->pressMain(node); });
    buttons_[tag.id] = button;
    item->pack_start(*button, false, false);
    const double target = model_->recordingEmphasisOf(node) == TagRecordingEmphasis::dimmed ? 0.4 : 1.0;
    auto was = standing.find(tag.id);
    const double from = was == standing.end() ? target : was->second;
    fades = fades || from != target;
    emphasisFade_[tag.id] = {from, target};
    items_[tag.id] = item;
    item->set_opacity(from);
    row_->pack_start(*item, false, false);
  }
  if (fades && !platform::ui::reducesMotion(motion_)) {
    emphasis_->setProgress(0);
    emphasis_->forward();
  } else {
    emphasis_->setProgress(1);
  }
  back_.set_visible(model_->currentNode() != nullptr);
  back_.set_no_show_all(true);
  back_.show_all_children();
  edit_.set_visible(model_->currentNode() == nullptr);
  edit_.set_no_show_all(true);
  edit_.show_all_children();
  row_->show_all();
  rows_.add(*row_, "row" + std::to_string(++rowPage_));
  const bool animate = rowChanged && !platform::ui::reducesMotion(motion_);
  rows_.set_transition_type(animate ? Gtk::STACK_TRANSITION_TYPE_CROSSFADE : Gtk::STACK_TRANSITION_TYPE_NONE);
  rows_.set_transition_duration(animate ? kRowChangeMs : 0);
  rows_.set_visible_child(*row_);
  if (!previous) return;
  if (!animate) {
    discardChild(*previous);
    return;
  }
  // The outgoing row stays underneath until it has faded.
  std::weak_ptr<bool> alive = alive_;
  Glib::signal_timeout().connect_once(
      [this, alive, previous] {
        if (!alive.lock()) return;
        for (auto* child : rows_.get_children()) {
          if (child == previous) discardChild(*previous);
        }
      },
      kRowChangeMs + 20);
}

}  // namespace veltra::match_analysis
