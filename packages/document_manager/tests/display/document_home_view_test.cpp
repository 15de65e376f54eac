// The document home in a real window over a setup service kept in memory: templates listed oldest first with
// their kind, opened by a click, deleted by the Delete key after the question (only where the user may), a
// creation started by Control+N, a duplicate's progress row, and the narrow-window screen.

#include <map>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "veltra/core/shared/l10n/core_localizations.h"
#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/screens.h"
#include "veltra/core/testing/menu_style_checks.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/document/panel_inputs.h"
#include "veltra/document_manager/document_setup/base_info.h"
#include "veltra/document_manager/document_setup/doc_manager_view.h"
#include "veltra/document_manager/document_setup/document_info_data_sources.h"
#include "veltra/document_manager/document_setup/document_setup_screen.h"
#include "veltra/document_manager/document_setup/template_list_row.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"
#include "veltra/platform/ui/widget_probe.h"

namespace veltra::document_manager {
namespace {

namespace hut = platform::ui::testing;
using HomeUpdate = DocManagerSynchronizationUpdateEvent;

// Whether a button is drawn filled in the theme's primary colour, as its filled buttons are.
bool filledInPrimary(Gtk::Widget& button) {
  GdkRGBA fill;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_background_color(gtk_widget_get_style_context(button.gobj()), GTK_STATE_FLAG_NORMAL, &fill);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const auto primary = core::mainTheme().colorScheme.primary;
  auto near = [](double channel, int wanted) { return std::abs(channel * 255 - wanted) < 2; };
  return fill.alpha > 0.99 && near(fill.red, primary.red()) && near(fill.green, primary.green()) &&
         near(fill.blue, primary.blue());
}

// Templates in memory; a duplicate waits for the test when asked to.
class MemorySetupService final : public DocumentSetupService {
 public:
  std::map<Tsid, SetupDocument> stored;
  std::set<Tsid> editable;
  std::optional<platform::async::Completer<Tsid>> heldClone;
  bool holdClones = false;
  std::int64_t nextId = 900;
  platform::async::StreamController<HomeUpdate> templates = platform::async::StreamController<HomeUpdate>::broadcast();
  platform::async::StreamController<HomeUpdate> sources = platform::async::StreamController<HomeUpdate>::broadcast();

  SyncStream templatetUIStream() override { return templates.stream(); }
  SyncStream dmDataSourceUIStream() override { return sources.stream(); }
  void initSynchronizationEventListenersForFeature(DocManagerFeatures) override {}
  void closeSynchronizationEventListenersForFeature(DocManagerFeatures) override {}
  Future<std::map<Tsid, TemplateMetadata>> getActiveTemplatesMetadata() override {
    std::map<Tsid, TemplateMetadata> out;
    for (const auto& [id, d] : stored) {
      const auto& f = fieldsOf(d);
      out[id] = TemplateMetadata{*f.creationDate, f.name.value_or(""), documentTypeOf(d)};
    }
    return Future<std::map<Tsid, TemplateMetadata>>::value(out);
  }
  Future<std::int64_t> getNextTemplateNumber(std::string) override { return Future<std::int64_t>::value(1); }
  Future<SetupDocumentResult> getActiveDocumentForSetupById(Tsid id, DocumentType, std::optional<core::MetadataMap>,
                                                            bool, std::optional<Tsid>) override {
    SetupDocumentResult r;
    if (auto found = stored.find(id); found != stored.end()) r.document = found->second;
    return Future<SetupDocumentResult>::value(r);
  }
  Future<Tsid> getPersistenceId() override { return Future<Tsid>::value(Tsid(nextId++)); }
  Future<std::optional<Tsid>> createTemplate(SetupDocument d, std::optional<ElementContainer>,
                                             std::optional<FormColumnsByTable>,
                                             std::optional<FormVirtualColumnsByTable>) override {
    if (auto* form = std::get_if<FormDocument>(&d)) {
      form->creationDate = core::currentDateTime();
      stored[form->id] = *form;
      return Future<std::optional<Tsid>>::value(form->id);
    }
    auto free = std::get<FreeDocument>(d);
    free.creationDate = core::currentDateTime();
    stored[free.id] = free;
    return Future<std::optional<Tsid>>::value(free.id);
  }
  Future<Tsid> cloneTemplate(Tsid id, DocumentType) override {
    auto copy = std::get<FreeDocument>(stored.at(id));
    copy.id = Tsid(nextId++);
    copy.name = *copy.name + " (Copy)";
    copy.creationDate = core::currentDateTime();
    stored[copy.id] = copy;
    if (!holdClones) return Future<Tsid>::value(copy.id);
    heldClone.emplace();
    pendingCopy = copy.id;
    return heldClone->future();
  }
  Future<bool> deleteTemplate(DocumentType, Tsid id) override { return Future<bool>::value(stored.erase(id) == 1); }
  Future<bool> createDMDataSource(DMDataSource, Tsid) override { return Future<bool>::value(true); }
  Future<std::optional<Tsid>> updateDMDataSource(DMDataSource d, Tsid) override {
    return Future<std::optional<Tsid>>::value(d.id);
  }
  Future<std::optional<bool>> deleteDMDataSource(Tsid, Tsid) override { return Future<std::optional<bool>>::value(true); }
  Future<std::optional<RemovedDataViews>> removeDMDataViewByDMDataSourceIdIfTablesMismatch(Tsid, DMDataSource) override {
    return Future<std::optional<RemovedDataViews>>::value(std::nullopt);
  }
  Future<std::optional<Tsid>> getCoordinateIdByArtifactId(Tsid id, std::string) override {
    return Future<std::optional<Tsid>>::value(Tsid(id.toLong() + 50000));
  }
  Future<bool> mayEdit(Tsid id, DocumentType) override { return Future<bool>::value(editable.contains(id)); }
  Future<bool> updateDocumentName(Tsid id, DocumentType, std::string name) override {
    if (!editable.contains(id) || !stored.contains(id)) return Future<bool>::value(false);
    stored[id] = std::visit([&](const auto& d) { return SetupDocument(d.updateName(name)); }, stored.at(id));
    renamed.push_back(name);
    return Future<bool>::value(true);
  }
  std::vector<std::string> renamed;

  Tsid pendingCopy;
};

FreeDocument homeFree(std::int64_t id, const std::string& name, int daysOld) {
  FreeDocument d;
  d.id = Tsid(id);
  d.name = name;
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = Tsid(id + 1000);
  d.creationDate = core::currentDateTime() - std::chrono::hours(24 * daysOld);
  return d;
}

FormDocument homeForm(std::int64_t id, const std::string& name, int daysOld) {
  FormDocument d;
  d.id = Tsid(id);
  d.name = name;
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.creationDate = core::currentDateTime() - std::chrono::hours(24 * daysOld);
  d.dmDataSource.id = Tsid(id + 2000);
  d.dmDataSource.name = "Squad";
  d.dmDataSource.sourceName = "dynamicTablesDataSource";
  d.dmDataSource.mainTable = Tsid(7);
  d.dmDataSource.tables = {Tsid(7)};
  d.dmDataSource.numberOfTables = 1;
  return d;
}

// The name a test driving the program finds the widget by: the probe's, else the toolkit's.
std::string probedName(Gtk::Widget& widget) {
  if (const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(widget.gobj()), platform::ui::kProbeNameKey)))
    return name;
  return widget.get_name();
}

