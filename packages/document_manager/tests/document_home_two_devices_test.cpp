// The documents home open on one device of the user while the other device makes, renames and deletes a template:
// each change travels through the backend stand-in and the open home's list follows it.

#include <gtest/gtest.h>

#include "free_documents_on_device.h"
#include "local_references.h"

#include "veltra/document_manager/document_setup/document_setup_bloc.h"
#include "veltra/document_manager/document_setup/document_setup_service.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/persistence/testing/stand_in_devices.h"

namespace veltra::document_manager {
namespace {

using persistence::ArtifactPermissionType;
using persistence::testing::SyncedDevice;

// One device's documents home over its own files; the user holds every right.
struct HomeOnDevice : testing::FreeDocumentsOnDevice {
  explicit HomeOnDevice(SyncedDevice& d)
      : FreeDocumentsOnDevice(d, {.allRights = true, .actions = true}),
        setup(DocumentSetupServiceImpl::fromServices(service, nullptr)) {}

  std::shared_ptr<DocumentSetupService> setup;
};

FreeDocument homeTemplate(Tsid id, Tsid root, const std::string& name) {
  FreeDocument d;
  d.id = id;
  d.name = name;
  d.format = persistence::FormatType::a4;
  d.width = 210;
  d.height = 297;
  d.units = persistence::Units::mm;
  d.rootContainerId = root;
  d.pagesPortrait = {true};
  d.pagesStructure = {persistence::StructureValue::fixed};
  return d;
}

class DocumentHomeTwoDevicesTest : public persistence::testing::TwoSyncedDevicesTest {
 protected:
  ~DocumentHomeTwoDevicesTest() override {
    if (a && homeA) {
      platform::async::Loop::Scope scope(a->loop);
      if (bloc && !bloc->isClosed()) {
        auto closing = bloc->close();
        until([&] { return closing.isCompleted(); });
      }
      bloc.reset();
      homeA.reset();
    }
    if (b) {
      platform::async::Loop::Scope scope(b->loop);
      homeB.reset();
    }
  }
  template <class F>
  auto on(SyncedDevice& d, F start) {
    using T = typename decltype(start())::value_type;
    return await<T>(d, std::function<Future<T>()>(start));
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> names;
    for (const auto& e : bloc->state().model.metadataSortedByCreationDate()) names.push_back(e.name);
    return names;
  }

  std::unique_ptr<HomeOnDevice> homeA, homeB;
  std::shared_ptr<DocumentSetupBloc> bloc;
};

TEST_F(DocumentHomeTwoDevicesTest, ATemplateMadeRenamedAndDeletedOnTheOtherDeviceIsFollowedByTheOpenHome) {
  goLive();
  if (HasFatalFailure()) return;
  homeA = std::make_unique<HomeOnDevice>(*a);
  homeB = std::make_unique<HomeOnDevice>(*b);
  const Tsid first(920001), firstRoot(9200010), made(920002), madeRoot(9200020);
  ElementContainer firstContainer;
  firstContainer.id = firstRoot;
  ASSERT_EQ(on(*a, [&] { return homeA->service->createTemplate(firstContainer, homeTemplate(first, firstRoot, "Plan")); }),
            first);
  {
    platform::async::Loop::Scope scope(a->loop);
    bloc = std::make_shared<DocumentSetupBloc>(homeA->setup, core::Locale("en"), nullptr);
    bloc->add<DocumentSetupInitialize>();
    bloc->add<ActivateDocumentAutomaticUIUpdates>();
  }
  ASSERT_TRUE(until([&] { return bloc->state().kind != DocumentSetupStateKind::initial; }));
  ASSERT_EQ(listed(), std::vector<std::string>{"Plan"});

  struct Step {
    const char* what;
    std::function<Future<bool>()> onB;
    std::vector<std::string> listedOnA;
  };
  ElementContainer madeContainer;
  madeContainer.id = madeRoot;
  const std::vector<Step> steps{
      {"made",
       [&] {
         return homeB->service->createTemplate(madeContainer, homeTemplate(made, madeRoot, "From the tablet"))
             .then([made](std::optional<Tsid> id) { return id == made; });
       },
       {"Plan", "From the tablet"}},
      {"renamed", [&] { return homeB->service->updateTemplateInfo(made, "Tablet plan"); }, {"Plan", "Tablet plan"}},
      {"deleted", [&] { return homeB->service->deleteTemplate(made); }, {"Plan"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(on(*b, step.onB));
    // First the change reaches A's file, then its open home.
    auto storedOnA = [&] {
      auto all = on(*a, [&] { return homeA->service->getAllTemplatesMetadata(); });
      std::vector<std::string> names;
      for (const auto& [id, m] : all) names.push_back(m.name);
      return names;
    };
    std::vector<std::string> wanted = step.listedOnA;
    std::sort(wanted.begin(), wanted.end());
    auto sortedStored = [&] {
      auto names = storedOnA();
      std::sort(names.begin(), names.end());
      return names;
    };
    ASSERT_EQ(readUntil(*a, sortedStored, [&](const auto& names) { return names == wanted; }), wanted);
    EXPECT_TRUE(until([&] { return listed() == step.listedOnA; }, std::chrono::seconds(20)))
        << ::testing::PrintToString(listed());
  }
}

}  // namespace
}  // namespace veltra::document_manager
