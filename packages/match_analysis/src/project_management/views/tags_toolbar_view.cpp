#include "veltra/match_analysis/project_management/tags_toolbar_view.h"
#include "veltra/match_analysis/project_management/tag_shortcut_keycap.h"
#include "veltra/platform/ui/rounded_rect.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <sstream>

#include "veltra/core/shared/theme/app_theme.h"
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

std::string toolbarButtonCss(const TagColors& c) {
  return "button { background: " + toolbarRgba(c.background) + "; color: " + toolbarRgba(c.foreground) +
         "; padding: 0 8px; }";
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
  keyPress_->addStatusListener([this, alive](platform::ui::AnimationStatus status) {
    if (!alive.lock() || status != platform::ui::AnimationStatus::completed || !keyPressed_) return;
    Tsid done = *keyPressed_;
    keyPressed_.reset();
    paint(done);
  });
  // The ring is drawn over the row, around the confirming button.
  signal_draw().connect(sigc::mem_fun(*this, &CutDashboardTagsToolbarView::drawPulse), true);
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

  back_.set_focus_on_click(false);
  back_.set_can_focus(false);
  auto* backContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  // Never pressed; in the colours a keycap takes on the toolbar's own surface.
  auto* zero = Gtk::manage(new TagShortcutKeycap("0", TagColors::from(toolbarSurface()).keycap));
  backContent->pack_start(*zero, false, false);
  backContent->pack_start(*Gtk::manage(new Gtk::Label("\u2715")), false, false);
  back_.add(*backContent);
  back_.set_tooltip_text(bloc_->texts()->localeName() == "pt" ? "Voltar" : "Back");
  connectHandler(back_.signal_clicked(), [this] { model_->deselectCurrentNode(); });
  outer_.pack_start(row_, true, true);
  outer_.pack_start(back_, false, false);
  add(outer_);

  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState s) {
    if (alive.lock()) onState(s);
  });
}

CutDashboardTagsToolbarView::~CutDashboardTagsToolbarView() {
  *alive_ = false;
  pulse_->stop();
  keyPress_->stop();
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
  p.button->load_from_data(toolbarButtonCss(drawn));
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
  for (auto* child : row_.get_children()) discardChild(*child);
  buttons_.clear();
  painted_.clear();
  segments_.clear();
  auto nodes = model_->currentRowNodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    TagNode node = nodes[i];
    const auto& tag = node->data;
    auto* item = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0));
    if (CutDashboardTagsToolbarModel::hasRecordSegment(node)) {
      auto* segment = Gtk::manage(new Gtk::Button(model_->isRecordingTag(node) ? "\u25A0" : "\u25CF"));
      segment->set_focus_on_click(false);
      segment->set_can_focus(false);
      segment->set_size_request(36, -1);
      styleButton(*segment, model_->isRecordingTag(node) ? "background: #B3261E; color: #FFFFFF;"
                                                         : "background: #79747E; color: #F9DEDC;");
      connectHandler(segment->signal_clicked(), [this, node] { model_->pressRecordSegment(node); });
      segments_[tag.id] = segment;
      item->pack_start(*segment, false, false);
    }
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_focus_on_click(false);
    button->set_can_focus(false);
    auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    Painted painted;
    painted.colors = TagColors::from(tag.color.toArgb());
    painted.button = Gtk::CssProvider::create();
    button->get_style_context()->add_provider(painted.button, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (auto number = CutDashboardTagsToolbarModel::shortcutNumberOf(i)) {
      auto* keycap = Gtk::manage(new TagShortcutKeycap(std::to_string(*number), painted.colors.keycap));
      painted.keycapLabel = keycap;
      content->pack_start(*keycap, false, false);
      button->set_tooltip_text(tag.tag.displayName + ", shortcut " + std::to_string(*number));
    }
    auto* name = Gtk::manage(new Gtk::Label(tag.tag.displayName));
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    content->pack_start(*name, false, false);
    if (node->hasChildren()) content->pack_start(*Gtk::manage(new Gtk::Label("\u203A")), false, false);
    button->add(*content);
    painted_[tag.id] = painted;
    paint(tag.id);
    connectHandler(button->signal_clicked(), [this, node] { model_->pressMain(node); });
    buttons_[tag.id] = button;
    item->pack_start(*button, false, false);
    item->set_opacity(model_->recordingEmphasisOf(node) == TagRecordingEmphasis::dimmed ? 0.4 : 1.0);
    row_.pack_start(*item, false, false);
  }
  back_.set_visible(model_->currentNode() != nullptr);
  back_.set_no_show_all(true);
  row_.show_all();
}

}  // namespace veltra::match_analysis
