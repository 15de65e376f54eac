#include "veltra/match_analysis/presentation_column_views.h"

#include <gdkmm/pixbufloader.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <glibmm/markup.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <cmath>

#include "presentation/widgets/presentation_video_player_widget.h"
#include "veltra/core/shared/theme/color_schemes.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/match_analysis/signal_handlers.h"
#include "veltra/match_analysis/utils.h"
#include "veltra/platform/intl/intl.h"
#include "veltra/platform/ui/animation.h"
#include "veltra/platform/ui/rounded_rect.h"

namespace veltra::match_analysis {

namespace {

constexpr std::uint32_t kSaveTileIcon = 0xF06A;
constexpr int kThumbnailWidth = 230;
constexpr int kThumbnailHeight = 130;

Future<std::optional<std::vector<std::uint8_t>>> thumbnailOf(ServiceSource service, Tsid coordinateId) {
  auto s = service();
  auto save = co_await s->getPresentationSaveByCoordinateId(coordinateId);
  if (!save) co_return std::nullopt;
  co_return co_await s->getPresentationSaveThumbnail(save->id);
}

// Fitted inside width x height, or (cover) filling it with the overflow cut off evenly.
Glib::RefPtr<Gdk::Pixbuf> decoded(const std::vector<std::uint8_t>& bytes, int width, int height, bool cover = false) {
  try {
    auto loader = Gdk::PixbufLoader::create();
    loader->write(bytes.data(), bytes.size());
    loader->close();
    auto pixbuf = loader->get_pixbuf();
    if (!pixbuf) return {};
    double sx = static_cast<double>(width) / pixbuf->get_width();
    double sy = static_cast<double>(height) / pixbuf->get_height();
    double scale = cover ? std::max(sx, sy) : std::min(sx, sy);
    int w = std::max(1, static_cast<int>(std::lround(pixbuf->get_width() * scale)));
    int h = std::max(1, static_cast<int>(std::lround(pixbuf->get_height() * scale)));
    if (!cover) {
      return pixbuf->scale_simple(std::max(1, static_cast<int>(pixbuf->get_width() * scale)),
                                  std::max(1, static_cast<int>(pixbuf->get_height() * scale)), Gdk::INTERP_BILINEAR);
    }
    auto scaled = pixbuf->scale_simple(std::max(w, width), std::max(h, height), Gdk::INTERP_BILINEAR);
    int x = (scaled->get_width() - width) / 2, y = (scaled->get_height() - height) / 2;
    return Gdk::Pixbuf::create_subpixbuf(scaled, x, y, width, height);
  } catch (const Glib::Error&) {
    return {};
  }
}

std::shared_ptr<const MatchAnalysisLocalizations> columnTexts(const ServiceSource& service) { return service()->texts(); }

constexpr std::uint32_t kVideoIcon = 0xE04B;

// The strip across the bottom of a tile's thumbnail: transparent fading to black at 70 %, the save's length on it.
class DurationStrip : public Gtk::Box {
 public:
  DurationStrip() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4) {
    set_valign(Gtk::ALIGN_END);
    set_halign(Gtk::ALIGN_FILL);
    set_app_paintable(true);
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    row->set_margin_top(10);
    row->set_margin_bottom(10);
    row->set_margin_start(16);
    row->set_margin_end(16);
    row->set_hexpand(true);
    row->set_halign(Gtk::ALIGN_END);
    row->pack_start(*Gtk::manage(new core::IconLabel(kVideoIcon, 16, core::Color(0xFFFFFFFFu))), false, false);
    time_ = Gtk::manage(new Gtk::Label());
    time_->set_name("presentation_save_tile_duration");
    row->pack_start(*time_, false, false);
    pack_start(*row, true, true);
  }
  void setDuration(Microseconds duration) {
    time_->set_markup("<span size='small' foreground='#FFFFFF'>" + Glib::Markup::escape_text(toMmss(duration)) +
                      "</span>");
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    auto fade = Cairo::LinearGradient::create(0, 0, 0, get_allocated_height());
    fade->add_color_stop_rgba(0, 0, 0, 0, 0);
    fade->add_color_stop_rgba(1, 0, 0, 0, 0.7);
    cr->set_source(fade);
    cr->paint();
    return Gtk::Box::on_draw(cr);
  }

