#include "picker_sections.h"

#include <cairo.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include <memory>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/l10n/localization.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/color_picker.h"
#include "veltra/core/shared/widgets/date_range_picker.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/eyedropper.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/module_pieces.h"
#include "veltra/core/shared/widgets/split_view.h"
#include "veltra/platform/async/loop.h"

namespace veltra::ui_gallery {
// Named, so that its helpers stay apart from the other sections' in a unity batch.
namespace picker_gallery {

using namespace veltra::core;

Gtk::Box* hbox(int spacing = 24) {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, spacing));
  box->set_halign(Gtk::ALIGN_START);
  return box;
}

Gtk::Label* note(const std::string& text) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->get_style_context()->add_class("body-small");
  label->get_style_context()->add_class("muted");
  label->set_halign(Gtk::ALIGN_START);
  return label;
}

// A picture to sample from: a hue sweep under two discs.
void paintScene(cairo_t* cr, double w, double h) {
  cairo_pattern_t* sweep = cairo_pattern_create_linear(0, 0, w, 0);
  const double stops[][3] = {{0.9, 0.2, 0.2}, {0.95, 0.8, 0.1}, {0.2, 0.7, 0.3}, {0.1, 0.5, 0.9}, {0.6, 0.2, 0.8}};
  for (int i = 0; i < 5; ++i) cairo_pattern_add_color_stop_rgb(sweep, i / 4.0, stops[i][0], stops[i][1], stops[i][2]);
  cairo_set_source(cr, sweep);
  cairo_paint(cr);
  cairo_pattern_destroy(sweep);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, w * 0.3, h * 0.5, h * 0.25, 0, 6.2832);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.05, 0.1, 0.2);
  cairo_arc(cr, w * 0.7, h * 0.55, h * 0.2, 0, 6.2832);
  cairo_fill(cr);
}

EyedropperFramePtr sceneFrame(int w, int h) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  paintScene(cr, w, h);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) {
      std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
      rgba[i] = static_cast<std::uint8_t>(row[x] >> 16);
      rgba[i + 1] = static_cast<std::uint8_t>(row[x] >> 8);
      rgba[i + 2] = static_cast<std::uint8_t>(row[x]);
      rgba[i + 3] = static_cast<std::uint8_t>(row[x] >> 24);
    }
  }
  cairo_surface_destroy(surface);
  return std::make_shared<EyedropperFrame>(w, h, std::move(rgba));
}

// Renders the scene at the area's physical size.
struct SceneSource : EyedropperFrameSource {
  platform::async::Future<EyedropperFramePtr> capture(EyedropperCaptureContext context) override {
    int w = std::max(1, static_cast<int>(context.logicalSize.width * context.devicePixelRatio));
    int h = std::max(1, static_cast<int>(context.logicalSize.height * context.devicePixelRatio));
    return platform::async::Future<EyedropperFramePtr>::value(sceneFrame(w, h));
  }
};

void ensureLoop() {
  // Futures complete through an event loop; the gallery runs one on the toolkit's main loop.
  if (platform::async::Loop::currentOrNull()) return;
  static auto* loop = new platform::async::Loop();
  loop->attach();
  static auto* scope = new platform::async::Loop::Scope(*loop);
  (void)scope;
}

