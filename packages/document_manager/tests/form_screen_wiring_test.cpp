// What the module's routes hand a form's screens in a window: the reference inputs look artifacts up through the
// window's references, find the modules' column types and subtypes in the window's locator and choose through the
// selection dialog; the duplicate shortcut listens on the window's broker. A stored form's frame and the transient
// form both get them.

#include <gtest/gtest.h>

#include "local_references.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/utils/instance_names.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/form_document/widgets/form_transient.h"
#include "veltra/document_manager/free_document/bloc/template_format_bloc.h"
#include "veltra/document_manager/import_data/import_json_data_service.h"
#include "veltra/document_manager/utils/json_converters.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;

const Tsid kWiringUser(91);

struct WiredVideoType final : core::DynamicArtifactForReferenceColumnType {
  WiredVideoType() : DynamicArtifactForReferenceColumnType("assets_manager", "asset", "video") {}
};

class WiredSubtypes final : public core::ArtifactSubtypeResolver {
 public:
  Future<std::optional<std::string>> getArtifactSubtypeByArtifactCoordinateId(Tsid id) override {
    asked.push_back(id);
    return Future<std::optional<std::string>>::value(std::string("video"));
  }
  std::vector<Tsid> asked;
};

class FormScreenWiringTest : public DaoTest {
 protected:
  FormScreenWiringTest() {
    references = testing::localReferences(host, locator, kWiringUser);
    locator.registerSingleton<artifacts_references::ReferencesService>(references);
    locator.registerSingleton<core::EventBroker>(host.broker);
    locator.registerSingleton<persistence::data_sources::DataSourceService>(
        std::make_shared<persistence::data_sources::DataSourceServiceImp>(locator));
    locator.registerSingleton<core::DynamicArtifactForReferenceColumnType>(video, video->getLocatorInstanceName());
    locator.registerSingleton<core::ArtifactSubtypeResolver>(
        subtypes, core::ArtifactSubtypeResolver::getInstanceName("assets_manager"));
    platform::async::Loop::Scope scope(host.loop);
    registerPackage(locator);
  }
  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<WiredVideoType> video = std::make_shared<WiredVideoType>();
  std::shared_ptr<WiredSubtypes> subtypes = std::make_shared<WiredSubtypes>();
};

TEST_F(FormScreenWiringTest, AStoredAndATransientFormGetTheWindowsReferenceLookupsChooserAndBroker) {
  // An artifact of the window: its coordinate, as the references service stores it.
  const auto clip = run([&] {
    return references->createArtifactCoordinate(Tsid(4401), "assets_manager", "asset", "/", false);
  });
  const DMFormatViewDependencies stored = documentViewDependencies(locator);
  const FormTransientDeps transient = formTransientDependencies(locator);
  struct Screen {
    const char* name;
    std::shared_ptr<const CellReferenceServices> services;
    std::shared_ptr<core::EventBroker> broker;
  };
  for (const Screen& s : {Screen{"stored form", stored.formReferences, stored.formBroker},
                          Screen{"transient form", transient.references, transient.broker}}) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.services);
    EXPECT_EQ(s.broker, host.broker);
    ASSERT_TRUE(s.services->coordinate && s.services->subtype && s.services->columnType);
    EXPECT_TRUE(s.services->selectionDialog) << "a reference entry can choose";
    // The coordinate comes from the window's references, the subtype from the module's resolver.
    const auto found = run([&] { return s.services->coordinate(clip.id); });
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::make_pair(std::string("assets_manager"), std::string("asset")));
    EXPECT_EQ(run([&] { return s.services->coordinate(Tsid(999999)); }), std::nullopt) << "a deleted artifact";
    const std::size_t before = subtypes->asked.size();
    EXPECT_EQ(run([&] { return s.services->subtype("assets_manager", clip.id); }), std::optional<std::string>("video"));
    EXPECT_EQ(subtypes->asked.size(), before + 1);
    EXPECT_EQ(run([&] { return s.services->subtype("exercises_editor", clip.id); }), std::nullopt)
        << "a module without a resolver has no subtype";
    // The column type the module registered, and none for a name nobody registered.
    EXPECT_EQ(s.services->columnType(video->getLocatorInstanceName()), video);
    EXPECT_EQ(s.services->columnType("assets_manager__asset_sound"), nullptr);
  }
  EXPECT_TRUE(transient.back);
}

// "Import GPS" of a stored form and of a transient one reaches the module's import of player sessions: every import
// failed with "GPS import is not available" while neither screen was given it. Over a form without the players'
// tables the import refuses with the table it lacks.
TEST_F(FormScreenWiringTest, BothFormsImportGpsSessionsThroughTheModulesImport) {
  const DMFormatViewDependencies stored = documentViewDependencies(locator);
  const FormTransientDeps transient = formTransientDependencies(locator);
  struct Screen {
    const char* name;
    GpsSessionsImport import;
  };
  for (const Screen& s : {Screen{"stored form", stored.formImport}, Screen{"transient form", transient.importSessions}}) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.import);
    std::string refusal;
    try {
      run([&] {
        return s.import(PlayerSessionsCollection::fromSessions({}), nullptr, {}, nullptr);
      });
    } catch (const std::exception& e) {
      refusal = e.what();
    }
    EXPECT_NE(refusal.find("The form must have the table Jogadores"), std::string::npos) << refusal;
  }
}

// Every free-document editor of a window takes its data-view updates in turn with the others: each was built with
// a lock of its own, so two documents shown in one window refreshed the same data view at once.
TEST_F(FormScreenWiringTest, TheFreeDocumentEditorsOfAWindowShareOneDataViewLock) {
  const TemplateFormatContext first = templateFormatContext(locator);
  const TemplateFormatContext second = templateFormatContext(locator);
  ASSERT_TRUE(first.moduleLock);
  EXPECT_EQ(first.moduleLock, second.moduleLock);
  EXPECT_EQ(first.documentService, second.documentService) << "and one history";
}

// The designer opens a table's transient form with the table's id in decimals, as long as a real id is; other
// callers give its text.
TEST(FormRouteIds, AnIdInDecimalsOfAnyLengthOrInItsTextIsRead) {
  const Tsid real = Tsid::fromDecimal("925985316462915584");
  struct Case {
    std::string text;
    std::optional<Tsid> read;
  };
  const std::vector<Case> cases{
      {real.toDecimal(), real},
      {real.toString(), real},
      {"42", Tsid(42)},
      {Tsid(987654321).toString(), Tsid(987654321)},
      {"9259853164629155841234", std::nullopt},  // past 64 bits
      {"92598531646291558a", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tryParseTsid(c.text), c.read) << c.text;
}

}  // namespace
}  // namespace veltra::document_manager