template <class W = Gtk::Widget>
W* findNamed(Gtk::Widget& root, const std::string& name) {
  if (probedName(root) == name) {
    if (auto* w = dynamic_cast<W*>(&root)) return w;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = findNamed<W>(*child, name)) return found;
    }
  }
  return nullptr;
}

Gtk::Dialog* shownDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

struct DocumentHomeView : ::testing::Test {
  static void SetUpTestSuite() {
    hut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }

  DocumentHomeView() {
    loop.attach();
    service->stored[Tsid(11)] = homeFree(11, "Plan", 2);
    service->stored[Tsid(12)] = homeForm(12, "Squad sheet", 5);
    service->stored[Tsid(13)] = homeFree(13, "Match report", 1);
    service->editable = {Tsid(11), Tsid(12)};
    window.set_default_size(1280, 800);
    window.add(host);
  }
  ~DocumentHomeView() override {
    if (auto* d = shownDialog()) d->hide();
    hut::drain();
    window.hide();
    hut::drain();
    loop.detach();
  }

  // A place whose chooser is a label naming the parameters it was given.
  InstantiationPlace place(const std::string& name, bool related, bool pending) {
    InstantiationPlace p;
    p.instanceName = name;
    p.label = name == "dossier-divider" ? "Dossier" : "Calendar";
    p.hasRelated = [this, related](Tsid coordinate, std::string action) {
      asked.push_back(coordinate.toDecimal() + " " + action);
      return Future<bool>::value(related);
    };
    p.removeAll = [this, name](Tsid coordinate, std::string action) {
      removed.push_back(name + " " + coordinate.toDecimal() + " " + action);
      return Future<void>::value();
    };
    p.chooser = [name](core::ArtifactSelectionParameters parameters) -> Gtk::Widget* {
      auto* label = Gtk::make_managed<Gtk::Label>(
          name + (parameters.isManual() ? " pending" : " stored " + parameters.artifactCoordinateId.toDecimal() + " " +
                                                         parameters.actionIdentifier));
      label->set_name("chooser:" + name);
      return label;
    };
    if (!pendingChoices.contains(name)) pendingChoices[name] = pending;
    p.hasPendingChoice = [this, name] { return pendingChoices[name]; };
    p.clearPendingChoice = [this, name] {
      if (pendingChoices[name]) cleared.push_back(name);
      pendingChoices[name] = false;
    };
    return p;
  }

  DocManagerView& open() {
    auto texts = std::make_shared<core::LoadedLocalizations>();
    const core::Locale locale("en", "GB");
    texts->add<core::CoreLocalizations>(core::lookupCoreLocalizations(locale));
    texts->add<DocumentManagerLocalizations>(lookupDocumentManagerLocalizations(locale));
    auto bloc = std::make_shared<DocumentSetupBloc>(service, locale, nullptr);
    DocumentHomeHooks hooks;
    hooks.chooseFormColumns = [this](Gtk::Widget&, DMDataSource source) {
      chosenFrom.push_back(source.name);
      return Future<std::optional<FormColumnChoice>>::value(choice);
    };
    hooks.places = [this] {
      return std::vector<InstantiationPlace>{place("dossier-divider", true, true), place("calendar-system_calendar", false, false)};
    };
    hooks.openEditor = [this](std::string route, Tsid id) {
      opened.push_back(route + " " + id.toDecimal());
      if (!holdEditors) return Future<bool>::value(false);
      editors.emplace_back();
      return editors.back().future();
    };
    if (withDataSources) {
      std::weak_ptr<DocumentSetupBloc> weak = bloc;
      hooks.dataSourceList = [weak](Gtk::Widget&, OrderedMap<DMDataSource>, DocumentType) -> Gtk::Widget* {
        DocumentInfoDataSourcesInputs inputs;
        inputs.bloc = weak.lock();
        return Gtk::make_managed<DocumentInfoDataSources>(std::move(inputs));
      };
    }
    usedTexts = texts;
    usedHooks = hooks;
    view = Gtk::make_managed<DocManagerView>(bloc, texts, hooks);
    host.add(*view);
    window.show_all();
    hut::activate(window);
    EXPECT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().kind != DocumentSetupStateKind::initial; }));
    hut::iterateFrames(window, 3);
    return *view;
  }
  std::vector<std::string> rowNames() {
    std::vector<std::string> out;
    for (auto* row : view->list()->get_children()) {
      // A template's row paints its texts; the copy's progress row shows labels.
      std::vector<std::string> labels;
      if (auto* painted = dynamic_cast<TemplateListRow*>(row)) {
        for (const auto& cell : painted->paintedCells()) labels.push_back(cell.text);
      } else {
        labels = hut::labelsUnder(*row);
      }
      std::string text;
      for (const auto& l : labels)
        if (!l.empty() && static_cast<unsigned char>(l[0]) < 0x80) {
          text += (text.empty() ? "" : "|") + l;
        }
      out.push_back(text);
    }
    return out;
  }
  Gtk::Widget& row(std::int64_t id) {
    auto* r = findNamed(*view, "dm_template_row:" + std::to_string(id));
    EXPECT_TRUE(r) << "no row " << id;
    return *r;
  }
  // The names of the entries of a row's menu, once it is open.
  std::vector<std::string> menuOf(std::int64_t id) {
    auto* painted = dynamic_cast<TemplateListRow*>(&row(id));
    EXPECT_TRUE(painted);
    if (!painted) return {};
    const auto button = painted->menuArea();
    hut::click(*painted, button.get_x() + button.get_width() / 2.0, button.get_y() + button.get_height() / 2.0);
    EXPECT_TRUE(hut::iterateUntil([&] { return view->menu() && view->menu()->get_mapped(); }));
    hut::iterateFrames(*view->menu(), 2);
    std::vector<std::string> out;
    for (const char* key : {"dm_template_menu_duplicate", "dm_template_menu_delete"}) {
      auto* entry = findNamed(*view->menu(), key);
      if (entry && entry->get_visible()) out.push_back(key);
    }
    return out;
  }
  void closeMenu() {
    if (view->menu()) view->menu()->popdown();
    hut::iterateUntil([&] { return !view->menu(); });
  }

  platform::async::Loop loop;
  std::shared_ptr<MemorySetupService> service = std::make_shared<MemorySetupService>();
  Gtk::Window window;
  // Notices stay until the test moves this clock on.
  std::shared_ptr<platform::ui::FakeFrameClock> noticeClock = std::make_shared<platform::ui::FakeFrameClock>();
  platform::ui::OverlayHost host{noticeClock};
  bool withDataSources = false;
  std::shared_ptr<core::LoadedLocalizations> usedTexts;
  DocumentHomeHooks usedHooks;
  DocManagerView* view = nullptr;
  std::vector<std::string> opened, asked, removed, chosenFrom;
  // The window's saved pending choice of each place, and the places whose choice was forgotten.
  std::map<std::string, bool> pendingChoices;
  std::vector<std::string> cleared;
  std::optional<FormColumnChoice> choice;
  // Editors opened while held close when the test completes them, with whether they changed the template.
  bool holdEditors = false;
  std::vector<platform::async::Completer<bool>> editors;
};