 private:
  Gtk::Label* time_ = nullptr;
};

// A tile's content: the save's thumbnail and, once the save is read, its total length across the bottom.
class SaveTilePreview : public Gtk::Overlay {
 public:
  SaveTilePreview(ServiceSource service, Tsid coordinateId, int width, int height) {
    add(*Gtk::manage(new PresentationSaveThumbnail(service, coordinateId, width, height, true)));
    auto* strip = Gtk::manage(new DurationStrip());
    strip->set_no_show_all(true);
    add_overlay(*strip);
    std::weak_ptr<bool> alive = alive_;
    service()->getPresentationSaveByCoordinateId(coordinateId)
        .onComplete([strip, alive](const Future<std::optional<PresentationSaveDto>>& done) {
          if (alive.expired() || done.hasError() || !done.result()) return;
          strip->setDuration(done.result()->metadata.duration);
          strip->set_no_show_all(false);
          strip->show_all();
        });
  }
  ~SaveTilePreview() override { alive_.reset(); }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                 double radius) {
  radius = std::clamp(radius, 0.0, std::min(width, height) / 2);
  platform::ui::roundedRectPath(cr->cobj(), x, y, width, height, radius);
}

std::uint32_t channelBetween(core::Color a, core::Color b, int shift, double t) {
  double from = (a.value >> shift) & 0xFFu, to = (b.value >> shift) & 0xFFu;
  return static_cast<std::uint32_t>(std::lround(platform::ui::lerp(from, to, t))) << shift;
}

}  // namespace

PresentationPreviewBox::Shape PresentationPreviewBox::defaultShape() {
  Shape shape;
  shape.outline = core::lightColorScheme().outlineVariant;
  return shape;
}

PresentationPreviewBox::Shape PresentationPreviewBox::between(const Shape& from, const Shape& to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  Shape shape;
  shape.radius = platform::ui::lerp(from.radius, to.radius, t);
  shape.outlineWidth = platform::ui::lerp(from.outlineWidth, to.outlineWidth, t);
  shape.outline = core::Color(channelBetween(from.outline, to.outline, 24, t) |
                              channelBetween(from.outline, to.outline, 16, t) |
                              channelBetween(from.outline, to.outline, 8, t) | channelBetween(from.outline, to.outline, 0, t));
  return shape;
}

PresentationPreviewBox::PresentationPreviewBox(Gtk::Widget* child, std::shared_ptr<platform::ui::FrameClock> clock)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), from_(defaultShape()), to_(defaultShape()) {
  get_style_context()->add_class("ma-presentation-save-preview-player");
  set_size_request(-1, kHeight);
  if (!clock) clock = platform::ui::widgetFrameClock(GTK_WIDGET(gobj()));
  animation_ = platform::ui::AnimationController::create(std::move(clock), kShapeAnimationMs,
                                                         platform::ui::curves::fastOutSlowIn);
  animation_->setProgress(1);
  animation_->addListener([this](double) { queue_draw(); });
  if (child) pack_start(*child, true, true);
}

PresentationPreviewBox::~PresentationPreviewBox() { animation_->stop(); }

PresentationPreviewBox::Shape PresentationPreviewBox::shownShape() const {
  return between(from_, to_, animation_->value());
}

void PresentationPreviewBox::setShape(Shape shape) {
  if (shape == to_) return;
  from_ = shownShape();
  to_ = shape;
  animation_->setProgress(0);
  animation_->forward();
}

