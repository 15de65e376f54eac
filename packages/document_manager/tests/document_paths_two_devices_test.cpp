// A formula's reference to a named text box on one device while the other device edits the box: the edit travels
// through the backend stand-in, and the watch on the first device is told the path's name, then its value, changed.

#include <gtest/gtest.h>

#include "local_references.h"

#include "two_devices_support.h"
#include "veltra/document_manager/free_document/models/stored_rich_text.h"
#include "veltra/document_manager/free_document/service/document_data_reference_resolver.h"

namespace veltra::document_manager {
namespace {

using persistence::testing::SyncedDevice;

// The documents' storage of one device, as a window holds it.
struct DeviceDocuments {
  explicit DeviceDocuments(SyncedDevice& d) {
    references = testing::localReferences(d, locator, Tsid(d.session.userId));
    repository = std::make_shared<FreeDocumentRepository>(
        FreeDocumentRepository::Dependencies{d.logged, &locator, references, nullptr, d.broker, std::nullopt});
  }
  DocumentResolverServices services() const {
    DocumentResolverServices s;
    s.repository = repository;
    s.references = references;
    s.formulaResolver = [](std::vector<Tsid>) -> std::shared_ptr<flows::DataReferencePathResolver> { return nullptr; };
    s.dataViewResolver = [](persistence::data_sources::DataViewResolverScope)
        -> std::shared_ptr<persistence::data_sources::DataReferencePathResolver> { return nullptr; };
    s.portuguese = [] { return false; };
    return s;
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FreeDocumentRepository> repository;
};

CellElement twoDevicesNamedBox(std::int64_t id, std::int64_t container, const std::string& name, const std::string& text) {
  CellElement::InitArgs args;
  args.id = Tsid(id);
  args.containerId = Tsid(container);
  args.rect = Rect::fromLTWH(10, 20, 100, 30);
  GeneralConfigs configs = GeneralConfigs::init();
  configs.quillController = quillInitialConfigs(text);
  args.configs = configs;
  return CellElement::init(args).copyWith({.referenceName = Wrapped<std::string>(std::optional<std::string>(name))});
}

class DocumentPathsTwoDevicesTest : public dynamic_database_manager::test::TwoDevicesTest {
 protected:
  ~DocumentPathsTwoDevicesTest() override {
    if (a) {
      platform::async::Loop::Scope scope(a->loop);
      watch.cancel().ignore();
      if (resolver) resolver->close().ignore();
    }
    if (a) until([] { return false; }, std::chrono::milliseconds(100));
    resolver.reset();
    onA.reset();
    onB.reset();
  }
  std::unique_ptr<DeviceDocuments> onA, onB;
  std::shared_ptr<DocumentDataReferencePathResolver> resolver;
  platform::async::StreamSubscription watch;
};

TEST_F(DocumentPathsTwoDevicesTest, ATextBoxEditedOnTheOtherDeviceTellsTheWatchItsNameThenItsValue) {
  goLive();
  if (HasFatalFailure()) return;
  onA = std::make_unique<DeviceDocuments>(*a);
  onB = std::make_unique<DeviceDocuments>(*b);

  FreeDocument plan;
  plan.id = Tsid(41);
  plan.ownerId = Tsid(b->session.userId);
  plan.name = "Plan";
  plan.format = persistence::FormatType::a4;
  plan.width = 210;
  plan.height = 297;
  plan.units = persistence::Units::mm;
  plan.rootContainerId = Tsid(410);
  plan.pagesPortrait = {true};
  plan.pagesStructure = {persistence::StructureValue::fixed};
  plan.artifactType = FreeDocumentArtifactType::template_;
  ElementContainer root;
  root.id = Tsid(410);
  on(*b, [&] { return onB->repository->createTemplate(plan, root); });
  on(*b, [&] { return onB->repository->createCellElement(twoDevicesNamedBox(4100, 410, "Total", "12"), true); });

  // A sees the document and its box, then follows the box through a formula path.
  auto box = readUntil(
      *a, [&] { return on(*a, [&] { return onA->repository->getDocElementById(Tsid(4100)); }); },
      [](const auto& element) { return element.has_value(); });
  ASSERT_TRUE(box.has_value()) << "the box never reached A";
  auto coordinate = readUntil(
      *a,
      [&] {
        return on(*a, [&] {
          return onA->references->getArtifactCoordinate(
              persistence::ArtifactCoordinateIdentity{Tsid(41), kFreeTemplateArtifactType, "document_manager"});
        });
      },
      [](const auto& c) { return c.has_value(); });
  ASSERT_TRUE(coordinate.has_value());
  const FormulaPath path{std::make_shared<const core::NamedPathComponent>("Document"),
                         std::make_shared<const core::ArtifactCoordinatePathComponent>(coordinate->id),
                         std::make_shared<const core::TsidPathComponent>(Tsid(4100))};
  resolver = DocumentDataReferencePathResolver::create(Tsid(1), onA->services());
  EXPECT_EQ(on(*a, [&] { return resolver->getValueForPath(path); }), FormulaValue(std::string("12")));
  std::vector<std::string> events;
  {
    platform::async::Loop::Scope scope(a->loop);
    watch = resolver->watchPathComponent(path).listen([&](PathResolverEventPtr e) {
      events.push_back(dynamic_cast<const core::UpdatedValueEvent*>(e.get()) ? "value" : "name");
    });
  }
  until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(events.empty());

  on(*b, [&] { return onB->repository->updateCellElement({{Tsid(4100), twoDevicesNamedBox(4100, 410, "Total", "20")}}); });
  ASSERT_TRUE(until([&] { return events.size() >= 2; })) << "the edit never reached A's watch";
  EXPECT_EQ((std::vector<std::string>(events.begin(), events.begin() + 2)), (std::vector<std::string>{"name", "value"}));
  EXPECT_EQ(on(*a, [&] { return resolver->getValueForPath(path); }), FormulaValue(std::string("20")));
}

}  // namespace
}  // namespace veltra::document_manager