TEST_F(DocumentHomeView, TemplatesAreListedOldestFirstAndTheirMenusFollowKindAndRights) {
  open();
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Squad sheet", "Plan", "Match report"}));
  // What a screen reader (and the probe) reads for each row: the template's name, asked for only now.
  std::vector<std::string> spoken;
  for (auto* row : view->list()->get_children()) {
    const char* name = atk_object_get_name(gtk_widget_get_accessible(row->gobj()));
    spoken.push_back(name ? name : "");
  }
  EXPECT_EQ(spoken, (std::vector<std::string>{"Squad sheet", "Plan", "Match report"}));
  EXPECT_TRUE(hut::showsText(*view, "Templates"));
  EXPECT_TRUE(hut::showsText(*view, "Document template"));
  EXPECT_TRUE(hut::showsText(*view, "Create a template or select an existing one"));
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-home.png"));

  struct Case {
    std::int64_t id;
    std::vector<std::string> entries;
  };
  const std::vector<Case> cases{
      {11, {"dm_template_menu_duplicate", "dm_template_menu_delete"}},  // free, editable
      {12, {"dm_template_menu_delete"}},                                // a form is not duplicated
      {13, {"dm_template_menu_duplicate"}},                             // free, view only: no delete
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(menuOf(c.id), c.entries);
    if (c.id == 11) {
      ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-home-menu.png"));
      // A document module's menu: the document menus' fill, 16 above and below its entries, none at the sides.
      core::testing::expectMenuStyle(*view->menu(), *findNamed(*view->menu(), "dm_template_menu_duplicate"),
                                     core::documentMenuStyle(core::ThemeContext()), "dm-template-row");
    }
    closeMenu();
  }
}

// A list longer than the window: the rows in view come first, the rest once the list is drawn. Whatever the moment
// the list is built again (a template deleted, a copy started), it ends with every template once, oldest first, the
// chosen one selected and a copy's progress row last.
TEST_F(DocumentHomeView, ALongListEndsWithEveryTemplateOnceInOrderWithTheChosenOneSelected) {
  constexpr int kMore = 80;
  std::vector<std::string> expected;
  for (int i = 0; i < kMore; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Template %03d", i);
    service->stored[Tsid(100 + i)] = homeFree(100 + i, name, 300 - i);
    service->editable.insert(Tsid(100 + i));
    expected.push_back(name);
  }
  expected.insert(expected.end(), {"Squad sheet", "Plan", "Match report"});
  service->holdClones = true;
  open();
  ASSERT_TRUE(hut::iterateUntil([&] { return rowNames().size() == expected.size(); }));
  EXPECT_EQ(rowNames(), expected);
  auto* viewport = view->list()->get_parent();
  EXPECT_GE(view->list()->get_allocated_height(), viewport->get_allocated_height());

  // A template far down the list is chosen, then the list is built again: its row is the selected one.
  const std::int64_t chosen = 100 + kMore - 5;
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> rows;
  };
  std::vector<std::string> withoutSecond = expected;
  withoutSecond.erase(withoutSecond.begin() + 1);
  std::vector<std::string> copying = expected;
  copying.push_back("Duplicating \"Template 000\"...|Please wait...");
  const std::vector<Case> cases{
      {"a copy started", [&] { view->bloc()->add<CloneDocument>(Tsid(100)); }, copying},
      {"a template deleted", [&] { view->bloc()->add<DeleteDocument>(Tsid(101)); }, withoutSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* chosenRow = dynamic_cast<Gtk::ListBoxRow*>(&row(chosen));
    ASSERT_TRUE(chosenRow);
    chosenRow->activate();
    ASSERT_TRUE(hut::iterateUntil([&] {
      return view->bloc()->state().isEdition() && view->bloc()->state().model.selectedDocumentId == Tsid(chosen);
    }));
    c.act();
    ASSERT_TRUE(hut::iterateUntil([&] { return rowNames() == c.rows; })) << ::testing::PrintToString(rowNames());
    hut::iterateFrames(window, 3);
    EXPECT_EQ(rowNames(), c.rows);
    const auto shownId = view->bloc()->state().model.selectedDocumentId;
    auto* selected = view->list()->get_selected_row();
    EXPECT_EQ(selected ? probedName(*selected) : std::string(),
              shownId ? "dm_template_row:" + shownId->toDecimal() : std::string());
    if (std::string(c.what) == "a copy started") {
      EXPECT_EQ(shownId, Tsid(chosen));
      service->heldClone->complete(service->pendingCopy);
      ASSERT_TRUE(hut::iterateUntil([&] { return !view->bloc()->state().model.documentBeingDuplicatedId; }));
      service->stored.erase(service->pendingCopy);
      view->bloc()->add<DocumentSetupInitialize>();
      ASSERT_TRUE(hut::iterateUntil([&] { return rowNames() == expected; }));
    }
  }
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78p-home-long.png"));
}

TEST_F(DocumentHomeView, AClickOpensATemplateAndDeleteAsksFirstThenRemovesIt) {
  open();
  hut::click(row(11));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  hut::iterateFrames(window, 3);
  auto* screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->creationMode());
  EXPECT_TRUE(hut::showsText(*screen, "Plan"));
  EXPECT_TRUE(hut::showsText(*screen, "Open"));
  // "Open" is the theme's filled button, not a text button.
  EXPECT_TRUE(filledInPrimary(*screen->openButton()));
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-home-open.png"));
  hut::click(*screen->openButton());
  EXPECT_EQ(opened, std::vector<std::string>{"document_manager-format 11"});

  // With the list focused: Escape keeps it; Delete and the confirmation remove it.
  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_Delete);
  ASSERT_TRUE(hut::iterateUntil([] { return shownDialog() != nullptr; }));
  EXPECT_TRUE(hut::showsText(*shownDialog(), "Are you sure you want to delete the template \"Plan\"?"));
  ASSERT_TRUE(hut::snapshot(*shownDialog(), "/tmp/h78c-home-delete.png"));
  hut::pressKey(*shownDialog(), GDK_KEY_Escape);
  ASSERT_TRUE(hut::iterateUntil([] { return shownDialog() == nullptr; }));
  hut::iterateFrames(window, 2);
  EXPECT_TRUE(service->stored.contains(Tsid(11)));

  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_Delete);
  ASSERT_TRUE(hut::iterateUntil([] { return shownDialog() != nullptr; }));
  auto* confirm = findNamed<Gtk::Button>(*shownDialog(), "dm_template_delete_confirm");
  ASSERT_TRUE(confirm);
  hut::click(*confirm);
  ASSERT_TRUE(hut::iterateUntil([&] { return !service->stored.contains(Tsid(11)) && rowNames().size() == 2; }));
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Squad sheet", "Match report"}));
  EXPECT_TRUE(hut::showsText(*view, "Create a template or select an existing one"));
}