bool PresentationPreviewBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  auto shape = shownShape();
  double width = get_allocated_width(), height = get_allocated_height();
  cr->save();
  cr->set_antialias(Cairo::ANTIALIAS_DEFAULT);
  roundedRect(cr, 0, 0, width, height, shape.radius);
  cr->clip();
  Gtk::Box::on_draw(cr);
  cr->restore();
  // The outline lies inside the box, over the clipped edge of what it holds.
  double inset = shape.outlineWidth / 2;
  roundedRect(cr, inset, inset, width - shape.outlineWidth, height - shape.outlineWidth,
              std::max(0.0, shape.radius - inset));
  cr->set_source_rgba(shape.outline.red() / 255.0, shape.outline.green() / 255.0, shape.outline.blue() / 255.0,
                      shape.outline.alpha() / 255.0);
  cr->set_line_width(shape.outlineWidth);
  cr->stroke();
  return true;
}

PresentationSaveThumbnail::PresentationSaveThumbnail(ServiceSource service, Tsid saveCoordinateId, int width, int height,
                                                     bool tile)
    : width_(width), height_(height), cover_(tile) {
  set_size_request(width, height);
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->start();
  add(*spinner, "loading");
  image_ = Gtk::manage(new Gtk::Image());
  add(*image_, "shown");
  Gtk::Widget* none = nullptr;
  if (tile) {
    none = Gtk::manage(new presentation::NoThumbnailPlaceholder());
  } else {
    none = Gtk::manage(new core::IconLabel(core::outlinedIcon(kSaveTileIcon), 48));
  }
  none->set_tooltip_text(columnTexts(service)->noThumbnail());
  add(*none, "none");
  set_visible_child("loading");
  std::weak_ptr<bool> alive = alive_;
  thumbnailOf(std::move(service), saveCoordinateId)
      .onComplete([this, alive](const Future<std::optional<std::vector<std::uint8_t>>>& done) {
        if (alive.expired()) return;
        // A thumbnail that cannot be made is no failure of the view: the icon stands in.
        if (done.hasError() || !done.result()) return show(State::none, nullptr);
        show(State::shown, &*done.result());
      });
}

PresentationSaveThumbnail::~PresentationSaveThumbnail() { alive_.reset(); }

void PresentationSaveThumbnail::show(State state, const std::vector<std::uint8_t>* bytes) {
  if (state == State::shown) {
    auto pixbuf = decoded(*bytes, width_, height_, cover_);
    if (!pixbuf) state = State::none;
    else image_->set(pixbuf);
  }
  state_ = state;
  set_visible_child(state == State::shown ? "shown" : "none");
}

PresentationDynamicColumnSelectableWidget::PresentationDynamicColumnSelectableWidget(ServiceSource service,
                                                                                     const core::ArtifactMetadata& item,
                                                                                     bool isSelected,
                                                                                     core::ArtifactItemSelected onPick)
    : core::SelectableItemBuilder(
          item.name(), item.creationDate(), isSelected,
          Gtk::manage(new SaveTilePreview(service, item.artifactCoordinateId(), kThumbnailWidth, kThumbnailHeight))) {
  // A tile keeps its own size wherever the list places it.
  set_valign(Gtk::ALIGN_START);
  set_halign(Gtk::ALIGN_START);
  if (!onPick) return;
  std::weak_ptr<bool> alive = alive_;
  setOnTap([service, item, onPick = std::move(onPick), alive] {
    const Tsid id = item.artifactCoordinateId();
    const auto values = displayValues(item, columnTexts(service)->localeName());
    service()->getPresentationSaveByCoordinateId(id).onComplete(
        [onPick, values, id, alive](const Future<std::optional<PresentationSaveDto>>& done) {
          if (alive.expired()) return;
          // A save that cannot be read has nothing to play and no description setting to store: not picked.
          if (done.hasError() || !done.result()) return;
          core::MetadataMap metadata{
              {"show_description", PresentationDynamicColumnMetadata{done.result()->containsDescription}.showDescription}};
          onPick(values, metadata, id);
        });
  });
}

core::ArtifactPreviewData PresentationDynamicColumnSelectableWidget::displayValues(const core::ArtifactMetadata& item,
                                                                                 const std::string& localeName) {
  const bool pt = localeName == "pt";
  const std::string locale = pt ? "pt_PT" : "en_GB";
  const auto date = item.creationDate().value_or(core::currentDateTime());
  return {{pt ? "Nome" : "Name", item.name()},
          {pt ? "Data" : "Date", platform::intl::DateFormat::fromSkeleton("yMMMMd", locale).format(date)}};
}

