#include "veltra/match_analysis/project_management/tags_toolbar_view.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <sstream>

namespace veltra::match_analysis {

namespace {

std::string hex(const persistence::Color& color) {
  std::uint32_t argb = color.toArgb();
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", argb & 0xFFFFFFu);
  return text;
}

// Dark text on light tags, white on dark ones.
std::string textOn(const persistence::Color& color) {
  std::uint32_t argb = color.toArgb();
  double r = ((argb >> 16) & 0xFF) / 255.0, g = ((argb >> 8) & 0xFF) / 255.0, b = (argb & 0xFF) / 255.0;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.55 ? "#1B1B1F" : "#FFFFFF";
}

void styleButton(Gtk::Button& button, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("button { " + css + " }");
  button.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

CutDashboardTagsToolbarView::CutDashboardTagsToolbarView(std::shared_ptr<MAProjectManagementBloc> bloc,
                                                         std::shared_ptr<RecordingPlayer> controller,
                                                         std::shared_ptr<VideoCutRecordingManager> manager)
    : bloc_(std::move(bloc)) {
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
  model_->onChanged = [this, alive] {
    // Rebuilt after the handler that changed the row returned, not inside a button's own click.
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock()) rebuild();
    });
  };

  set_can_focus(true);
  set_visible_window(false);
  add_events(Gdk::KEY_PRESS_MASK | Gdk::KEY_RELEASE_MASK);
  signal_key_press_event().connect(sigc::mem_fun(*this, &CutDashboardTagsToolbarView::onKey), false);
  signal_key_release_event().connect(sigc::mem_fun(*this, &CutDashboardTagsToolbarView::onKeyRelease), false);
  // The toolbar asks for the focus once it is on screen, so the digits work from the start.
  signal_map().connect([this, alive] {
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock() && get_mapped()) grab_focus();
    });
  });

  back_.set_focus_on_click(false);
  back_.set_can_focus(false);
  auto* backContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  auto* zero = Gtk::manage(new Gtk::Label("0"));
  zero->get_style_context()->add_class("keycap");
  backContent->pack_start(*zero, false, false);
  backContent->pack_start(*Gtk::manage(new Gtk::Label("\u2715")), false, false);
  back_.add(*backContent);
  back_.set_tooltip_text(bloc_->texts()->localeName() == "pt" ? "Voltar" : "Back");
  back_.signal_clicked().connect([this] { model_->deselectCurrentNode(); });
  outer_.pack_start(row_, true, true);
  outer_.pack_start(back_, false, false);
  add(outer_);

  states_ = bloc_->stream().listen([this, alive](MAProjectManagementState s) {
    if (alive.lock()) onState(s);
  });
}

CutDashboardTagsToolbarView::~CutDashboardTagsToolbarView() {
  *alive_ = false;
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

void CutDashboardTagsToolbarView::rebuild() {
  for (auto* child : row_.get_children()) row_.remove(*child);
  buttons_.clear();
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
      segment->signal_clicked().connect([this, node] { model_->pressRecordSegment(node); });
      segments_[tag.id] = segment;
      item->pack_start(*segment, false, false);
    }
    auto* button = Gtk::manage(new Gtk::Button());
    button->set_focus_on_click(false);
    button->set_can_focus(false);
    auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    if (auto number = CutDashboardTagsToolbarModel::shortcutNumberOf(i)) {
      auto* keycap = Gtk::manage(new Gtk::Label(std::to_string(*number)));
      keycap->get_style_context()->add_class("keycap");
      content->pack_start(*keycap, false, false);
      button->set_tooltip_text(tag.tag.displayName + ", shortcut " + std::to_string(*number));
    }
    auto* name = Gtk::manage(new Gtk::Label(tag.tag.displayName));
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    content->pack_start(*name, false, false);
    if (node->hasChildren()) content->pack_start(*Gtk::manage(new Gtk::Label("\u203A")), false, false);
    button->add(*content);
    styleButton(*button, "background: " + hex(tag.color) + "; color: " + textOn(tag.color) + "; padding: 0 8px;");
    button->signal_clicked().connect([this, node] { model_->pressMain(node); });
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
