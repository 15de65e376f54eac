// The frame's pieces that need no stored document: the header's buttons for each kind of document and place
// (a form template's preview switch, an instance, an embedded document), the view that opens a document from its
// artifact coordinate (what it refuses to embed and when it hides the navigation bar), and the module's route
// table with the coordinate routes' parameters.

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "veltra/core/shared/theme/app_theme.h"
#include "veltra/document_manager/document/document_header.h"
#include "veltra/document_manager/form_document/service/form_service.h"
#include "veltra/document_manager/routes/document_manager_routes.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace fpv = platform::ui::testing;
namespace async = platform::async;

struct DocumentFramePieces : ::testing::Test {
  static void SetUpTestSuite() { fpv::initToolkit(); }
  ~DocumentFramePieces() override {
    async::Loop::Scope scope(loop);
    window.remove();
    held.clear();
    fpv::drain();
    loop.runUntilIdle();
  }
  bool until(fpv::Condition done) { return fpv::iterateWithUntil([this] { return loop.runOnce(); }, done); }
  void settle() {
    fpv::iterateUntilQuiet(loop, 200);
  }
  void place(Gtk::Widget& w) {
    window.remove();
    window.set_default_size(1280, 200);
    window.add(w);
    window.show_all();
    settle();
  }

  async::Loop loop;
  Gtk::Window window;
  std::vector<std::shared_ptr<void>> held;
};

TEST_F(DocumentFramePieces, TheHeaderOffersWhatEachKindOfDocumentAndPlaceAllows) {
  auto forms = FormServiceImp::create({});
  struct Case {
    const char* name;
    OpenDocument document;
    bool embedded;
    std::vector<std::string> shown;  // of preview, share, divider and exit, the visible ones
    bool pressPreview;
    std::vector<std::string> previewing;
  };
  FormDocument formTemplate;
  formTemplate.id = Tsid(7);
  formTemplate.name = "Sheet";
  FormDocument formInstance = formTemplate;
  formInstance.id = Tsid(8);
  formInstance.artifactType = persistence::FormDocumentArtifactType::instance;
  FreeDocument freeTemplate;
  freeTemplate.id = Tsid(9);
  freeTemplate.name = "Plan";
  const std::vector<Case> cases{
      {"a form template", formTemplate, false, {"Preview", "Share", "divider", "Exit"}, true, {"Back"}},
      {"a form instance", formInstance, false, {"Share", "divider", "Exit"}, false, {}},
      {"a free document", freeTemplate, false, {"Share", "divider", "Exit"}, false, {}},
      {"an embedded free document", freeTemplate, true, {"Share"}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    async::Loop::Scope scope(loop);
    DocumentBlocDependencies deps;
    deps.documents = std::make_shared<DocumentService>();
    const OpenDocument document = c.document;
    deps.load = [document](DocumentLoadRequest) { return async::Future<LoadedDocument>::value(LoadedDocument{document, {}}); };
    auto bloc = std::make_shared<DocumentBloc>(idOf(document), typeOf(document), deps);
    bloc->add<DocumentInitialize>();
    DocumentHeaderOptions options;
    options.document = bloc;
    options.forms = forms;
    options.opened = document;
    options.isEmbedded = c.embedded;
    auto header = std::make_shared<DocumentHeader>(std::move(options));
    held.push_back(bloc);
    held.push_back(header);
    place(*header);
    ASSERT_TRUE(until([&] { return bloc->state().document.has_value(); }));
    settle();
    auto visible = [&] {
      std::vector<std::string> out;
      if (header->previewButton().get_visible()) out.push_back(header->previewButton().get_label());
      if (header->shareButton().get_visible()) out.push_back(header->shareButton().get_label());
      if (header->exitButton().get_visible()) {
        if (!c.embedded) out.push_back("divider");
        out.push_back(header->exitButton().get_label());
      }
      return out;
    };
    EXPECT_EQ(visible(), c.shown);
    EXPECT_FALSE(header->shareButton().get_sensitive()) << "share does nothing yet";
    EXPECT_EQ(header->zoom().get_active_text(), "100%");
    EXPECT_FALSE(header->undoButton().get_sensitive() || header->redoButton().get_sensitive());
    if (c.pressPreview) {
      fpv::click(header->previewButton());
      EXPECT_TRUE(until([&] { return visible() == c.previewing; })) << "previewing";
      fpv::click(header->previewButton());
      EXPECT_TRUE(until([&] { return visible() == c.shown; })) << "back";
    }
    window.remove();
  }
}

// Whether the widget, drawn, has pixels of that colour (the cores of its glyphs; their edges blend).
bool drawsColour(Gtk::Widget& widget, core::Color colour, const std::string& name) {
  const std::string path = ::testing::TempDir() + name + ".png";
  if (!fpv::snapshot(widget, path)) return false;
  const auto stats = fpv::imageStats(path);
  fpv::PngPixels pixels(path);
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return false;
    return true;
  };
  for (int y = 0; y < stats.height; ++y)
    for (int x = 0; x < stats.width; ++x)
      if (near(pixels.at(x, y), colour.value & 0xFFFFFF)) return true;
  return false;
}

