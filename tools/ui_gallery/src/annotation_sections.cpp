// The annotation kinds of the match-analysis editor, each idle and in edit mode, over a pitch-green still.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include "gallery_sections.h"
#include "veltra/match_analysis/annotate_video_cut/annotation_samples.h"

namespace veltra::ui_gallery {

namespace {

constexpr int kSampleWidth = 240, kSampleHeight = 135;

class AnnotationSampleView : public Gtk::DrawingArea {
 public:
  AnnotationSampleView(persistence::AnnotationType type, bool editing) : type_(type), editing_(editing) {
    set_size_request(kSampleWidth, kSampleHeight);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    double w = get_allocated_width(), h = get_allocated_height();
    cr->set_source_rgb(0.16, 0.42, 0.22);
    cr->paint();
    match_analysis::drawAnnotationSample(cr->cobj(), type_, w, h, editing_);
    return true;
  }

 private:
  persistence::AnnotationType type_;
  bool editing_;
};

}  // namespace

void addAnnotationSections(GallerySectionContext& context) {
  auto* grid = Gtk::manage(new Gtk::Grid());
  grid->set_row_spacing(8);
  grid->set_column_spacing(16);
  grid->set_halign(Gtk::ALIGN_START);
  int column = 0, row = 0;
  constexpr int kColumns = 4;
  for (const auto& kind : match_analysis::annotationSampleKinds()) {
    auto* cell = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
    auto* title = Gtk::manage(new Gtk::Label(kind.title));
    title->set_halign(Gtk::ALIGN_START);
    cell->pack_start(*title, false, false);
    auto* pair = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4));
    for (bool editing : {false, true}) {
      auto* sample = Gtk::manage(new AnnotationSampleView(kind.type, editing));
      sample->set_name(std::string("annotation_sample_") + (editing ? "editing_" : "idle_") +
                       std::to_string(static_cast<int>(kind.type)));
      pair->pack_start(*sample, false, false);
    }
    cell->pack_start(*pair, false, false);
    grid->attach(*cell, column, row);
    if (++column == kColumns) {
      column = 0;
      ++row;
    }
  }
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  content->pack_start(*grid, false, false);
  content->pack_start(*galleryCaption("Each kind idle (left) and in edit mode with its handles (right)."), false, false);
  context.section("Annotation shapes", *content);
}

}  // namespace veltra::ui_gallery
