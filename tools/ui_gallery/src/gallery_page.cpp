#include "gallery_page.h"

#include "gallery_sections.h"
#include "picker_sections.h"

#include <cairo.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/widgets/buttons.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/core/shared/widgets/keyboard_shortcuts_views.h"
#include "veltra/core/shared/widgets/search_fields.h"
#include "veltra/core/shared/widgets/tooltips.h"
#include "veltra/platform/async/async.h"
#include "veltra/platform/ui/overlay_host.h"

namespace veltra::ui_gallery {
namespace {

using namespace veltra::core;


}  // namespace

struct GalleryWindow::State {
  // The window's event loop, turned from the toolkit's main loop; it outlives every view of the page.
  platform::async::Loop loop;
  platform::async::Loop::Scope loopScope{loop};
  sigc::connection loopTurns = Glib::signal_timeout().connect(
      [this] {
        loop.runUntilIdle();
        return true;
      },
      16);
  ~State() { loopTurns.disconnect(); }
  platform::ui::OverlayHost host;
  std::shared_ptr<EventBroker> broker = makeEventBroker();
  std::shared_ptr<KeyboardShortcutsService> service = std::make_shared<KeyboardShortcutsService>(broker);
  std::shared_ptr<LoadedLocalizations> texts = std::make_shared<LoadedLocalizations>();
  std::unique_ptr<KeyboardShortcutsProvider> provider;
  Gtk::ScrolledWindow scroller;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL, 16};
  std::vector<std::string> sections;
  std::unique_ptr<SlidingSegmentedButton<std::string>> segmented;
  Gtk::Label shortcutCount{"Ctrl+N pressed 0 times"};
  int created = 0;
  std::shared_ptr<TextController> search = std::make_shared<TextController>();

  void section(const std::string& title, Gtk::Widget& content) {
    if (!sections.empty()) page.pack_start(*Gtk::manage(new Gtk::Separator()), false, false);
    auto* heading = Gtk::manage(new Gtk::Label(title));
    heading->get_style_context()->add_class("title-large");
    heading->set_halign(Gtk::ALIGN_START);
    heading->set_name("section_" + std::to_string(sections.size()));
    page.pack_start(*heading, false, false);
    page.pack_start(content, false, false);
    sections.push_back(title);
  }
};