TEST_F(DocumentFramePieces, TheHeaderDrawsItsIconDateAndPreviewInTheThemesColours) {
  async::Loop::Scope scope(loop);
  const auto& colours = core::mainTheme().colorScheme;
  FormDocument formTemplate;
  formTemplate.id = Tsid(7);
  formTemplate.name = "Sheet";
  formTemplate.creationDate = core::Date(2025, 3, 3).toDateTime() + std::chrono::hours(12);
  DocumentBlocDependencies deps;
  deps.documents = std::make_shared<DocumentService>();
  const OpenDocument document = formTemplate;
  deps.load = [document](DocumentLoadRequest) { return async::Future<LoadedDocument>::value(LoadedDocument{document, {}}); };
  auto bloc = std::make_shared<DocumentBloc>(idOf(document), typeOf(document), deps);
  bloc->add<DocumentInitialize>();
  DocumentHeaderOptions options;
  options.document = bloc;
  options.forms = FormServiceImp::create({});
  options.opened = document;
  auto header = std::make_shared<DocumentHeader>(std::move(options));
  held.push_back(bloc);
  held.push_back(header);
  place(*header);
  ASSERT_TRUE(until([&] { return bloc->state().document.has_value(); }));
  settle();
  ASSERT_TRUE(header->previewButton().get_visible());
  EXPECT_TRUE(drawsColour(header->dateLabel(), colours.secondary, "header_date")) << "the creation line is in the secondary colour";
  EXPECT_TRUE(drawsColour(header->previewButton(), colours.primary, "header_preview")) << "the preview button is in the primary colour";
  // Besides the preview button, only the document icon is drawn in the primary colour.
  header->previewButton().hide();
  settle();
  EXPECT_TRUE(drawsColour(*header, colours.primary, "header_icon")) << "the document icon is in the primary colour";
  window.remove();
}