// An editor closed with a change has the open template read again, so its setup shows what the editor stored; one
// closed without a change leaves the setup as it was.
TEST_F(DocumentHomeView, AnEditorClosedWithAChangeHasTheTemplateReadAgain) {
  holdEditors = true;
  open();
  hut::click(row(11));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  struct Case {
    const char* what;
    std::string storedName;
    bool changed;
    std::string shown;
  };
  const std::vector<Case> cases{{"closed without a change", "Plan for Sunday", false, "Plan"},
                                {"closed with a change", "Plan for Monday", true, "Plan for Monday"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
    ASSERT_TRUE(screen);
    hut::click(*screen->openButton());
    ASSERT_EQ(editors.size(), opened.size());
    // What the editor wrote while it was open.
    service->stored[Tsid(11)] = std::get<FreeDocument>(service->stored.at(Tsid(11))).updateName(c.storedName);
    editors.back().complete(c.changed);
    hut::iterateFrames(window, 3);
    EXPECT_TRUE(hut::iterateUntil([&] {
      const auto current = view->bloc()->state().model.currentDocument();
      return current && current->name == std::optional<std::string>(c.shown);
    }));
    hut::iterateUntil([] { return false; }, 100);
    const auto current = view->bloc()->state().model.currentDocument();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name, std::optional<std::string>(c.shown));
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"document_manager-format 11", "document_manager-format 11"}));
}

TEST_F(DocumentHomeView, TheChosenRowIsFilledInTheSecondaryContainerColourAndEveryRowEndsInARule) {
  open();
  hut::click(row(11));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  hut::iterateFrames(window, 3);
  const auto& colours = core::mainTheme().colorScheme;
  const auto rgb = [](core::Color c) {
    return (static_cast<std::uint32_t>(c.red()) << 16) | (static_cast<std::uint32_t>(c.green()) << 8) | c.blue();
  };
  const std::string shot = "/tmp/h79a-shots/home_rows.png";
  ASSERT_TRUE(hut::snapshot(window, shot));
  hut::PngPixels pixels(shot);
  ASSERT_TRUE(pixels.ok());
  struct Case {
    std::int64_t id;
    bool chosen;
  };
  for (const auto& c : std::vector<Case>{{11, true}, {12, false}, {13, false}}) {
    auto& r = row(c.id);
    int x = 0, y = 0;
    ASSERT_TRUE(r.translate_coordinates(window, 0, 0, x, y));
    const int w = r.get_allocated_width(), h = r.get_allocated_height();
    EXPECT_GE(h, 56) << c.id;
    // Beside the short name, before the menu button: the row's own fill.
    const std::uint32_t fill = pixels.at(x + w / 2, y + h / 3);
    if (c.chosen) EXPECT_EQ(fill, rgb(colours.secondaryContainer)) << c.id;
    else EXPECT_NE(fill, rgb(colours.secondaryContainer)) << c.id;
    auto* painted = dynamic_cast<TemplateListRow*>(&r);
    ASSERT_TRUE(painted) << c.id;
    const auto rule = painted->ruleArea();
    ASSERT_GT(rule.get_width(), 0) << c.id;
    const int ry = y + rule.get_y();
    EXPECT_GE(ry, y + h - 4) << "the rule closes the row";
    EXPECT_EQ(pixels.at(x + rule.get_x() + rule.get_width() / 2, ry), rgb(colours.outlineVariant)) << c.id;
    // The name in the theme's medium body style.
    const auto& body = core::mainTheme().textTheme.bodyMedium;
    EXPECT_EQ(painted->titleFont().get_family(), body.fontFamily);
    EXPECT_EQ(painted->titleFont().get_size(), static_cast<int>(body.fontSize * PANGO_SCALE));
    EXPECT_EQ(static_cast<int>(painted->titleFont().get_weight()), body.fontWeight);
    EXPECT_GE(hut::contrastRatio(rgb(colours.onSurface), fill), 4.5) << c.id;
  }
}

TEST_F(DocumentHomeView, ControlNStartsACreationWithoutTheListAndADuplicateShowsItsProgressRow) {
  open();
  // Delete with nothing selected does nothing.
  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_Delete);
  hut::iterateFrames(window, 3);
  EXPECT_EQ(shownDialog(), nullptr);

  service->holdClones = true;
  menuOf(11);
  hut::click(*findNamed<Gtk::Button>(*view->menu(), "dm_template_menu_duplicate"));
  ASSERT_TRUE(hut::iterateUntil([&] { return rowNames().size() == 4; }));
  EXPECT_EQ(rowNames().back(), "Duplicating \"Plan\"...|Please wait...");
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-home-duplicating.png"));
  service->heldClone->complete(service->pendingCopy);
  ASSERT_TRUE(hut::iterateUntil([&] { return !view->bloc()->state().model.documentBeingDuplicatedId; }));
  hut::iterateFrames(window, 3);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Squad sheet", "Plan", "Match report", "Plan (Copy)"}));

  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isCreation(); }));
  hut::iterateFrames(window, 3);
  EXPECT_EQ(view->list()->get_mapped(), false);
  auto* screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
  ASSERT_TRUE(screen);
  // The side panel collapses with its list: the setup screen takes the page's whole width.
  EXPECT_FALSE(view->page()->sidePanel().get_mapped());
  EXPECT_EQ(view->page()->mainArea().get_allocated_width(), view->page()->get_allocated_width());
  EXPECT_TRUE(screen->creationMode());
  EXPECT_TRUE(hut::showsText(*screen, "Create template"));
  // The new draft gets a free A4 page and its number, so it can be created as it is.
  EXPECT_TRUE(hut::iterateUntil([&] { return screen->createButton()->get_sensitive(); }));
  EXPECT_TRUE(filledInPrimary(*screen->createButton()));
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-home-creating.png"));

  // Escape, from the name field too, asks as Cancel does; answering no keeps the creation.
  ASSERT_TRUE(screen->baseInfo() && screen->baseInfo()->nameEntry());
  screen->baseInfo()->nameEntry()->grab_focus();
  hut::pressKey(window, GDK_KEY_Escape);
  ASSERT_TRUE(hut::iterateUntil([] { return shownDialog() != nullptr; })) << "Escape did not ask to cancel";
  hut::click(*findNamed<Gtk::Button>(*shownDialog(), "dm_template_cancel_creation_cancel"));
  ASSERT_TRUE(hut::iterateUntil([] { return shownDialog() == nullptr; }));
  hut::iterateFrames(window, 3);
  EXPECT_TRUE(view->bloc()->state().isCreation());
  // Cancelling asks first, then the list is back.
  hut::click(*screen->cancelButton());
  ASSERT_TRUE(hut::iterateUntil([] { return shownDialog() != nullptr; }));
  hut::click(*findNamed<Gtk::Button>(*shownDialog(), "dm_template_cancel_creation_confirm"));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().kind == DocumentSetupStateKind::noDocumentSelected; }));
  hut::iterateFrames(window, 3);
  EXPECT_TRUE(view->list()->get_mapped());
  EXPECT_TRUE(view->page()->sidePanel().get_mapped());
  EXPECT_TRUE(view->page()->createButton()->get_mapped());
}