Gtk::Widget* colourSection(Gtk::Widget& anchor, std::shared_ptr<const CoreLocalizations> texts) {
  auto* row = hbox(32);
  ColorPickerInlineOptions o;
  o.color = Color(0xFFE91E63u);
  o.recentColors = {Color(0xFF4CAF50u), Color(0xFF2196F3u), Color(0x80FF9800u)};
  o.enableOpacity = true;
  auto* inlinePicker = Gtk::manage(new ColorPickerInline(o, texts));
  inlinePicker->set_size_request(330, -1);
  row->pack_start(*inlinePicker, false, false);
  auto* side = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  auto* result = Gtk::manage(new ColorSwatchView(Color(0xFF3F51B5u), 40, 20, {}));
  auto* choose = Gtk::manage(new SecondaryButton("Choose colour", [] {}));
  choose->signal_clicked().connect([choose, result, texts] {
    showColorPicker(*choose, texts, result->color()).then([result](std::optional<Color> c) {
      if (c) result->setColor(*c);
    }).ignore();
  });
  auto* chooseRow = hbox(12);
  chooseRow->pack_start(*choose, false, false);
  chooseRow->pack_start(*result, false, false);
  side->pack_start(*chooseRow, false, false);
  side->pack_start(*note("Pop-up with Cancel and Apply; applied colours become the window's recent colours"), false,
                   false);
  auto* field = Gtk::manage(new CustomColorPicker("Background colour", Color(0xFF1565C0u), {}, texts));
  field->set_size_request(420, -1);
  side->pack_start(*field, false, false);
  side->pack_start(*note("Hexadecimal field: eight digits AARRGGBB, six digits opaque RRGGBB"), false, false);
  row->pack_start(*side, false, false);
  (void)anchor;
  return row;
}

Gtk::Widget* eyedropperSection() {
  auto* row = hbox(32);
  auto controller = std::make_shared<EyedropperController>();
  auto* scene = Gtk::manage(new Gtk::DrawingArea());
  scene->set_size_request(420, 200);
  scene->signal_draw().connect([scene](const Cairo::RefPtr<Cairo::Context>& cr) {
    paintScene(cr->cobj(), scene->get_allocated_width(), scene->get_allocated_height());
    return true;
  });
  auto* picked = Gtk::manage(new ColorSwatchView(Color(0xFFFFFFFFu), 40, 20, {}));
  auto* hex = Gtk::manage(new Gtk::Label("Pick a colour from the picture"));
  auto* region = Gtk::manage(new EyedropperRegion(controller, *scene, [picked, hex](Color c) {
    picked->setColor(c);
    hex->set_text(eyedropperHex(c));
  }, std::make_shared<SceneSource>()));
  region->set_halign(Gtk::ALIGN_START);
  row->pack_start(*region, false, false);
  auto* side = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* start = Gtk::manage(new PrimaryIconButton("Eyedropper", outlinedIcon(icons::colorize), [controller] {
    controller->toggle();
  }));
  start->set_halign(Gtk::ALIGN_START);
  side->pack_start(*start, false, false);
  auto* pickedRow = hbox(12);
  pickedRow->pack_start(*picked, false, false);
  pickedRow->pack_start(*hex, false, false);
  side->pack_start(*pickedRow, false, false);
  side->pack_start(*note("Click picks, right click or Escape cancels"), false, false);
  // The loupe as it shows beside the pointer.
  auto* loupe = Gtk::manage(new EyedropperLoupe());
  auto frame = sceneFrame(42, 20);
  loupe->set(frame, EyedropperPixel{12, 10}, frame->averageAround(12, 10), 2);
  loupe->set_halign(Gtk::ALIGN_START);
  side->pack_start(*loupe, false, false);
  row->pack_start(*side, false, false);
  return row;
}

Gtk::Widget* dateSection() {
  auto* row = hbox(32);
  auto* shown = Gtk::manage(new Gtk::Label("10 June 2024 – 14 June 2024"));
  CalendarRangeDatePickerOptions o;
  o.firstDate = localMidnight(Date(2023, 1, 1));
  o.lastDate = localMidnight(Date(2025, 12, 31));
  o.currentDate = localMidnight(Date(2024, 6, 12));
  o.initialRange = toDateRange(DayRange{Date(2024, 6, 10), Date(2024, 6, 14)});
  o.onChanged = [shown](const DateRange& range) {
    auto days = toDayRange(range);
    shown->set_text((days.start ? days.start->format() : std::string("…")) + " – " +
                    (days.end ? days.end->format() : std::string("…")));
  };
  o.rangeColor = Color(0xFFDCE3F5u);
  row->pack_start(*Gtk::manage(new CalendarRangeDatePicker(o)), false, false);
  CalendarRangeDatePickerOptions us = o;
  us.locale = "en_US";
  us.initialRange = toDateRange(DayRange{Date(2024, 6, 28), std::nullopt});
  row->pack_start(*Gtk::manage(new CalendarRangeDatePicker(us)), false, false);
  auto* side = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  side->pack_start(*note("Weeks start on the locale's first day: en_GB, en_US"), false, false);
  side->pack_start(*shown, false, false);
  row->pack_start(*side, false, false);
  return row;
}