TEST_F(DocumentFramePieces, TheCoordinateViewOpensInstancesAndRefusesWhatMayNotBeShown) {
  using persistence::ArtifactCoordinateDto;
  struct Case {
    const char* name;
    std::optional<ArtifactCoordinateDto> coordinate;
    bool fails, embedded;
    std::string shown;  // the document view's label, or the error
    int hides;          // navigation-bar hide events
    bool back;          // the error page's bar with its back button
  };
  auto coordinate = [](std::int64_t artifact, std::string module, std::string type) {
    ArtifactCoordinateDto c(Tsid(artifact), std::move(module), std::move(type), "");
    return std::optional<ArtifactCoordinateDto>(c);
  };
  const std::vector<Case> cases{
      {"an embedded free instance", coordinate(31, "document_manager", "free_instance"), false, true, "free 31", 0, false},
      {"an embedded form instance", coordinate(32, "document_manager", "form_instance"), false, true, "form 32", 0, false},
      {"an embedded template", coordinate(33, "document_manager", "free_template"), false, true,
       "The document was not found.", 0, false},
      {"a template on its route", coordinate(34, "document_manager", "form_template"), false, false, "form 34", 1, false},
      {"another module's artifact", coordinate(35, "calendar", "event"), false, false, "The document was not found.", 0,
       true},
      {"no coordinate", std::nullopt, false, false, "The document was not found.", 0, true},
      {"a lookup failing", std::nullopt, true, false, "An error occurred loading the document.", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    async::Loop::Scope scope(loop);
    auto broker = core::makeEventBroker();
    int hides = 0;
    auto sub = broker->subscribe("tests", "bar", core::eventTypes<core::NavBarEvent>(), false).listen([&](core::EventPtr e) {
      auto bar = std::dynamic_pointer_cast<const core::NavBarEvent>(e);
      if (bar && bar->payload == core::NavBarEventType::hide) ++hides;
    });
    GenericDocumentViewDependencies deps;
    deps.coordinateById = [&c](Tsid) -> async::Future<std::optional<ArtifactCoordinateDto>> {
      if (c.fails) return async::Future<std::optional<ArtifactCoordinateDto>>::error(std::make_exception_ptr(std::runtime_error("gone")));
      return async::Future<std::optional<ArtifactCoordinateDto>>::value(c.coordinate);
    };
    std::optional<DocumentOpening> opened;
    deps.documentView = [&](DocumentOpening o) -> Gtk::Widget* {
      opened = o;
      return Gtk::make_managed<Gtk::Label>((o.type == DocumentType::free ? "free " : "form ") + o.documentId.toDecimal());
    };
    deps.broker = [broker] { return broker; };
    int backs = 0;
    deps.back = [&backs] { ++backs; };
    GenericDocumentRequest request;
    request.artifactCoordinateId = Tsid(5);
    request.isEmbedded = c.embedded;
    auto view = std::make_shared<GenericDocumentView>(request, deps);
    held.push_back(view);
    place(*view);
    ASSERT_TRUE(until([&] { return view->loaded(); }));
    settle();
    const std::string shown = view->documentView()
                                  ? std::string(dynamic_cast<Gtk::Label*>(view->documentView())->get_text())
                                  : view->errorText();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(hides, c.hides);
    if (opened) {
      EXPECT_EQ(opened->isEmbedded, c.embedded);
    }
    ASSERT_EQ(view->backButton() != nullptr, c.back);
    if (c.back) {
      EXPECT_TRUE(view->backButton()->get_mapped());
      fpv::click(*view->backButton());
      settle();
      EXPECT_EQ(backs, 1);
    }
    sub.cancel().ignore();
    window.remove();
  }
}

TEST_F(DocumentFramePieces, AnInstantiationNeedsATriggerThatExistsAndIsTheUsersToSee) {
  using persistence::ArtifactCoordinateDto;
  const Tsid templateCoordinate(5), viewable(6), hidden(7), missing(8);
  struct Case {
    const char* name;
    std::optional<Tsid> trigger;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"no trigger", std::nullopt, "free 41"},
      {"a trigger the user may view", viewable, "free 41"},
      {"a trigger the user may not view", hidden, "An error occurred creating the document."},
      {"a trigger that does not exist", missing, "An error occurred creating the document."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    async::Loop::Scope scope(loop);
    GenericDocumentViewDependencies deps;
    deps.coordinateById = [&](Tsid id) -> async::Future<std::optional<ArtifactCoordinateDto>> {
      if (id == templateCoordinate)
        return async::Future<std::optional<ArtifactCoordinateDto>>::value(
            ArtifactCoordinateDto(Tsid(41), "document_manager", "free_template", ""));
      if (id == viewable || id == hidden)
        return async::Future<std::optional<ArtifactCoordinateDto>>::value(ArtifactCoordinateDto(Tsid(90), "calendar", "event", ""));
      return async::Future<std::optional<ArtifactCoordinateDto>>::value(std::nullopt);
    };
    deps.mayViewCoordinate = [&](Tsid id) { return async::Future<bool>::value(id == viewable); };
    std::optional<DocumentOpening> opened;
    deps.documentView = [&](DocumentOpening o) -> Gtk::Widget* {
      opened = o;
      return Gtk::make_managed<Gtk::Label>("free " + o.documentId.toDecimal());
    };
    GenericDocumentRequest request;
    request.artifactCoordinateId = templateCoordinate;
    request.shouldInstantiate = true;
    request.sourceTriggerInstantiationArtifactCoordinateId = c.trigger;
    auto view = std::make_shared<GenericDocumentView>(request, deps);
    held.push_back(view);
    place(*view);
    ASSERT_TRUE(until([&] { return view->loaded(); }));
    const std::string shown = view->documentView()
                                  ? std::string(dynamic_cast<Gtk::Label*>(view->documentView())->get_text())
                                  : view->errorText();
    EXPECT_EQ(shown, c.shown);
    if (opened) {
      EXPECT_TRUE(opened->shouldInstantiate);
      EXPECT_EQ(opened->sourceTriggerInstantiationArtifactCoordinateId, c.trigger);
    }
    window.remove();
  }
}

TEST_F(DocumentFramePieces, TheRouteTableHasTheHomeAndItsChildrenWithTheirParameters) {
  async::Loop::Scope scope(loop);
  std::vector<GenericDocumentRequest> asked;
  DocumentManagerRouteViews views;
  views.home = [] { return Gtk::make_managed<Gtk::Label>("home"); };
  views.documents.documentView = [](Tsid id, DocumentType type) -> Gtk::Widget* {
    return Gtk::make_managed<Gtk::Label>((type == DocumentType::free ? "free " : "form ") + id.toDecimal());
  };
  views.genericDocument = [&](GenericDocumentRequest r) -> Gtk::Widget* {
    asked.push_back(r);
    return Gtk::make_managed<Gtk::Label>("generic");
  };
  DocumentManagerRoutes table([] { return std::shared_ptr<core::EventBroker>(); }, views);
  auto router = platform::router::Router::create(table.routes());
  std::vector<std::string> names;
  for (const auto& child : router->routes().at(0).routes) names.push_back(child.name.value_or(""));
  EXPECT_EQ(router->routes().at(0).name, std::optional<std::string>("document_manager-setup"));
  EXPECT_EQ(names, (std::vector<std::string>{"document_manager-format", "document_manager-form",
                                             "document_manager-form-transient", "document_manager-view-instance",
                                             "document_manager-instantiate-template"}));
  const Tsid coordinate(123456789), trigger(987654321);
  struct Case {
    std::string location;
    std::string page;  // the label shown, "box" for an empty box, "refused" when building fails
  };
  core::MetadataMap extra{{"slot", 3}};
  const std::vector<Case> cases{
      {"/setup", "home"},
      {"/setup/format/123", "free 123"},
      {"/setup/form/123", "form 123"},
      {"/setup/format/12a", "refused"},
      {"/setup/view-instance/" + coordinate.toString(), "generic"},
      {"/setup/instantiate-template/" + coordinate.toString() + "?sourceTriggerInstantiationArtifactCoordinateId=" +
           trigger.toString(),
       "generic"},
      {"/setup/view-instance/" + coordinate.toString().substr(1), "refused"},
      // An instance made without a trigger: the parameter comes empty and means none.
      {"/setup/instantiate-template/" + coordinate.toString() + "?sourceTriggerInstantiationArtifactCoordinateId=",
       "generic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    auto match = router->resolve(c.location, c.location.find("instantiate") != std::string::npos ? std::any(extra) : std::any());
    ASSERT_TRUE(match.matched());
    std::string page;
    try {
      std::unique_ptr<Gtk::Widget> widget(match.buildPage());
      if (auto* label = dynamic_cast<Gtk::Label*>(widget.get())) page = label->get_text();
      else page = "box";
    } catch (const std::exception&) {
      page = "refused";
    }
    EXPECT_EQ(page, c.page);
  }
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_TRUE(asked[2].shouldInstantiate);
  EXPECT_EQ(asked[2].sourceTriggerInstantiationArtifactCoordinateId, std::nullopt);
  EXPECT_EQ(asked[0].artifactCoordinateId, coordinate);
  EXPECT_FALSE(asked[0].shouldInstantiate);
  EXPECT_TRUE(asked[1].shouldInstantiate);
  EXPECT_EQ(asked[1].sourceTriggerInstantiationArtifactCoordinateId, std::optional<Tsid>(trigger));
  ASSERT_TRUE(asked[1].metadata.has_value());
  EXPECT_EQ(asked[1].metadata->at("slot"), 3);

  // The instantiate actions push their metadata as the optional map they were given: the calendar's place, which
  // needs it to link the instance to its slot, refused every instance made from a slot while it was dropped here.
  const std::string instantiate = "/setup/instantiate-template/" + coordinate.toString();
  for (const auto& given : {std::optional<core::MetadataMap>(core::MetadataMap{{"slot", 4}}),
                            std::optional<core::MetadataMap>()}) {
    SCOPED_TRACE(given ? "an optional map" : "an empty optional");
    auto match = router->resolve(instantiate, std::any(given));
    ASSERT_TRUE(match.matched());
    std::unique_ptr<Gtk::Widget> widget(match.buildPage());
    EXPECT_EQ(asked.back().metadata, given);
  }
}

}  // namespace
}  // namespace veltra::document_manager