TEST_F(DocumentHomeView, ATemplateIsCreatedByKeysWithItsNameAndSizeCheckedAndItsEditorOpened) {
  open();
  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isCreation(); }));
  auto* screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
  ASSERT_TRUE(screen && screen->baseInfo());
  auto* form = screen->baseInfo();
  // The defaults reach the container after the first frame: a free A4 page that can be created.
  ASSERT_TRUE(hut::iterateUntil([&] { return screen->createButton()->get_sensitive(); }));
  EXPECT_EQ(view->bloc()->state().model.documentBeingCreated->format, persistence::FormatType::a4);
  EXPECT_FALSE(form->widthEntry()->get_sensitive());

  // A name of two characters: the message, and "Create" off; a pasted line break is dropped.
  auto* name = form->nameEntry();
  name->grab_focus();
  name->set_text("");
  hut::sendKey(window, GDK_KEY_a, GdkModifierType(0), true);
  hut::sendKey(window, GDK_KEY_a, GdkModifierType(0), false);
  hut::pressKey(window, GDK_KEY_b);
  ASSERT_TRUE(hut::iterateUntil([&] { return !form->nameError().empty(); }));
  EXPECT_EQ(form->nameError(), "Minimum 3 characters");
  ASSERT_TRUE(hut::iterateUntil([&] { return !screen->createButton()->get_sensitive(); }));
  hut::iterateFrames(window, 3);
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-setup-short-name.png"));
  int at = name->get_position();
  name->insert_text("cd\nPlan", 7, at);
  ASSERT_TRUE(hut::iterateUntil([&] { return screen->createButton()->get_sensitive(); }));
  EXPECT_EQ(name->get_text(), "abcdPlan");
  EXPECT_EQ(view->bloc()->state().model.documentBeingCreated->name, "abcdPlan");

  // A custom size: editable, and out of bounds until a size within them is typed.
  auto& formatCombo = dynamic_cast<TemplateDropdownMenu<persistence::FormatType>*>(
                          findNamed(*form, "dm_template_format"))->combo();
  formatCombo.set_active(formatCombo.get_model()->children().size() - 1);
  ASSERT_TRUE(hut::iterateUntil([&] { return form->widthEntry() && form->widthEntry()->get_sensitive(); }));
  EXPECT_EQ(form->widthError(), "50 - 500");
  EXPECT_FALSE(screen->createButton()->get_sensitive());
  form->widthEntry()->set_text("40");
  form->heightEntry()->set_text("120");
  hut::iterateFrames(window, 2);
  EXPECT_EQ(form->widthError(), "50 - 500");
  EXPECT_EQ(form->heightError(), "");
  EXPECT_FALSE(screen->createButton()->get_sensitive());
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-setup-custom.png"));
  form->widthEntry()->set_text("140");
  ASSERT_TRUE(hut::iterateUntil([&] { return screen->createButton()->get_sensitive(); }));

  hut::click(*screen->createButton());
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  hut::iterateFrames(window, 3);
  const Tsid id = *view->bloc()->state().model.selectedDocumentId;
  const auto& made = std::get<FreeDocument>(service->stored.at(id));
  EXPECT_EQ(made.name, "abcdPlan");
  EXPECT_EQ(made.width, 140);
  EXPECT_EQ(made.height, 120);
  EXPECT_EQ(opened, std::vector<std::string>{"document_manager-format " + id.toDecimal()});
  EXPECT_TRUE(hut::showsText(*view, "abcdPlan"));
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-setup-created.png"));
}

std::string shownNotice(platform::ui::OverlayHost& host);

TEST_F(DocumentHomeView, AStoredTemplateIsRenamedWhenTheNameFieldIsLeftButNotWithAShortName) {
  open();
  hut::click(row(11));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  hut::iterateFrames(window, 2);
  auto* screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
  ASSERT_TRUE(screen && screen->baseInfo());
  EXPECT_TRUE(screen->baseInfo()->editMode());
  EXPECT_FALSE(findNamed(*screen, "dm_template_format"));
  auto* header = findNamed<Gtk::Label>(*screen, "dm_template_name");
  ASSERT_TRUE(header);
  struct Case {
    const char* typed;
    bool stored;
  };
  // A refused name is said so, and the field, the list and the header keep the name stored.
  std::string stored = "Plan";
  for (const auto& c : {Case{"Pl", false}, Case{"", false}, Case{"Plan B", true}}) {
    SCOPED_TRACE(c.typed);
    auto* name = screen->baseInfo()->nameEntry();
    name->grab_focus();
    name->set_text(c.typed);
    // The list follows what is typed.
    ASSERT_TRUE(hut::iterateUntil([&] { return rowNames()[1] == c.typed; }));
    view->list()->grab_focus();
    hut::iterateFrames(window, 3);
    EXPECT_EQ(!service->renamed.empty() && service->renamed.back() == c.typed, c.stored);
    if (c.stored) stored = c.typed;
    EXPECT_EQ(*fieldsOf(service->stored.at(Tsid(11))).name, stored);
    ASSERT_TRUE(hut::iterateUntil([&] { return rowNames()[1] == stored; })) << "the list kept " << rowNames()[1];
    EXPECT_EQ(name->get_text(), stored);
    EXPECT_EQ(header->get_text(), stored) << "the header does not follow the stored name";
    if (!c.stored) {
      EXPECT_TRUE(hut::iterateUntil([&] { return shownNotice(host).find("Minimum 3 characters") != std::string::npos; }))
          << "a refused name is not said so: " << shownNotice(host);
      if (std::string(c.typed).empty()) {
        ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-home-empty-name-refused.png"));
      }
    }
  }
}