Gtk::Widget* pane(const std::string& text, const char* css) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(std::string("* { ") + css + " }");
  label->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
  label->set_size_request(-1, 140);
  return label;
}

Gtk::Widget* splitSection() {
  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  auto* split = Gtk::manage(new VerticalSplitView(*pane("Form page", "background-color: #EEF2FB;"),
                                                  *pane("Data views", "background-color: #F4F1EC;"), 0.5, 0.2, 0.8));
  split->set_size_request(900, 140);
  split->set_halign(Gtk::ALIGN_START);
  box->pack_start(*split, false, false);
  box->pack_start(*note("Drag the splitter between the two areas: 20 % to 80 % of the width"), false, false);
  return box;
}

Gtk::Widget* controlsSection(std::shared_ptr<const LoadedLocalizations> loaded) {
  auto* row = hbox(40);
  auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  std::vector<std::string> actions{"New folder", "Import video", "Share", "Move", "Duplicate", "Export PDF", "Archive",
                                   "Delete"};
  // A width the actions do not fit in, as a screen's column would give.
  auto* actionsBox = Gtk::manage(new Gtk::ScrolledWindow());
  actionsBox->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_NEVER);
  actionsBox->set_propagate_natural_height(true);
  actionsBox->set_size_request(420, -1);
  actionsBox->add(*Gtk::manage(new ExpandableActionsWidget<std::string>(
                             actions,
                             [](const std::string& a, int) -> Gtk::Widget* {
                               return Gtk::manage(new SecondaryButton(a, [] {}));
                             },
                             4)));
  left->pack_start(*actionsBox, false, false);
  left->pack_start(*note("Actions that do not fit wait behind the arrow"), false, false);
  EditableNameOptions name;
  name.name = "Match 1 – first half";
  name.maxLength = 75;
  name.onDone = [](std::optional<std::string>) {};
  name.validator = [](const std::string& t) -> std::optional<std::string> {
    if (t.find_first_not_of(' ') == std::string::npos) return std::string("Enter a name");
    return std::nullopt;
  };
  left->pack_start(*Gtk::manage(new EditableNameWidget(name)), false, false);
  left->pack_start(*note("Name edited in place"), false, false);
  row->pack_start(*left, false, false);

  ManageAssociatedItemsOptions items;
  const Tsid a(11), b(12), c(13), d(14);
  items.items = {{a, "Counter-attack", outlinedIcon(0xE892), Color(0xFFE53935u)},
                 {b, "Set piece", outlinedIcon(0xE892), Color(0xFF1E88E5u)},
                 {c, "Pressing high up the pitch after losing the ball", outlinedIcon(0xE892), Color(0xFF43A047u)},
                 {d, "Goalkeeper", outlinedIcon(0xE892), Color(0xFF8E24AAu)}};
  items.initialSelectedIds = {a};
  items.changedIds = {c};
  items.associateTitle = "Associate tag";
  items.onApply = [](const std::vector<Tsid>&, const std::vector<Tsid>&) {};
  items.applyLabel = "Apply";
  items.onCreate = [](const std::string&) {};
  auto* manager = Gtk::manage(new ManageAssociatedItemsWidget(items, loaded));
  manager->set_size_request(360, -1);
  row->pack_start(*manager, false, false);
  return row;
}

