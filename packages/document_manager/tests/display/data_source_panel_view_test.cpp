// The data-source panel on a real display: a named category's block opens and closes over 150 ms on the panel's
// clock, its chevron turning a quarter toward the body and the body growing from nothing to its rows (and back),
// and the rows go once it is closed. The derived data source lists exported views under the names of the artifacts
// that created them.

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "../../../persistence/tests/data_sources/schema_source.h"
#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_setup/data_source_panel.h"
#include "veltra/persistence/data_sources/derived/derived_data_view.h"
#include "veltra/persistence/models/references_manager/artifact_coordinate_dto.h"
#include "veltra/platform/async/test_support.h"
#include "veltra/platform/ui/frame_clock.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace dss = persistence::data_sources;
namespace ut = platform::ui::testing;

// The panel over one data source, in a window of its own, on a fake frame clock.
class PanelWindow : public platform::async::testing::LoopFixture {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  ~PanelWindow() override { window.hide(); }
  void showPanel(const std::shared_ptr<dss::DataSource>& shown) {
    DataSourcePanelInputs in;
    in.dataSources = {shown};
    in.selectedDataSourceName = shown->dataSourceName();
    in.clock = frames;
    panel = Gtk::manage(new DataSourcePanel(std::move(in)));
    window.set_default_size(480, 520);
    window.add(*panel);
    window.show_all();
    ut::activate(window);
  }
  bool turn(platform::async::FunctionRef<bool()> done, int timeoutMs = 10000) {
    return ut::iterateWithUntil([this] { return loop.runOnce(); }, done, timeoutMs);
  }
  Gtk::Widget* find(const std::string& key) {
    auto* w = core::findByKey(window, key);
    return w && w->get_mapped() ? w : nullptr;
  }

  std::shared_ptr<platform::ui::FakeFrameClock> frames = std::make_shared<platform::ui::FakeFrameClock>();
  Gtk::Window window;
  DataSourcePanel* panel = nullptr;
};

class DataSourcePanelView : public PanelWindow {
 protected:
  DataSourcePanelView() {
    source->category = "Squad";
    source->tables = {dss::testing::table(10, "Players", {dss::testing::column(11, 10, "name")}),
                      dss::testing::table(20, "Staff", {dss::testing::column(21, 20, "role")})};
    showPanel(source);
  }
  // A few turns for the widgets to follow.
  void settle() { turn([] { return false; }, 150); }
  // The chevron's ink: wider than tall once it points down, taller than wide while it points right.
  std::pair<int, int> arrowInk() {
    auto* header = find("dm_datasource_dialog_category:Squad");
    const auto path = (std::filesystem::temp_directory_path() / "veltra-dsp-category.png").string();
    EXPECT_TRUE(ut::snapshot(*header, path));
    ut::PngPixels pixels(path);
    const std::uint32_t ground = pixels.at(header->get_allocated_width() - 3, header->get_allocated_height() / 2);
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    // The arrow leads the header: the first 40 pixels.
    for (int y = 2; y < header->get_allocated_height() - 2; ++y)
      for (int x = 2; x < 40; ++x)
        if (pixels.at(x, y) != ground) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    return {right - left + 1, bottom - top + 1};
  }
  int bodyHeight() {
    auto* body = core::findByKey(window, "dm_datasource_dialog_category_body:Squad");
    return body && body->get_mapped() ? body->get_allocated_height() : 0;
  }

  std::shared_ptr<dss::testing::SchemaSource> source = std::make_shared<dss::testing::SchemaSource>("dynamicTablesDataSource");
};

