// A document open on one device of the user while the other device changes it: the rename, the elements added and
// deleted, the reordered container and the edited data source travel through the backend stand-in and reach the
// first device's feature streams.

#include <gtest/gtest.h>

#include "free_documents_on_device.h"
#include "local_references.h"

#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::document_manager {
namespace {

using persistence::testing::SyncedDevice;
using Event = DocManagerSynchronizationUpdateEvent;

// One device's free-document service over its own files, with no permission source.
struct DocumentsOn : testing::FreeDocumentsOnDevice {
  // The same user on both devices, who owns the document.
  explicit DocumentsOn(SyncedDevice& d) : FreeDocumentsOnDevice(d) {}
};

FreeDocument twoDevicesDocument(Tsid id, Tsid root) {
  FreeDocument d;
  d.id = id;
  d.name = "Plan";
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = root;
  d.pagesPortrait = {true};
  d.pagesStructure = {persistence::StructureValue::fixed};
  return d;
}

CellElement twoDevicesCell(Tsid id, Tsid container) {
  CellElement::InitArgs args;
  args.id = id;
  args.containerId = container;
  args.rect = Rect::fromLTWH(10, 20, 100, 30);
  return CellElement::init(args);
}

class FreeDocumentTwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~FreeDocumentTwoDevicesTest() override {
    if (a && onA) {
      platform::async::Loop::Scope scope(a->loop);
      for (auto& s : subscriptions) s.cancel().ignore();
      for (auto f : opened) onA->service->closeSynchronizationEventListenersForFeature(f);
      onA.reset();
    }
    if (b) {
      platform::async::Loop::Scope scope(b->loop);
      onB.reset();
    }
  }
  template <class F>
  auto on(SyncedDevice& d, F start) {
    using T = typename decltype(start())::value_type;
    return await<T>(d, std::function<Future<T>()>(start));
  }
  void open(DocManagerFeatures feature, std::optional<FreeDocumentServicePrivate::ArtifactCoordinateIds> ids = {}) {
    platform::async::Loop::Scope scope(a->loop);
    onA->service->initSynchronizationEventListenersForFeature(feature, ids);
    opened.push_back(feature);
    subscriptions.push_back(onA->service->getFeatureStream(feature).listen(
        [this, feature](Event e) { events[feature].push_back(std::move(e)); }));
  }
  template <class P>
  bool heardOn(DocManagerFeatures feature, P matches) {
    return until([&] {
      for (const auto& e : events[feature]) {
        if (matches(e)) return true;
      }
      return false;
    });
  }

  std::unique_ptr<DocumentsOn> onA, onB;
  std::vector<DocManagerFeatures> opened;
  std::vector<platform::async::StreamSubscription> subscriptions;
  std::map<DocManagerFeatures, std::vector<Event>> events;
};

TEST_F(FreeDocumentTwoDevicesTest, ChangesMadeOnTheOtherDeviceReachTheOpenDocumentsStreams) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DocumentsOn>(*a);
  onB = std::make_unique<DocumentsOn>(*b);
  const Tsid document(910001), root(9100010), first(910100), second(910101), added(910102);
  ElementContainer rootContainer;
  rootContainer.id = root;
  ASSERT_EQ(on(*a, [&] { return onA->service->createTemplate(rootContainer, twoDevicesDocument(document, root)); }),
            document);
  ASSERT_TRUE(on(*a, [&] { return onA->service->createCellElement(twoDevicesCell(first, root), true); }));
  ASSERT_TRUE(on(*a, [&] { return onA->service->createCellElement(twoDevicesCell(second, root), true); }));
  auto coordinate = on(*a, [&] { return onA->service->getCoordinateIdByArtifactId(document, kFreeTemplateArtifactType); });
  ASSERT_TRUE(coordinate);
  auto onBHas = [&] { return on(*b, [&] { return onB->service->getDocElementById(second); }); };
  ASSERT_TRUE(readUntil(*b, onBHas, [](const auto& row) { return row.has_value(); }));

  // A's screens of the document listen, each for this document (the notices of a change that came through the
  // backend name no coordinate).
  FreeDocumentServicePrivate::ArtifactCoordinateIds ids{{DocManagerUpdatedElement::all, {*coordinate}}};
  for (auto feature : {DocManagerFeatures::templates, DocManagerFeatures::dmDataSources, DocManagerFeatures::docElements,
                       DocManagerFeatures::containers}) {
    open(feature, ids);
  }

  // B renames it, adds one element and deletes another, reorders the page and edits a data source.
  ASSERT_TRUE(on(*b, [&] { return onB->service->updateTemplateInfo(document, "Renamed"); }));
  ASSERT_TRUE(on(*b, [&] { return onB->service->createCellElement(twoDevicesCell(added, root), true); }));
  ASSERT_TRUE(on(*b, [&] { return onB->service->deleteCellElement(twoDevicesCell(first, root), true); }));
  ASSERT_TRUE(on(*b, [&] { return onB->service->updateOrderedList(root, {added, second}); }));
  DMDataSource source;
  source.id = Tsid(910020);
  source.name = "Squad";
  source.sourceName = "dynamic_database";
  source.mainTable = Tsid(3);
  source.tables = {Tsid(3)};
  source.numberOfTables = 1;
  ASSERT_TRUE(on(*b, [&] { return onB->service->createDMDataSource(source, document); }));
  source.name = "First team";
  ASSERT_EQ(on(*b, [&] { return onB->service->updateDMDataSource(source, document); }), source.id);

  EXPECT_TRUE(heardOn(DocManagerFeatures::templates, [&](const Event& e) {
    auto found = e.templates.find(document);
    return found != e.templates.end() && found->second.name == std::optional<std::string>("Renamed");
  })) << "the rename";
  EXPECT_TRUE(heardOn(DocManagerFeatures::docElements, [&](const Event& e) {
    return std::any_of(e.elements.begin(), e.elements.end(), [&](const TemplateElementPtr& el) { return el->id == added; });
  })) << "the element added";
  EXPECT_TRUE(heardOn(DocManagerFeatures::docElements, [&](const Event& e) {
    return e.removedElementIds == std::vector<Tsid>{first};
  })) << "the element deleted";
  EXPECT_TRUE(heardOn(DocManagerFeatures::containers, [&](const Event& e) {
    return e.container && e.container->id == root && e.container->childObjects == std::vector<Tsid>{added, second};
  })) << "the reordered page";
  EXPECT_TRUE(heardOn(DocManagerFeatures::dmDataSources, [&](const Event& e) {
    auto found = e.dmDataSourcesByDocumentId.find(document);
    if (found == e.dmDataSourcesByDocumentId.end()) return false;
    const auto* edited = found->second.find(source.id);
    return edited && edited->name == "First team";
  })) << "the edited data source";

  // A reloads the document with B's elements.
  auto reloaded = on(*a, [&] { return onA->service->getTemplateById(document); });
  EXPECT_EQ(reloaded.templateDocument.name, std::optional<std::string>("Renamed"));
  auto keys = reloaded.templateElements.keys();
  EXPECT_EQ(std::set<Tsid>(keys.begin(), keys.end()), (std::set<Tsid>{added, second}));
  EXPECT_EQ(reloaded.rootContainer.childObjects, (std::vector<Tsid>{added, second}));
}

}  // namespace
}  // namespace veltra::document_manager