TEST_F(DocumentHomeView, InstantiationPlacesShowTheirChoosersAndUntickingRemovesTheTemplateFromAPlace) {
  open();
  // A stored template: each place is asked, and the one that already has it shows its chooser, storing at once.
  hut::click(row(11));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  hut::iterateFrames(window, 3);
  const std::string coordinate = std::to_string(11 + 50000);
  EXPECT_EQ(asked, (std::vector<std::string>{coordinate + " instantiate", coordinate + " instantiate"}));
  auto* dossierChooser = findNamed<Gtk::Label>(*view, "chooser:dossier-divider");
  ASSERT_TRUE(dossierChooser);
  EXPECT_EQ(dossierChooser->get_text(), "dossier-divider stored " + coordinate + " instantiate");
  EXPECT_FALSE(findNamed(*view, "chooser:calendar-system_calendar"));
  EXPECT_TRUE(findNamed(*view, "instantion_location_collapsed:location-calendar-system_calendar"));
  EXPECT_TRUE(hut::showsText(*view, "Instantiation location"));
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-setup-places.png"));

  auto* tick = findNamed<Gtk::CheckButton>(*view, "instantion_location_tick:location-dossier-divider");
  ASSERT_TRUE(tick);
  hut::click(*tick);
  ASSERT_TRUE(hut::iterateUntil([&] { return !tick->get_active(); }));
  EXPECT_EQ(removed, std::vector<std::string>{"dossier-divider " + coordinate + " instantiate"});
  EXPECT_FALSE(findNamed(*view, "chooser:dossier-divider"));
  hut::click(*tick);
  ASSERT_TRUE(hut::iterateUntil([&] { return findNamed(*view, "chooser:dossier-divider") != nullptr; }));

  // A new creation starts fresh: a choice left saved by an earlier one is forgotten, no place is ticked.
  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isCreation(); }));
  hut::iterateFrames(window, 3);
  EXPECT_EQ(cleared, std::vector<std::string>{"dossier-divider"});
  EXPECT_TRUE(findNamed(*view, "instantion_location:location-dossier-divider:creation-mode"));
  EXPECT_FALSE(findNamed(*view, "chooser:dossier-divider"));
  EXPECT_FALSE(findNamed(*view, "chooser:calendar-system_calendar"));

  // Ticked while creating, the chooser keeps its choice pending; the screen built again within the same creation
  // (a data source added) starts ticked from the saved choice.
  auto* creatingTick = findNamed<Gtk::CheckButton>(*view, "instantion_location_tick:location-dossier-divider");
  ASSERT_TRUE(creatingTick);
  hut::click(*creatingTick);
  auto* pending = findNamed<Gtk::Label>(*view, "chooser:dossier-divider");
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->get_text(), "dossier-divider pending");
  pendingChoices["dossier-divider"] = true;  // as the chooser saves its choice
  DMDataSource squad;
  squad.id = Tsid(3001);
  squad.name = "Squad";
  squad.sourceName = "dynamicTablesDataSource";
  squad.mainTable = Tsid(7);
  squad.tables = {Tsid(7)};
  squad.numberOfTables = 1;
  const int builds = view->mainAreaBuilds();
  view->bloc()->add<UpdateDocumentBeingCreated>(
      view->bloc()->state().model.documentBeingCreated->addOrUpdateDMDataSource(squad));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->mainAreaBuilds() == builds + 1; }));
  hut::iterateFrames(window, 3);
  ASSERT_TRUE(findNamed(*view, "chooser:dossier-divider"));
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-setup-places-creating.png"));

  // Unticked, its choice goes too: the next build of the screen shows it unticked.
  creatingTick = findNamed<Gtk::CheckButton>(*view, "instantion_location_tick:location-dossier-divider");
  ASSERT_TRUE(creatingTick);
  hut::click(*creatingTick);
  EXPECT_FALSE(pendingChoices["dossier-divider"]);
  EXPECT_EQ(cleared, (std::vector<std::string>{"dossier-divider", "dossier-divider"}));
}

TEST_F(DocumentHomeView, AFormIsCreatedOnlyWithFieldsChosenForItsOneDataSource) {
  open();
  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isCreation(); }));
  auto* screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
  ASSERT_TRUE(screen);
  ASSERT_TRUE(hut::iterateUntil([&] { return screen->createButton()->get_sensitive(); }));
  auto sheet = *view->bloc()->state().model.documentBeingCreated;
  sheet = sheet.updateFormatAndDimensions(persistence::FormatType::ipad11, core::Wrapped<std::int64_t>(2388),
                                          core::Wrapped<std::int64_t>(1688),
                                          core::Wrapped<persistence::Units>(persistence::Units::px));
  sheet.type = DocumentType::form;
  view->bloc()->add<UpdateDocumentBeingCreated>(sheet);
  // A form without its data source cannot be created.
  ASSERT_TRUE(hut::iterateUntil([&] { return !screen->createButton()->get_sensitive(); }));
  DMDataSource squad;
  squad.id = Tsid(3001);
  squad.name = "Squad";
  squad.sourceName = "dynamicTablesDataSource";
  squad.mainTable = Tsid(7);
  squad.tables = {Tsid(7)};
  squad.numberOfTables = 1;
  sheet = view->bloc()->state().model.documentBeingCreated->addOrUpdateDMDataSource(squad);
  const int builds = view->mainAreaBuilds();
  view->bloc()->add<UpdateDocumentBeingCreated>(sheet);
  // A new data source builds the main area again.
  ASSERT_TRUE(hut::iterateUntil([&] { return view->mainAreaBuilds() == builds + 1; }));
  screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
  ASSERT_TRUE(screen);
  ASSERT_TRUE(hut::iterateUntil([&] { return screen->createButton()->get_sensitive(); }));

  // The dialog closed without a choice creates nothing.
  hut::click(*screen->createButton());
  hut::iterateFrames(window, 3);
  EXPECT_EQ(chosenFrom, std::vector<std::string>{"Squad"});
  EXPECT_TRUE(view->bloc()->state().isCreation());
  EXPECT_EQ(service->stored.size(), 3u);

  persistence::data_sources::DataSourceTablePtr table =
      std::make_shared<persistence::data_sources::PlainDataSourceTable>(Tsid(7), "Players", std::vector<persistence::data_sources::DataSourceColumnPtr>{});
  choice = FormColumnChoice{{{table, {}}}, {}};
  hut::click(*screen->createButton());
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  EXPECT_EQ(service->stored.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<FormDocument>(service->stored.at(*view->bloc()->state().model.selectedDocumentId)));
  // A form's editor is not opened by the creation.
  EXPECT_TRUE(opened.empty());
}