TEST_F(DataSourcePanelView, ACategoryOpensAndClosesOverAFifthOfASecondItsArrowTurning) {
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_category:Squad") != nullptr; }));
  EXPECT_EQ(find("dm_datasource_dialog_table:" + Tsid(10).toString()), nullptr) << "closed at first";
  const auto [w0, h0] = arrowInk();
  EXPECT_GT(h0, w0) << "pointing right";

  ut::click(*find("dm_datasource_dialog_category:Squad"));
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_table:" + Tsid(10).toString()) != nullptr; }));
  EXPECT_DOUBLE_EQ(panel->categoryOpening("Squad"), 0) << "the body comes in from nothing";
  // The first frame starts the turn; half of 150 ms later it stands half open.
  frames->pump();
  frames->advance(75);
  EXPECT_NEAR(panel->categoryOpening("Squad"), 0.5, 0.08);
  settle();
  const int half = bodyHeight();
  frames->advance(80);
  EXPECT_DOUBLE_EQ(panel->categoryOpening("Squad"), 1);
  ASSERT_TRUE(turn([&] { return bodyHeight() >= 2 * 56; }));
  const int full = bodyHeight();
  EXPECT_NEAR(half, full / 2.0, full * 0.15) << "half way, half the body";
  const auto [w1, h1] = arrowInk();
  EXPECT_GT(w1, h1) << "turned a quarter, pointing down";
  ASSERT_TRUE(ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-dsp-category-open.png").string()));

  // Closing: the rows stay while the body shrinks, and go once it is shut.
  ut::click(*find("dm_datasource_dialog_category:Squad"));
  ASSERT_TRUE(turn([&] { return panel->model()->expanded("Squad") == false; }));
  settle();
  EXPECT_NE(find("dm_datasource_dialog_table:" + Tsid(10).toString()), nullptr);
  frames->pump();
  frames->advance(75);
  EXPECT_NEAR(panel->categoryOpening("Squad"), 0.5, 0.08);
  frames->advance(80);
  EXPECT_DOUBLE_EQ(panel->categoryOpening("Squad"), 0);
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_table:" + Tsid(10).toString()) == nullptr; }));
  const auto [w2, h2] = arrowInk();
  EXPECT_GT(h2, w2) << "pointing right again";
}

// A base source that exports two views created by a document named "Match report" and one by an artifact whose
// module gives no name.
class ExportingSource : public dss::testing::SchemaSource {
 public:
  ExportingSource() : SchemaSource("dynamicTablesDataSource", "dynamic_database") {}
  Future<std::vector<dss::ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    return Future<std::vector<dss::ExportedDataViewMetadata>>::value(
        {{"Attackers", Tsid(1001), Tsid(801), Tsid(71), {Tsid(11)}, dss::kActiveStatus},
         {"Loose view", Tsid(1002), Tsid(802), Tsid(72), {Tsid(11)}, dss::kActiveStatus},
         {"Defenders", Tsid(1003), Tsid(803), Tsid(71), {Tsid(11)}, dss::kActiveStatus}});
  }
  Future<std::vector<dss::DataSourceColumnPtr>> getColumnsByIds(std::vector<Tsid> ids) override {
    std::vector<dss::DataSourceColumnPtr> out;
    for (auto id : ids) out.push_back(dss::testing::column(id.toLong(), 10, "name"));
    return Future<std::vector<dss::DataSourceColumnPtr>>::value(out);
  }
};

// Stored derived views: only the creators' coordinates are asked for here.
class CoordinatesOnly : public dss::DerivedDataViewRepository {
 public:
  template <class T>
  static Future<T> none() {
    return Future<T>::failWith(std::logic_error("not used by the listing"));
  }
  Future<std::optional<dss::DerivedDataViewRecord>> getById(Tsid) override { return none<std::optional<dss::DerivedDataViewRecord>>(); }
  Future<std::optional<Tsid>> getDataViewIdByArtifactCoordinateId(Tsid) override { return none<std::optional<Tsid>>(); }
  Future<void> create(dss::DerivedDataViewRecord) override { return none<void>(); }
  Future<void> updateDataView(dss::DerivedDataViewRecord) override { return none<void>(); }
  Future<void> exportDataViewById(Tsid) override { return none<void>(); }
  Future<void> softDeleteDataView(Tsid) override { return none<void>(); }
  Future<std::optional<Tsid>> getArtifactCoordinateIdByDataViewId(Tsid) override { return none<std::optional<Tsid>>(); }
  Future<std::vector<persistence::ArtifactCoordinate>> getArtifactCoordinatesByIds(std::vector<Tsid>) override {
    std::vector<persistence::ArtifactCoordinate> out;
    for (std::int64_t id : {71, 72}) {
      persistence::ArtifactCoordinateDto c(Tsid(id + 1000), id == 71 ? "docs" : "elsewhere", "document", "/");
      c.id = Tsid(id);
      out.push_back(c);
    }
    return Future<std::vector<persistence::ArtifactCoordinate>>::value(out);
  }
  Future<std::vector<dss::ExportedDataViewMetadata>> getExportedDataViewsMetadata() override {
    return Future<std::vector<dss::ExportedDataViewMetadata>>::value({});
  }
  Future<void> transaction(std::function<Future<void>()> body) override { return body(); }
  Future<dss::VirtualColumnData> createVirtualColumn(Tsid, Tsid, Tsid, std::string, Tsid) override {
    return none<dss::VirtualColumnData>();
  }
  Future<void> updateVirtualColumn(Tsid, std::optional<Tsid>, std::string) override { return none<void>(); }
  Future<void> deleteVirtualColumn(Tsid) override { return none<void>(); }
  Future<std::vector<dss::VirtualColumnData>> getVirtualColumnsByDataViewId(Tsid) override {
    return none<std::vector<dss::VirtualColumnData>>();
  }
  Future<void> insertArtifactReference(Tsid, Tsid, Tsid) override { return none<void>(); }
  Future<void> deleteArtifactReference(Tsid) override { return none<void>(); }
  Future<std::map<Tsid, Tsid>> getReferenceDestinations(std::vector<Tsid>) override {
    return none<std::map<Tsid, Tsid>>();
  }
};

