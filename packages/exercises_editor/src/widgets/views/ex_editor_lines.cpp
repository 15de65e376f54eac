// The pitch's axis lines as the coach edits them: the add-line handles, the choice of what a line of an exercise
// carries, the number of cones, and a taken line's drag or delete.

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dialog.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sigc++/adaptors/track_obj.h>

#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/exercises_editor/axis_lines.h"
#include "veltra/exercises_editor/coordinates.h"
#include "veltra/exercises_editor/ex_editor_view.h"
#include "veltra/exercises_editor/painters.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/rounded_rect.h"
#include "veltra/platform/ui/signal_handlers.h"

namespace veltra::exercises_editor {

using platform::ui::connectHandler;
using platform::ui::onIdleOnce;

namespace {

constexpr double kHandleBox = 16;
constexpr const char* kOpenLineChoice = "veltra-exercises-line-choice";

void flat(Gtk::Widget& w, const std::string& extra = "") {
  auto css = Gtk::CssProvider::create();
  css->load_from_data("* { padding: 0; min-height: 0; min-width: 0; border: none; box-shadow: none; " + extra + " }");
  w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A picture drawn with Cairo at a fixed size.
Gtk::DrawingArea* picture(int width, int height, std::function<void(cairo_t*)> draw) {
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_size_request(width, height);
  connectHandler(area->signal_draw(), [draw = std::move(draw)](const Cairo::RefPtr<Cairo::Context>& cr) {
    draw(cr->cobj());
    return true;
  });
  return area;
}

// The handle: a white rounded square under a red circle with a plus.
void paintHandle(cairo_t* cr) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  const double x = 4, y = 4, s = 8, r = 4;
  platform::ui::roundedRectPath(cr, x, y, s, s, r);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0xF4 / 255.0, 0x43 / 255.0, 0x36 / 255.0);
  cairo_arc(cr, 8, 8, 7, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, 4, 8);
  cairo_line_to(cr, 12, 8);
  cairo_move_to(cr, 8, 4);
  cairo_line_to(cr, 8, 12);
  cairo_stroke(cr);
}

void showError(Gtk::Widget& context, const std::string& text) {
  try {
    core::FloatingSnackBar::showWithType(context, text, core::SnackBarType::error);
  } catch (const std::logic_error&) {
    core::FloatingSnackBar::showWithTypeGlobal(text);
  }
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

void ExEditorView::addLineHandles(const ExEditorBlocModel& m) {
  std::weak_ptr<bool> alive = alive_;
  auto place = [&](const AddLineHandle& h, const std::string& key, std::optional<Tsid> exerciseId) {
    int x = 0, y = 0;
    if (!canvas_.translate_coordinates(*pitch_, static_cast<int>(std::lround(h.centre.dx - kHandleBox / 2)),
                                       static_cast<int>(std::lround(h.centre.dy - kHandleBox / 2)), x, y))
      return;
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_name(key);
    b->set_relief(Gtk::RELIEF_NONE);
    b->set_can_focus(false);
    b->set_halign(Gtk::ALIGN_START);
    b->set_valign(Gtk::ALIGN_START);
    b->set_margin_start(std::max(0, x));
    b->set_margin_top(std::max(0, y));
    flat(*b, "background: none;");
    b->add(*picture(static_cast<int>(kHandleBox), static_cast<int>(kHandleBox), paintHandle));
    connectHandler(b->signal_clicked(), [this, alive, h, exerciseId] {
      if (!alive.expired()) onLineHandle(h, exerciseId);
    });
    pitch_->add_overlay(*b);
    bars_.push_back(b);
    barButtons_[key] = b;
  };
  for (const auto& h : fieldAddLineHandles(m.fieldMeasures)) place(h, h.key, std::nullopt);
  for (const auto& x : m.exercises) {
    const auto handles = exerciseAddLineHandles(areaOnCanvas(m, x.shape.pos), x.shape.pos);
    for (std::size_t i = 0; i < handles.size(); ++i)
      place(handles[i], "ex_exercise_handle:" + x.id.toDecimal() + ":" + std::to_string(i + 1), x.id);
  }
}

void ExEditorView::onLineHandle(AddLineHandle h, std::optional<Tsid> exerciseId) {
  const auto* model = modelOf(bloc_->state());
  if (!model) return;
  auto bloc = bloc_;
  auto service = bloc_->service();
  std::weak_ptr<bool> alive = alive_;
  const bool vertical = h.vertical;
  // The new line, once its identifier is there.
  auto send = [bloc, service, vertical, exerciseId](LinePosition from, double position, LineObjectType type,
                                                    std::optional<std::int64_t> objects) {
    service->newId().then([bloc, vertical, exerciseId, from, position, type, objects](Tsid id) {
      if (bloc->isClosed()) return;
      AxisObject line;
      line.id = id;
      line.startPoint = from;
      line.axisPositionInPercentage = position;
      line.numberOfObjects = objects;
      line.lineObjectType = type;
      bloc->add<AddFieldObject>(line, exerciseId, vertical, !vertical);
    }).ignore();
  };
  if (!exerciseId) {
    // On the field a plain line at once; the project turns the pixels into a fraction of the field.
    send(h.startPoint, h.distance, LineObjectType::none, std::nullopt);
    return;
  }
  const Exercise* exercise = nullptr;
  for (const auto& x : model->exercises)
    if (x.id == *exerciseId) exercise = &x;
  if (!exercise) return;
  const Size field = sizeOf(model->fieldMeasures);
  const double width = exercise->shape.pos.width() * field.width, height = exercise->shape.pos.height() * field.height;
  const double across = vertical ? width : height;
  if (across <= 0) return;
  const double fraction = h.distance / across;
  // The length the cones stand along.
  const double length = vertical ? height : width;
  auto texts = texts_;
  showConeLineGoalDialog(canvas_, h.centre, vertical)
      .then([this, alive, send, h, fraction, length, texts](std::optional<LineObjectType> type) {
        if (alive.expired() || !type) return;
        if (*type != LineObjectType::cone) {
          send(h.startPoint, fraction, *type, std::nullopt);
          return;
        }
        askNumberOfCones(*this, *texts).then([this, alive, send, h, fraction, length, texts](std::optional<std::string> text) {
          if (alive.expired() || !text) return;
          const auto wanted = parseConeCount(*text);
          if (!wanted) {
            showError(*this, texts->youMustInsertA() + " " + lower(texts->numberOfCones()));
            return;
          }
          const std::int64_t n = conesOnLine(length, *wanted);
          send(h.startPoint, fraction, *wanted != 0 ? LineObjectType::cone : LineObjectType::none, n);
        }).ignore();
      })
      .ignore();
}

void ExEditorView::releaseLine(const ExEditorBlocModel& m, LineHit l, Offset start, Offset end, bool moved) {
  const std::optional<bool> vertical = l.vertical ? std::optional<bool>(true) : std::nullopt;
  const std::optional<bool> horizontal = l.vertical ? std::nullopt : std::optional<bool>(true);
  if (!moved) {
    // A tap on a line only deletes it, with the delete tool.
    if (m.selectedTool != Tool::selectToDelete) return;
    std::weak_ptr<bool> alive = alive_;
    auto bloc = bloc_;
    // The popup points at the line, level with the tap.
    Rect area = m.fieldMeasures;
    for (const auto& x : m.exercises)
      if (l.exerciseId && x.id == *l.exerciseId) area = areaOnCanvas(m, x.shape.pos);
    const double p = l.line.axisPositionInPercentage;
    const Offset at = l.vertical ? Offset{area.left + p * area.width(), end.dy} : Offset{end.dx, area.top + p * area.height()};
    auto ask = askDelete_ ? askDelete_ : DeleteQuestion(showDeleteDialog);
    ask(canvas_, at).then([alive, bloc, l, vertical, horizontal](bool yes) {
      if (!alive.expired() && yes && !bloc->isClosed())
        bloc->add<DeleteFieldObject>(l.line, l.exerciseId, vertical, horizontal);
    }).ignore();
    return;
  }
  const Size field = sizeOf(m.fieldMeasures);
  double length = l.vertical ? field.width : field.height, margin = 0;
  if (l.exerciseId) {
    const Exercise* exercise = nullptr;
    for (const auto& x : m.exercises)
      if (x.id == *l.exerciseId) exercise = &x;
    if (!exercise) return;
    const Size metres = exerciseMetres(exercise->shape.pos);
    length = l.vertical ? exercise->shape.pos.width() * field.width : exercise->shape.pos.height() * field.height;
    const double along = l.vertical ? metres.width : metres.height;
    margin = along > 0 ? kLineMarginMetres / along : 0.5;
  }
  const double offset = l.vertical ? end.dx - start.dx : end.dy - start.dy;
  AxisObject movedLine = l.line;
  movedLine.axisPositionInPercentage = movedLinePosition(l.line.axisPositionInPercentage, offset, length, margin);
  bloc_->add<ChangeFieldObject>(movedLine, l.exerciseId, vertical, horizontal);
}

Future<std::optional<LineObjectType>> showConeLineGoalDialog(Gtk::Widget& canvas, Offset at, bool vertical) {
  auto done = std::make_shared<platform::async::Completer<std::optional<LineObjectType>>>();
  auto* popover = new Gtk::Popover(canvas);
  popover->set_name("ex_line_choice");
  Gdk::Rectangle point(static_cast<int>(at.dx), static_cast<int>(at.dy), 1, 1);
  popover->set_pointing_to(point);
  popover->set_position(Gtk::POS_BOTTOM);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  card->set_size_request(-1, 42);
  platform::ui::setBackgroundColor(*card, 0xFF252525);
  auto add = [&](const char* key, LineObjectType answer, Gtk::Widget* content, int width) {
    auto* b = Gtk::make_managed<Gtk::Button>();
    b->set_name(key);
    b->set_relief(Gtk::RELIEF_NONE);
    flat(*b, "background: none;");
    b->set_size_request(width, 42);
    b->add(*content);
    connectHandler(b->signal_clicked(), [done, popover, answer] {
      if (!done->isCompleted()) done->complete(std::optional<LineObjectType>(answer));
      popover->popdown();
    });
    card->pack_start(*b, false, false);
  };
  add("ex_line_choice:none", LineObjectType::none, picture(20, 20, [vertical](cairo_t* cr) {
    // A dashed line, upright for a vertical line.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    const double dash[] = {4, 3};
    cairo_set_dash(cr, dash, 2, 0);
    if (vertical) {
      cairo_move_to(cr, 10, 1);
      cairo_line_to(cr, 10, 19);
    } else {
      cairo_move_to(cr, 1, 10);
      cairo_line_to(cr, 19, 10);
    }
    cairo_stroke(cr);
  }), 52);
  add("ex_line_choice:cone", LineObjectType::cone,
      picture(static_cast<int>(kConeSize), static_cast<int>(kConeSize),
              [](cairo_t* cr) { paintCone(cr, {kConeSize / 2, kConeSize / 2}, 0xFFFFFFFF); }),
      static_cast<int>(kConeSize) + 10);
  add("ex_line_choice:goal", LineObjectType::goal,
      picture(30, 30, [](cairo_t* cr) { paintGoal(cr, {15, 15}, 0, 1, 0.6); }), 45);
  popover->add(*card);
  g_object_set_data(G_OBJECT(canvas.gobj()), kOpenLineChoice, popover);
  GtkWidget* owner = canvas.gobj();
  connectHandler(popover->signal_closed(), [done, popover, owner] {
    if (!done->isCompleted()) done->complete(std::optional<LineObjectType>());
    if (g_object_get_data(G_OBJECT(owner), kOpenLineChoice) == popover) g_object_set_data(G_OBJECT(owner), kOpenLineChoice, nullptr);
    // Dropped if the pop-over went with its widget before the idle turn (its wrapper is then already freed).
    Glib::signal_idle().connect_once(sigc::track_obj([popover] { delete popover; }, *popover));
  });
  card->show_all();
  popover->popup();
  return done->future();
}

Gtk::Widget* openLineChoice(Gtk::Widget& canvas) {
  return static_cast<Gtk::Popover*>(g_object_get_data(G_OBJECT(canvas.gobj()), kOpenLineChoice));
}

Future<std::optional<std::string>> askNumberOfCones(Gtk::Widget& context, const ExercisesEditorLocalizations& texts) {
  auto done = std::make_shared<platform::async::Completer<std::optional<std::string>>>();
  auto* dialog = new Gtk::Dialog(texts.numberOfCones(), true);
  if (auto* parent = dynamic_cast<Gtk::Window*>(context.get_toplevel())) dialog->set_transient_for(*parent);
  dialog->set_name("ex_cones_dialog");
  platform::ui::setBackgroundColor(*dialog, 0xFF000000);
  auto* box = dialog->get_content_area();
  box->set_spacing(8);
  box->set_margin_start(16);
  box->set_margin_end(16);
  box->set_margin_bottom(16);
  auto* title = Gtk::make_managed<Gtk::Label>(texts.numberOfCones());
  auto titleCss = Gtk::CssProvider::create();
  titleCss->load_from_data("* { color: white; font-size: 18px; }");
  title->get_style_context()->add_provider(titleCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  box->pack_start(*title, false, false);
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name("ex_cones_entry");
  auto entryCss = Gtk::CssProvider::create();
  entryCss->load_from_data("* { color: white; caret-color: white; background: none; border-color: white; }");
  entry->get_style_context()->add_provider(entryCss, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Digits only: anything else typed or pasted is dropped.
  entry->signal_insert_text().connect(
      [entry](const Glib::ustring& text, int*) {
        for (gunichar c : text)
          if (c < '0' || c > '9') {
            entry->signal_insert_text().emission_stop();
            return;
          }
      },
      false);
  entry->set_activates_default(true);
  box->pack_start(*entry, false, false);
  auto* submit = Gtk::make_managed<Gtk::Button>(texts.submit());
  submit->set_name("ex_cones_submit");
  submit->set_can_default(true);
  auto answered = std::make_shared<bool>(false);
  connectHandler(submit->signal_clicked(), [dialog, done, answered, entry] {
    if (*answered) return;
    *answered = true;
    done->complete(std::optional<std::string>(entry->get_text()));
    dialog->hide();
  });
  box->pack_start(*submit, false, false);
  connectHandler(dialog->signal_hide(), [dialog, done, answered] {
    if (!*answered) {
      *answered = true;
      done->complete(std::optional<std::string>());
    }
    onIdleOnce([dialog] { delete dialog; });
  });
  dialog->show_all();
  submit->grab_default();
  entry->grab_focus();
  return done->future();
}

}  // namespace veltra::exercises_editor