// The notice on screen, empty when none shows.
std::string shownNotice(platform::ui::OverlayHost& host) {
  auto* bar = host.currentSnackBar();
  if (!bar) return {};
  std::string text;
  for (const auto& l : hut::labelsUnder(*bar)) text += l;
  return text;
}

TEST_F(DocumentHomeView, ACopysSuccessNoticeLeavesWithTheCopyButNotWithAnotherTemplate) {
  open();
  menuOf(11);
  hut::click(*findNamed<Gtk::Button>(*view->menu(), "dm_template_menu_duplicate"));
  ASSERT_TRUE(hut::iterateUntil([&] { return rowNames().size() == 4 && !view->bloc()->state().model.documentBeingDuplicatedId; }));
  hut::iterateFrames(window, 2);
  const std::string told = "Plan was successfully duplicated as \"Plan (Copy)\".";
  EXPECT_NE(shownNotice(host).find(told), std::string::npos) << shownNotice(host);
  Tsid copy;
  for (const auto& [id, d] : service->stored)
    if (fieldsOf(d).name == "Plan (Copy)") copy = id;
  ASSERT_TRUE(service->stored.contains(copy));
  // The copy's setup is the copy's own: its places are asked for the copy and shown.
  const std::string copyCoordinate = std::to_string(copy.toLong() + 50000);
  ASSERT_TRUE(hut::iterateUntil([&] {
    return std::count(asked.begin(), asked.end(), copyCoordinate + " instantiate") == 2;
  })) << "the copy's places were not asked";
  EXPECT_TRUE(hut::showsText(*view, "Instantiation location"));
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78-home-copy-setup.png"));
  service->editable.insert(copy);

  struct Case {
    std::int64_t id;
    bool noticeStays;
  };
  // Another template deleted keeps the notice; the copy takes it along.
  for (const Case& c : {Case{12, true}, Case{copy.toLong(), false}}) {
    SCOPED_TRACE(c.id);
    menuOf(c.id);
    hut::click(*findNamed<Gtk::Button>(*view->menu(), "dm_template_menu_delete"));
    ASSERT_TRUE(hut::iterateUntil([] { return shownDialog() != nullptr; }));
    hut::click(*findNamed<Gtk::Button>(*shownDialog(), "dm_template_delete_confirm"));
    ASSERT_TRUE(hut::iterateUntil([&] { return !service->stored.contains(Tsid(c.id)) && !findNamed(*view, "dm_template_row:" + std::to_string(c.id)); }));
    hut::iterateFrames(window, 3);
    EXPECT_EQ(shownNotice(host).find(told) != std::string::npos, c.noticeStays) << shownNotice(host);
  }
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78-home-copy-deleted.png"));
}

// Side by side the information scrolls by itself and its empty list fills what the block leaves; stacked, the whole
// body scrolls and the list keeps its least height. A creation stays side by side however narrow. The home keeps
// its main area at 700 or more, so the narrow screens stand in a window of their own.
TEST_F(DocumentHomeView, TheInformationScrollsBesideThePlacesAndTheWholeBodyScrollsOnceStacked) {
  withDataSources = true;
  window.set_default_size(1700, 820);
  open();
  hut::click(row(11));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));

  struct Case {
    const char* what;
    int width;  // of a window of its own; 0: the home's screen
    bool create;
    bool stacked;
    bool places = true;
  };
  const std::vector<Case> cases{
      {"a stored template in a wide home", 0, false, false},
      {"a stored template 650 wide", 650, false, true},
      {"a stored template 900 wide", 900, false, false},
      // What the default window leaves beside the rail and the list.
      {"a stored template 700 wide", 700, false, false},
      {"a stored template without places", 900, false, false, false},
      {"a creation 650 wide", 650, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.create && !view->bloc()->state().isCreation()) {
      view->list()->grab_focus();
      hut::pressKey(window, GDK_KEY_n, GDK_CONTROL_MASK);
      ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isCreation(); }));
    }
    Gtk::Window own;
    DocumentSetupScreen* screen = nullptr;
    if (c.width) {
      const auto current = view->bloc()->state().model.currentDocument();
      ASSERT_TRUE(current);
      auto hooks = usedHooks;
      if (!c.places) hooks.places = {};
      screen = Gtk::make_managed<DocumentSetupScreen>(view->bloc(), usedTexts, hooks, c.create,
                                                      current->name.value_or(""), current->dmDataSources);
      own.set_default_size(c.width, 820);
      own.add(*screen);
      own.show_all();
    }
    Gtk::Window& shown = c.width ? own : window;
    ASSERT_TRUE(hut::iterateUntil([&] {
      if (!c.width) screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
      return screen && screen->creationMode() == c.create && screen->stacked() == c.stacked;
    }));
    hut::iterateFrames(shown, 4);
    EXPECT_EQ(screen->stacked(), c.stacked);
    auto* list = findNamed<DocumentInfoDataSources>(*screen, "dm_datasource_section");
    ASSERT_TRUE(list);
    auto& information = screen->informationScroller();
    auto& places = screen->instantiationBlock();
    Gtk::PolicyType h, informationScrolls, bodyScrolls;
    information.get_policy(h, informationScrolls);
    screen->bodyScroller().get_policy(h, bodyScrolls);
    EXPECT_EQ(informationScrolls, c.stacked ? Gtk::POLICY_NEVER : Gtk::POLICY_AUTOMATIC);
    EXPECT_EQ(bodyScrolls, c.stacked ? Gtk::POLICY_AUTOMATIC : Gtk::POLICY_NEVER);
    int px = 0, py = 0;
    ASSERT_TRUE(places.translate_coordinates(information, 0, 0, px, py));
    if (!c.places) {
      // Nothing to instantiate into: the information takes the whole body.
      EXPECT_EQ(information.get_allocated_width(), screen->bodyScroller().get_allocated_width() - 48);
      EXPECT_EQ(*list->minHeight(), information.get_allocated_height() - 196);
    } else if (c.stacked) {
      EXPECT_GE(py, information.get_allocated_height());
      EXPECT_EQ(px, 0);
      EXPECT_EQ(places.get_allocated_width(), information.get_allocated_width());
      EXPECT_EQ(list->minHeight(), std::nullopt);
    } else {
      EXPECT_GE(px, information.get_allocated_width());
      EXPECT_EQ(py, 0);
      ASSERT_TRUE(list->minHeight().has_value());
      EXPECT_EQ(*list->minHeight(), information.get_allocated_height() - (c.create ? 544 : 196));
      // Five ninths of the body less the gap, where the form does not need more and the places keep their width.
      const int body = screen->bodyScroller().get_allocated_width() - 48 - 24;
      EXPECT_GE(information.get_allocated_width(), std::min(body * 5 / 9, body - places.get_allocated_width()));
      if (!c.create) {
        // A stored template's blocks both stand inside the body: the places are not cut off at its right edge.
        int rx = 0, ry = 0;
        ASSERT_TRUE(places.translate_coordinates(screen->bodyScroller(), 0, 0, rx, ry));
        EXPECT_LE(rx + places.get_allocated_width(), screen->bodyScroller().get_allocated_width() - 24);
      }
      if (!c.width) {
        EXPECT_NEAR(information.get_allocated_width(), body * 5 / 9, 1);
        // The places fill the rest: the two blocks span the body, with no strip left empty at its right.
        int rx = 0, ry = 0;
        ASSERT_TRUE(places.translate_coordinates(screen->bodyScroller(), 0, 0, rx, ry));
        EXPECT_NEAR(rx + places.get_allocated_width(), screen->bodyScroller().get_allocated_width() - 24, 1);
      }
    }
    if (c.width) {
      // Nothing is cut off: the screen keeps to its window, the footer's button inside it, and blocks wider than
      // the screen are reached by scrolling the body sideways.
      EXPECT_LE(screen->get_allocated_width(), c.width);
      if (auto* create = screen->createButton()) {
        int cx = 0, cy = 0;
        ASSERT_TRUE(create->translate_coordinates(*screen, 0, 0, cx, cy));
        EXPECT_LE(cx + create->get_allocated_width(), screen->get_allocated_width());
      }
      const auto sideways = screen->bodyScroller().get_hadjustment();
      int rx = 0, ry = 0;
      ASSERT_TRUE(places.translate_coordinates(screen->bodyScroller(), 0, 0, rx, ry));
      EXPECT_LE(places.get_allocated_width() + rx - screen->bodyScroller().get_allocated_width(),
                sideways->get_upper() - sideways->get_page_size() - sideways->get_value());
      // As wide as a 1280 window leaves the screen beside the rail and the list, or wider: the form's controls
      // take the information block's width, so the two blocks stand whole side by side, nothing to scroll to.
      EXPECT_LE(sideways->get_upper(), sideways->get_page_size()) << "the body scrolls sideways";
      EXPECT_LE(rx + places.get_allocated_width(), screen->bodyScroller().get_allocated_width());
      for (const char* control : {"dm_template_name_field", "dm_template_type", "dm_template_format",
                                  "dm_template_width", "dm_template_height", "dm_template_unit"}) {
        auto* shownControl = findNamed<Gtk::Widget>(information, control);
        if (!c.create && std::string(control) != "dm_template_name_field") {
          EXPECT_EQ(shownControl, nullptr) << control;
          continue;
        }
        ASSERT_NE(shownControl, nullptr) << control;
        int cx = 0, cy = 0;
        ASSERT_TRUE(shownControl->translate_coordinates(information, 0, 0, cx, cy));
        EXPECT_GE(cx, 0) << control;
        EXPECT_LE(cx + shownControl->get_allocated_width(), information.get_allocated_width()) << control;
      }
    }
    ASSERT_TRUE(hut::snapshot(shown, std::string("/tmp/h78-setup-") + std::to_string(c.width) +
                                         (c.create ? "-create" : "") + (c.places ? "" : "-alone") + ".png"));
    own.hide();
  }
}