class DashedSample : public Gtk::DrawingArea {
 public:
  DashedSample() { set_size_request(160, 80); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_source_rgb(0.93, 0.94, 0.96);
    cr->paint();
    DashedRectPainter{Color(0xFF1F5BD6u), false}.paint(cr->cobj(), get_allocated_width(), get_allocated_height());
    return true;
  }
};

Gtk::Widget* piecesSection(const CoreLocalizations& texts, std::shared_ptr<const LoadedLocalizations> loaded) {
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 16));
  auto* dossier = Gtk::manage(new DossierHeader(std::make_shared<TextController>(), loaded,
                                                Gtk::manage(new PrimaryIconButton("Divider", outlinedIcon(icons::add),
                                                                                  [] {})),
                                                true));
  dossier->set_size_request(1000, -1);
  column->pack_start(*dossier, false, false);
  auto* editor = Gtk::manage(new NavigationBarViewHeader(
      true, Gtk::manage(new SearchBarWidget(std::make_shared<TextController>(), *loaded)),
      {Gtk::manage(new SecondaryButton("Discard", [] {})), Gtk::manage(new PrimaryButton("Save", [] {}))},
      [](bool) {}, [] {}, texts));
  editor->set_size_request(1000, -1);
  column->pack_start(*editor, false, false);
  auto* tables = hbox(16);
  std::vector<TableChoice> all{{Tsid(1), "Players"}, {Tsid(2), "Matches"}, {Tsid(3), "Training sessions"}};
  tables->pack_start(*note("Represents"), false, false);
  tables->pack_start(*Gtk::manage(new SelectTableDropdown(Tsid(2), all, all, [](Tsid) {}, false)), false, false);
  tables->pack_start(*note("and one"), false, false);
  tables->pack_start(*Gtk::manage(new SelectTableDropdown(Tsid(3), all, all, [](Tsid) {}, true)), false, false);
  tables->pack_start(*Gtk::manage(new DashedSample()), false, false);
  column->pack_start(*tables, false, false);
  auto* heading = Gtk::manage(new Gtk::Label(columnsStepTitle(DataSourceDisplayType::list, texts)));
  heading->set_halign(Gtk::ALIGN_START);
  column->pack_start(*heading, false, false);
  auto* cards = Gtk::manage(new ActionTypeCards(824, texts));
  cards->set_halign(Gtk::ALIGN_START);
  column->pack_start(*cards, false, false);
  auto* stepper = Gtk::manage(new OnboardingStepperSegments(
      {{"Project", true}, {"Teams", true}, {"Videos", false}, {"Tags", false}},
      [](const OnboardingStepSegment& step, std::size_t) -> Gtk::Widget* {
        auto* dot = Gtk::manage(new ColorSwatchView(step.reached ? Color(0xFF1F5BD6u) : Color(0xFFC4C6D0u), 16, 8, {}));
        return dot;
      }));
  stepper->set_size_request(824, -1);
  stepper->set_halign(Gtk::ALIGN_START);
  column->pack_start(*stepper, false, false);
  return column;
}

}  // namespace picker_gallery

std::vector<GallerySection> pickerSections(Gtk::Widget& anchor) {
  using namespace picker_gallery;
  ensureLoop();
  auto texts = lookupCoreLocalizations(Locale("en"));
  auto loaded = std::make_shared<LoadedLocalizations>();
  loaded->add<CoreLocalizations>(texts);
  return {{"Colour pickers", colourSection(anchor, texts)},
          {"Eyedropper", eyedropperSection()},
          {"Date-range picker", dateSection()},
          {"Split view", splitSection()},
          {"Expandable actions, editable name, associated items", controlsSection(loaded)},
          {"Pieces of module screens", piecesSection(*texts, loaded)}};
}

}  // namespace veltra::ui_gallery