PresentationDynamicColumnPreviewWidget::PresentationDynamicColumnPreviewWidget(
    ServiceSource service, Tsid saveCoordinateId, const std::vector<std::pair<std::string, std::string>>& texts,
    std::optional<PresentationDynamicColumnMetadata> metadata, const std::string& projectName,
    const MatchAnalysisLocalizations& l10n, PresentationSavePlayerBuilder player)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), metadata_(std::move(metadata)) {
  auto rows = details(texts, l10n.project(), projectName);
  Gtk::Widget* above = nullptr;
  if (player) {
    // The save itself plays in the preview; its description is the document's to show.
    above = Gtk::manage(new PresentationPreviewBox(player(saveCoordinateId, metadata_, false, {})));
  } else {
    above = Gtk::manage(new PresentationSaveThumbnail(std::move(service), saveCoordinateId, 320, 180));
  }
  pack_start(*Gtk::manage(new core::ArtifactPreviewWidget(above, rows)), true, true);
}

std::vector<std::pair<std::string, std::string>> PresentationDynamicColumnPreviewWidget::details(
    const std::vector<std::pair<std::string, std::string>>& stored, const std::string& projectLabel,
    const std::string& projectName) {
  std::vector<std::pair<std::string, std::string>> out{{projectLabel, projectName}};
  for (const auto& [key, value] : stored) {
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& row) { return row.first == key; });
    if (same != out.end()) {
      same->second = value;
    } else {
      out.emplace_back(key, value);
    }
  }
  return out;
}

PresentationSavePreview::PresentationSavePreview(ServiceSource service, Tsid saveCoordinateId,
                                                 std::vector<std::pair<std::string, std::string>> texts,
                                                 std::optional<PresentationDynamicColumnMetadata> metadata,
                                                 PresentationSavePlayerBuilder player) {
  auto* spinner = Gtk::manage(new Gtk::Spinner());
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  add(*spinner, "loading");
  auto* empty = Gtk::manage(new Gtk::Box());
  empty->set_size_request(0, 0);
  add(*empty, "empty");
  set_visible_child("loading");
  std::weak_ptr<bool> alive = alive_;
  // Read once; the view follows that one answer.
  service()->getProjectByPresentationSaveId(saveCoordinateId).onComplete(
      [this, alive, service, saveCoordinateId, texts = std::move(texts), metadata = std::move(metadata),
       player = std::move(player)](const Future<std::optional<MAProjectDto>>& done) {
        if (alive.expired()) return;
        if (done.hasError() || !done.result()) {
          state_ = State::empty;
          set_hhomogeneous(false);
          set_vhomogeneous(false);
          set_visible_child("empty");
          return;
        }
        preview_ = Gtk::manage(new PresentationDynamicColumnPreviewWidget(service, saveCoordinateId, texts, metadata,
                                                                          done.result()->name, *columnTexts(service),
                                                                          player));
        add(*preview_, "shown");
        preview_->show_all();
        state_ = State::shown;
        set_visible_child("shown");
      });
}

PresentationSavePreview::~PresentationSavePreview() { alive_.reset(); }