GalleryWindow::GalleryWindow() : state_(std::make_unique<State>()) {
  State& s = *state_;
  set_title("Veltra components");
  set_default_size(1100, 800);
  s.texts->add<CoreLocalizations>(lookupCoreLocalizations(Locale("en")));
  s.provider = std::make_unique<KeyboardShortcutsProvider>(s.service, s.texts);
  add(s.host);
  s.host.add(*s.provider);
  s.provider->add(s.scroller);
  s.scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  s.scroller.add(s.page);
  s.page.set_margin_start(32);
  s.page.set_margin_end(32);
  s.page.set_margin_top(24);
  s.page.set_margin_bottom(32);
  Gtk::Widget& anchor = s.page;

  // Buttons
  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* plain = galleryRow(12);
  plain->pack_start(*Gtk::manage(new PrimaryButton("Save", [] {})), false, false);
  plain->pack_start(*Gtk::manage(new PrimaryButton("Login", [] {}, true)), false, false);
  plain->pack_start(*Gtk::manage(new PrimaryButton("Add")), false, false);
  plain->pack_start(*Gtk::manage(new PrimaryIconButton("Create folder", outlinedIcon(0xE2CC), [] {})), false, false);
  plain->pack_start(*Gtk::manage(new SecondaryButton("Cancel", [] {})), false, false);
  plain->pack_start(*Gtk::manage(new SecondaryIconButton("Share", [] {}, outlinedIcon(0xE80D))), false, false);
  buttons->pack_start(*plain, false, false);
  buttons->pack_start(*galleryCaption("Primary, busy, disabled, with icon, secondary, secondary with icon"), false, false);
  std::vector<std::string> views{"Week", "Month", "Year"};
  s.segmented = std::make_unique<SlidingSegmentedButton<std::string>>(
      views, "Month", [&s](std::string v) { s.segmented->setSelectedValue(v); },
      [](const std::string& v) { return v; }, [](const std::string& v) { return "view_" + v; });
  buttons->pack_start(*s.segmented, false, false);
  s.section("Buttons", *buttons);

  // Keyboard shortcuts
  auto* keys = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  auto* chips = galleryRow(4);
  chips->pack_start(*Gtk::manage(new KeyboardKeyChip("Ctrl")), false, false);
  chips->pack_start(*Gtk::manage(new Gtk::Label("+")), false, false);
  chips->pack_start(*Gtk::manage(new KeyboardKeyChip("I")), false, false);
  chips->pack_start(*Gtk::manage(new Gtk::Label("or")), false, false);
  chips->pack_start(*Gtk::manage(new KeyboardKeyChip("?")), false, false);
  keys->pack_start(*chips, false, false);
  auto* scopeRow = galleryRow(12);
  auto* scope = Gtk::manage(new KeyboardShortcutsScope(
      {{activator<UniversalCreateActivator>(), intent<CreateIntent>()}},
      {{typeid(CreateIntent), [&s] { s.shortcutCount.set_text("Ctrl+N pressed " + std::to_string(++s.created) + " times"); }}}));
  auto* focusHere = Gtk::manage(new SecondaryButton("Focus here, press Ctrl+N", [] {}));
  scope->add(*focusHere);
  scopeRow->pack_start(*scope, false, false);
  scopeRow->pack_start(s.shortcutCount, false, false);
  auto* help = Gtk::manage(new SecondaryButton("Show keyboard shortcuts", [&s] { s.provider->showHelpDialog(); }));
  scopeRow->pack_start(*help, false, false);
  keys->pack_start(*scopeRow, false, false);
  s.section("Keyboard shortcuts", *keys);

  // Snack bars
  auto* snacks = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  const std::pair<SnackBarType, const char*> kinds[] = {
      {SnackBarType::info, "Synchronisation started"},
      {SnackBarType::success, "Folder created"},
      {SnackBarType::error, "The file could not be read: it is not a video this application can open"},
      {SnackBarType::none, "Link copied"}};
  for (const auto& [type, text] : kinds) snacks->pack_start(*FloatingSnackBar::build(text, type, 500, {}), false, false);
  auto* showRow = galleryRow(12);
  for (const auto& [type, text] : kinds) {
    auto t = type;
    std::string message = text;
    showRow->pack_start(*Gtk::manage(new SecondaryButton(toString(type).substr(13), [&anchor, t, message] {
                          FloatingSnackBar::showWithType(anchor, message, t);
                        })),
                        false, false);
  }
  snacks->pack_start(*showRow, false, false);
  s.section("Snack bars", *snacks);

  // Dialogs and side sheets
  auto* dialogs = galleryRow(12);
  auto confirmButton = [&anchor, dialogs](const char* label, const char* title, const char* message,
                                          const char* cancel, const char* confirm, bool danger) {
    ConfirmDialogOptions o;
    o.title = title;
    o.message = message;
    o.cancelLabel = cancel;
    o.confirmLabel = confirm;
    o.isDanger = danger;
    dialogs->pack_start(*Gtk::manage(new SecondaryButton(label, [&anchor, o] { (void)showConfirmDialog(anchor, o); })),
                        false, false);
  };
  confirmButton("Confirm dialog", "Leave without saving?", "The changes made since the last save are lost.", "Stay",
                "Leave", false);
  confirmButton("Danger confirm", "Delete the divider?", "Its folders and links are removed for everyone.", "Cancel",
                "Delete", true);
  dialogs->pack_start(*Gtk::manage(new SecondaryButton("Input dialog",
                                                       [&anchor] {
                                                         GenericInputDialogOptions o;
                                                         o.title = "New tag";
                                                         o.confirmLabel = "Create";
                                                         o.cancelLabel = "Cancel";
                                                         o.fields.push_back(
                                                             {"Name", 255, std::make_shared<TextController>(), {}});
                                                         (void)GenericInputDialog::show(anchor, o);
                                                       })),
                      false, false);
  dialogs->pack_start(*Gtk::manage(new SecondaryButton("Side sheet",
                                                       [&anchor] {
                                                         SideSheetOptions o;
                                                         o.header = Gtk::manage(new Gtk::Label("New folder"));
                                                         auto* body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
                                                         body->set_margin_start(24);
                                                         body->set_margin_end(24);
                                                         body->pack_start(*Gtk::manage(new Gtk::Entry()), false, false);
                                                         o.body = body;
                                                         auto handle = std::make_shared<SideSheetHandle>();
                                                         o.cancelAction = Gtk::manage(new SecondaryButton("Cancel", [handle] { handle->close(); }));
                                                         o.confirmAction = Gtk::manage(new PrimaryButton("Save", [handle] { handle->close(); }));
                                                         o.transitionDuration = 200;
                                                         *handle = showModalSideSheet(anchor, o);
                                                       })),
                      false, false);
  s.section("Dialogs and side sheets", *dialogs);

  // Tooltips
  auto* tips = galleryRow(24);
  auto* narrow = Gtk::manage(new Gtk::Box());
  narrow->set_size_request(220, -1);
  narrow->pack_start(*Gtk::manage(new OverflowTextTooltip("Under-19 squad training plan for the spring tournament",
                                                          {"Montserrat", 14, 400})),
                     true, true);
  tips->pack_start(*narrow, false, false);
  tips->pack_start(*Gtk::manage(new OverflowTextTooltip("Short name", {"Montserrat", 14, 400})), false, false);
  tips->pack_start(*Gtk::manage(new TooltipPanel("<b>SUM</b>(values)\nAdds every value of the column.",
                                                 Gtk::manage(new IconLabel(icons::info, 24)), 444)),
                   false, false);
  s.section("Tooltips", *tips);

  // Search fields
  auto* searches = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12));
  searches->pack_start(*Gtk::manage(new SearchBarWidget(s.search, *s.texts, 500.0)), false, false);
  auto* searchRow = galleryRow(16);
  for (auto style : {SearchWidgetStyle::filled, SearchWidgetStyle::outlined, SearchWidgetStyle::collapsed}) {
    auto* field = Gtk::manage(new SearchWidget(style, [](const std::string&) {}, true, *s.texts));
    if (style != SearchWidgetStyle::collapsed) field->set_size_request(300, -1);
    searchRow->pack_start(*field, false, false);
  }
  searches->pack_start(*searchRow, false, false);
  s.section("Search fields", *searches);

  // Number fields
  auto* numbers = galleryRow(12);
  auto* integer = Gtk::manage(new Gtk::Entry());
  integer->set_placeholder_text("Whole number");
  integer->set_max_length(19);
  applyInputFormatter(*integer, FilteringTextInputFormatterExtension::digitsOnly());
  auto* decimal = Gtk::manage(new Gtk::Entry());
  decimal->set_placeholder_text("Decimal number");
  decimal->set_max_length(17);
  applyInputFormatter(*decimal, FilteringTextInputFormatterExtension::decimalDigitsOnly());
  numbers->pack_start(*integer, false, false);
  numbers->pack_start(*decimal, false, false);
  s.section("Number fields", *numbers);

  // Icons
  auto* iconRow = galleryRow(16);
  for (std::uint32_t cp : {icons::search, icons::add, icons::close, icons::info, icons::calendar, icons::filter,
                           icons::colorize, icons::dragIndicator}) {
    iconRow->pack_start(*Gtk::manage(new IconLabel(cp, 24)), false, false);
  }
  iconRow->pack_start(*Gtk::manage(new IconLabel(IconData{0xE838, kFilledSymbolsFont, std::nullopt}, 24,
                                                 Color(0xFFE0A000))),
                      false, false);
  s.section("Icons", *iconRow);

  GallerySectionContext context{s.host, s.texts, [&s](const std::string& title, Gtk::Widget& content) {
                                  s.section(title, content);
                                }};
  addCollectionSections(context);
  addFrameSections(context);
  for (const auto& [title, content] : pickerSections(anchor)) s.section(title, *content);
  addAnnotationSections(context);
}

GalleryWindow::~GalleryWindow() = default;

platform::ui::OverlayHost& GalleryWindow::host() { return state_->host; }

const std::vector<std::string>& GalleryWindow::sections() const { return state_->sections; }

bool GalleryWindow::snapshotPage(const std::string& path) {
  Gtk::Box& page = state_->page;
  int width = page.get_allocated_width();
  int minimum = 0, natural = 0;
  page.get_preferred_height_for_width(width, minimum, natural);
  if (width <= 0 || natural <= 0) return false;
  // With the page's margins around it, as it shows in the window.
  const int left = page.get_margin_start(), top = page.get_margin_top();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width + left + page.get_margin_end(),
                                                        natural + top + page.get_margin_bottom());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_translate(cr, left, top);
  gtk_widget_draw(GTK_WIDGET(page.gobj()), cr);
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace veltra::ui_gallery
