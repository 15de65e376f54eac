#pragma once
// An editor over a real encrypted file: a template with two boxes on two pages, the service of the window with
// every permission granted unless a case takes one away, and an edit handled under the editor's lock.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/free_document/bloc/template_format_instances_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_loading_events.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/dao_test_support.h"
#include "local_references.h"

namespace veltra::document_manager::testing {

namespace async = platform::async;

inline const Tsid kDocsUser(79);
inline constexpr std::int64_t kDocsTemplate = 1, kDocsRoot = 10, kDocsFirst = 101, kDocsSecond = 102;

struct DocsEdit final : TemplateFormatEvent, LayoutChange {
  DocsEdit(TemplateElementPtr b, TemplateElementPtr a) : before(std::move(b)), after(std::move(a)) {}
  TemplateElementPtr before, after;
  std::string name() const override { return "DocsEdit"; }
};

class DocsEditor : public TemplateFormatBloc {
 public:
  DocsEditor(Tsid pid, TemplateFormatContext context) : TemplateFormatBloc({}, {}, pid, std::move(context)) {
    on<DocsEdit>([this](const DocsEdit& e, TemplateFormatEmitter& emit) {
      auto before = e.before, after = e.after;
      return lock().synchronized([this, before, after, emit] {
        return changeTemplateElement(emit, before, false, {.newTemplateElement = after}).then([this](bool) {
          ++edits;
        });
      });
    });
  }
  int edits = 0;
};

inline CellElement docsCell(std::int64_t id, Rect rect, std::int64_t page, Tsid container = Tsid(kDocsRoot)) {
  return CellElement::init({.containerId = container, .id = Tsid(id), .rect = rect, .pageIndex = page});
}

inline FreeDocument docsDocument(std::int64_t id, std::string name) {
  FreeDocument d;
  d.id = Tsid(id);
  d.ownerId = kDocsUser;
  d.name = std::move(name);
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = Tsid(kDocsRoot);
  d.pagesPortrait = {true, true};
  d.pagesStructure = {persistence::StructureValue::fixed, persistence::StructureValue::fixed};
  return d;
}

class TemplateFormatDocumentsTest : public persistence::testing::DaoTest {
 protected:
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  TemplateFormatDocumentsTest() {
    references = localReferences(host, locator, kDocsUser);
    auto repository = std::make_shared<FreeDocumentRepository>(
        FreeDocumentRepository::Dependencies{host.logged, &locator, references, nullptr, host.broker, std::nullopt});
    FreeDocumentServicePrivate::Dependencies deps;
    deps.repository = repository;
    deps.references = references;
    deps.broker = host.broker;
    deps.newId = [this] { return Future<Tsid>::value(Tsid(++lastId)); };
    deps.permissions = [this](std::vector<Tsid> ids) {
      PermissionsByCoordinate out;
      for (Tsid id : ids) {
        if (!refused.contains(id))
          out[id] = {persistence::ArtifactPermissionType::view, persistence::ArtifactPermissionType::edit};
      }
      return Future<PermissionsByCoordinate>::value(out);
    };
    deps.actions = std::make_shared<FreeDocumentActionsDependencies>();
    service = std::make_shared<FreeDocumentServicePrivate>(std::move(deps));

    ElementContainer root;
    root.id = Tsid(kDocsRoot);
    EXPECT_EQ(run([&] { return service->createTemplate(root, docsDocument(kDocsTemplate, "Plan")); }),
              Tsid(kDocsTemplate));
    for (const auto& c : {docsCell(kDocsFirst, Rect::fromLTWH(10, 20, 100, 30), 0),
                          docsCell(kDocsSecond, Rect::fromLTWH(10, 20, 100, 30), 1)})
      EXPECT_TRUE(run([&] { return service->createCellElement(c, true); }).has_value());
  }
  void TearDown() override {
    {
      async::Loop::Scope scope(host.loop);
      editors.clear();
    }
    DaoTest::TearDown();
  }

  void send(std::function<void()> act) {
    async::Loop::Scope scope(host.loop);
    act();
  }
  // A new editor of `pid` in the window, sent the opening event.
  DocsEditor& open(Tsid pid, bool instantiate = false, std::optional<Tsid> trigger = std::nullopt,
                   std::optional<core::MetadataMap> metadata = std::nullopt) {
    async::Loop::Scope scope(host.loop);
    editors.push_back(std::make_unique<DocsEditor>(
        pid, TemplateFormatContext{.documentService = window, .service = service, .locator = &locator}));
    editors.back()->add<TemplateFormatInitialize>(instantiate, trigger, metadata);
    return *editors.back();
  }
  bool settled(DocsEditor& editor) {
    return pumpUntil([&] { return editor.state().kind() != TemplateFormatKind::initial &&
                                  editor.state().kind() != TemplateFormatKind::loading; });
  }
  std::optional<Tsid> coordinateOf(std::int64_t id, const char* type) {
    return run([&] { return service->getCoordinateIdByArtifactId(Tsid(id), type); });
  }
  // An instance of the template, made by the service.
  Tsid makeInstance() {
    auto root = *run([&] { return service->getContainerById(Tsid(kDocsRoot)); });
    auto plan = *run([&] { return service->getActiveFreeDocumentForSetupById(Tsid(kDocsTemplate)); });
    OrderedMap<ElementContainer> containers;
    containers.put(root.id, root);
    auto made = run([&] { return service->instantiateTemplate(containers, root, plan); });
    closeDataViewsOf(made.dataViewsByDMDataViewId);
    return made.templateDocument.id;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentServicePrivate> service;
  std::shared_ptr<DocumentService> window = std::make_shared<DocumentService>();
  std::vector<std::unique_ptr<DocsEditor>> editors;
  std::set<Tsid> refused;  // coordinates the user holds nothing on
  std::int64_t lastId = 5000;
};

}  // namespace veltra::document_manager::testing