PresentationSaveCellView::PresentationSaveCellView(ServiceSource service, Tsid saveCoordinateId,
                                                   std::optional<PresentationDynamicColumnMetadata> metadata,
                                                   bool offerDescriptionToggle,
                                                   std::function<void(PresentationDynamicColumnMetadata)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  get_style_context()->add_class("ma-presentation-save-cell");
  set_valign(Gtk::ALIGN_START);
  pack_start(*Gtk::manage(new PresentationSaveThumbnail(service, saveCoordinateId, 320, 180)), false, false);
  title_ = Gtk::manage(new Gtk::Label());
  title_->set_xalign(0);
  title_->set_ellipsize(Pango::ELLIPSIZE_END);
  pack_start(*title_, false, false);
  if (offerDescriptionToggle) {
    toggle_ = Gtk::manage(new Gtk::CheckButton(columnTexts(service)->showDescription()));
    toggle_->set_active(metadata && metadata->showDescription);
    connectHandler(toggle_->signal_toggled(), [this, onChanged] {
      if (onChanged) onChanged(PresentationDynamicColumnMetadata{toggle_->get_active()});
    });
    pack_start(*toggle_, false, false);
  }
  std::weak_ptr<bool> alive = alive_;
  service()->getPresentationSaveByCoordinateId(saveCoordinateId).onComplete(
      [this, alive](const Future<std::optional<PresentationSaveDto>>& done) {
        if (alive.expired() || done.hasError() || !done.result()) return;
        name_ = done.result()->name;
        title_->set_text(name_);
      });
}

PresentationSaveCellView::~PresentationSaveCellView() { alive_.reset(); }

// ---- the column's builders ----

std::optional<PresentationDynamicColumnMetadata> PresentationDynamicColumn::metadataOf(
    const std::optional<core::MetadataMap>& map) {
  if (!map) return std::nullopt;
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : *map) json[key] = value;
  return PresentationDynamicColumnMetadata::fromJson(json);
}

core::MetadataMap PresentationDynamicColumn::mapOf(const PresentationDynamicColumnMetadata& metadata) {
  core::MetadataMap map;
  const nlohmann::json json = metadata.toJson();
  for (const auto& [key, value] : json.items()) map[key] = value;
  return map;
}

Gtk::Widget* PresentationDynamicColumn::builder(const core::DMContainerMetadata& container,
                                                const core::ArtifactCellMetadata& properties) {
  core::DMContainerMetadataUpdater updater;
  if (auto it = properties.find(kCellMetadataChangedKey); it != properties.end()) {
    if (auto* u = std::any_cast<core::DMContainerMetadataUpdater>(&it->second)) updater = *u;
  }
  auto onChanged = [updater](PresentationDynamicColumnMetadata m) {
    if (updater) updater(mapOf(m));
  };
  auto metadata = metadataOf(container.metadata);
  if (playerBuilder_) return playerBuilder_(container.artifactCoordinateId, metadata, true, onChanged);
  return Gtk::manage(new PresentationSaveCellView(service_, container.artifactCoordinateId, metadata, true, onChanged));
}

Gtk::Widget* PresentationDynamicColumn::previewBuilder(Tsid saveCoordinateId, const core::ArtifactPreviewData& details,
                                                       const std::optional<core::ArtifactCellMetadata>& properties) {
  std::vector<std::pair<std::string, std::string>> texts = details;
  std::optional<core::MetadataMap> map;
  if (properties) {
    if (auto it = properties->find(kPreviewTextsKey); texts.empty() && it != properties->end()) {
      if (auto* t = std::any_cast<std::vector<std::pair<std::string, std::string>>>(&it->second)) texts = *t;
    }
    if (auto it = properties->find(kPreviewMetadataKey); it != properties->end()) {
      if (auto* m = std::any_cast<core::MetadataMap>(&it->second)) map = *m;
    }
  }
  return Gtk::manage(
      new PresentationSavePreview(service_, saveCoordinateId, std::move(texts), metadataOf(map), playerBuilder_));
}

Gtk::Widget* PresentationDynamicColumn::artifactPlaceholder(const std::optional<core::ArtifactCellMetadata>&,
                                                            core::ArtifactCreatedCallback) {
  return Gtk::manage(new core::ArtifactPlaceholderWidget(*icon(), placeholderText()));
}

Gtk::Widget* PresentationDynamicColumn::selectableItemBuilder(const core::ArtifactMetadata& item,
                                                              core::ArtifactItemSelected onSelected, bool isSelected) {
  return Gtk::manage(new PresentationDynamicColumnSelectableWidget(service_, item, isSelected, std::move(onSelected)));
}

}  // namespace veltra::match_analysis