class Registry : public dss::DataSourceService {
 public:
  std::vector<dss::DataSourcePtr> sources;
  dss::DataSourcePtr getDataSource(const std::string& name) override {
    for (auto& s : sources)
      if (s->dataSourceName() == name) return s;
    throw dss::DataSourceStateError(name);
  }
  std::vector<std::pair<std::string, std::vector<dss::DataSourcePtr>>> getAllDataSources() override {
    std::vector<std::pair<std::string, std::vector<dss::DataSourcePtr>>> out;
    for (auto& s : sources) out.push_back({s->moduleName(), {s}});
    return out;
  }
  std::vector<dss::DataSourcePtr> getDataSourcesByModule(const std::string& module) override {
    std::vector<dss::DataSourcePtr> out;
    for (auto& s : sources)
      if (s->moduleName() == module) out.push_back(s);
    return out;
  }
};

// The documents module: coordinate 71 is its "Match report".
class Documents final : public core::BaseServiceWithArtifacts {
 public:
  std::string moduleName() const override { return "docs"; }
  std::string getModuleShortName(const core::Locale&) const override { return "Docs"; }
  std::vector<std::string> handledArtifactTypes() const override { return {"document"}; }
  Future<std::optional<core::ArtifactMetadata>> getArtifactMetadataByCoordinate(persistence::ArtifactCoordinateDto) override {
    return Future<std::optional<core::ArtifactMetadata>>::value(std::nullopt);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinates(
      std::vector<persistence::ArtifactCoordinateDto> group) override {
    core::ArtifactMetadataById out;
    for (const auto& c : group)
      if (c.id == Tsid(71)) out.emplace(c.id, core::ArtifactMetadata(c.id, "Match report", "docs", core::IconData{}));
    return Future<core::ArtifactMetadataById>::value(out);
  }
  Future<core::ArtifactMetadataById> getArtifactMetadataByCoordinatesIds(std::vector<Tsid>) override {
    return Future<core::ArtifactMetadataById>::value({});
  }
};

class DerivedSourcePanelView : public PanelWindow {
 protected:
  DerivedSourcePanelView() {
    dss::DerivedDataViewServices services;
    services.repository = std::make_shared<CoordinatesOnly>();
    services.registry = registry;
    auto documents = std::make_shared<Documents>();
    services.moduleService = [documents](const std::string& module) -> std::shared_ptr<core::BaseServiceWithArtifacts> {
      return module == "docs" ? documents : nullptr;
    };
    derived = std::make_shared<dss::DerivedDataViewDataSource>(std::move(services));
    registry->sources = {base, derived};
    showPanel(derived);
  }
  ~DerivedSourcePanelView() override {
    window.hide();
    registry->sources.clear();  // the derived source holds the registry
  }

  std::shared_ptr<Registry> registry = std::make_shared<Registry>();
  std::shared_ptr<ExportingSource> base = std::make_shared<ExportingSource>();
  std::shared_ptr<dss::DerivedDataViewDataSource> derived;
};

TEST_F(DerivedSourcePanelView, ExportedViewsAreListedUnderTheNameOfTheDocumentThatCreatedThem) {
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_category:Match report") != nullptr; }));
  EXPECT_NE(find("dm_datasource_dialog_table:" + Tsid(802).toString()), nullptr) << "no creator's name: unnamed rows";
  EXPECT_EQ(find("dm_datasource_dialog_table:" + Tsid(801).toString()), nullptr) << "inside the closed category";
  ut::click(*find("dm_datasource_dialog_category:Match report"));
  frames->pump();
  frames->advance(200);
  ASSERT_TRUE(turn([&] {
    return find("dm_datasource_dialog_table:" + Tsid(801).toString()) &&
           find("dm_datasource_dialog_table:" + Tsid(803).toString());
  }));
  turn([] { return false; }, 150);
  ASSERT_TRUE(ut::snapshot(window, (std::filesystem::temp_directory_path() / "veltra-dsp-derived-categories.png").string()));
}

}  // namespace
}  // namespace veltra::document_manager