TEST_F(DocumentHomeView, AWindowUnder1000PixelsShowsTheUnsupportedSizeScreen) {
  window.set_default_size(900, 700);
  open();
  hut::iterateFrames(window, 4);
  EXPECT_FALSE(view->list()->get_mapped());
  EXPECT_FALSE(hut::showsText(*view, "Templates") && view->list()->get_mapped());
  ASSERT_TRUE(hut::snapshot(window, "/tmp/h78c-home-narrow.png"));
  window.resize(1200, 700);
  ASSERT_TRUE(hut::iterateUntil([&] { return view->list()->get_mapped(); }));
}

// A template the user may only view: the Delete key asks no question of a delete that would be refused, says why
// nothing happens, and the template stays.
TEST_F(DocumentHomeView, TheDeleteKeyOnATemplateTheUserMayOnlyViewAsksNothingAndSaysWhy) {
  open();
  hut::click(row(13));
  ASSERT_TRUE(hut::iterateUntil([&] { return view->bloc()->state().isEdition(); }));
  view->list()->grab_focus();
  hut::pressKey(window, GDK_KEY_Delete);
  ASSERT_TRUE(hut::iterateUntil([&] {
    return shownNotice(host).find("You do not have permission to change this template.") != std::string::npos;
  })) << shownNotice(host);
  EXPECT_EQ(shownDialog(), nullptr);
  hut::iterateFrames(window, 3);
  EXPECT_TRUE(service->stored.contains(Tsid(13)));
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Squad sheet", "Plan", "Match report"}));
}

// A template the user may only view keeps its information to read and Open, and offers nothing the container would
// refuse: the name cannot be typed into, no data source can be added, edited or deleted, no place ticked.
TEST_F(DocumentHomeView, ATemplateTheUserMayOnlyViewOffersNoChangeOnItsScreen) {
  withDataSources = true;
  open();
  struct Case {
    int id;
    bool mayChange;
  };
  for (const auto& c : {Case{11, true}, Case{13, false}, Case{11, true}}) {
    SCOPED_TRACE(c.id);
    hut::click(row(c.id));
    DocumentSetupScreen* screen = nullptr;
    ASSERT_TRUE(hut::iterateUntil([&] {
      screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
      return view->bloc()->state().isEdition() && screen && screen->baseInfo() &&
             view->bloc()->state().model.selectedDocumentId == Tsid(c.id);
    }));
    hut::iterateFrames(window, 4);
    ASSERT_TRUE(hut::iterateUntil([&] {
      screen = dynamic_cast<DocumentSetupScreen*>(view->mainContent());
      return screen && screen->mayChange() == c.mayChange;
    }));
    hut::iterateFrames(window, 3);
    EXPECT_EQ(screen->baseInfo()->nameEntry()->is_sensitive(), c.mayChange);
    auto* add = findNamed<Gtk::Button>(*screen, "dm_datasource_add");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->is_visible(), c.mayChange);
    auto* tick = findNamed<Gtk::CheckButton>(*screen, "instantion_location_tick:location-dossier-divider");
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->is_sensitive(), c.mayChange);
    // Reading and opening stay.
    ASSERT_TRUE(screen->openButton());
    EXPECT_TRUE(screen->openButton()->is_sensitive());
    EXPECT_EQ(screen->baseInfo()->nameEntry()->get_text(), c.id == 11 ? "Plan" : "Match report");
    if (!c.mayChange) {
      ASSERT_TRUE(hut::snapshot(window, std::string(VELTRA_SOURCE_DIR) + "/build/test/home-reader-screen.png"));
    }
  }
}

}  // namespace
}  // namespace veltra::document_manager
