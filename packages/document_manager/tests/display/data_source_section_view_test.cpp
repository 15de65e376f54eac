// The template's data-source section in a window over a real encrypted file, driven by the real setup container:
// a data source added through the side sheet by pointer, and the stored one deleted after its warning names the
// document whose formula reads it ("Alpha") and only counts the one the user may not read ("Bravo").

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>

#include "../../../persistence/tests/data_sources/schema_source.h"
#include "../data_source_removal_fixture.h"
#include "veltra/core/shared/theme/theme_provider.h"
#include "veltra/core/shared/widgets/dialogs.h"
#include "veltra/document_manager/document_setup/data_source_panel.h"
#include "veltra/document_manager/document_setup/document_info_data_sources.h"
#include "veltra/document_manager/document_setup/document_setup_bloc.h"
#include "veltra/document_manager/document_setup/document_setup_service.h"
#include "veltra/document_manager/utils/data_source_editing.h"
#include "veltra/platform/ui/overlay_host.h"
#include "veltra/platform/ui/testing.h"

namespace veltra::document_manager {
namespace {

namespace dss = persistence::data_sources;
namespace ut = platform::ui::testing;
namespace async = platform::async;
using namespace dsr_testing;

class SectionSources : public dss::DataSourceService {
 public:
  explicit SectionSources(dss::DataSourcePtr source) : source_(std::move(source)) {}
  dss::DataSourcePtr getDataSource(const std::string& name) override {
    if (name != source_->dataSourceName()) throw dss::DataSourceStateError("no data source " + name);
    return source_;
  }
  std::vector<std::pair<std::string, std::vector<dss::DataSourcePtr>>> getAllDataSources() override {
    return {{"dynamic_database", {source_}}};
  }
  std::vector<dss::DataSourcePtr> getDataSourcesByModule(const std::string&) override { return {source_}; }

 private:
  dss::DataSourcePtr source_;
};

std::string sectionShot(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(VELTRA_SOURCE_DIR) / "build" / "test" / "document-setup";
  std::filesystem::create_directories(dir);
  return (dir / ("data_sources_" + name + ".png")).string();
}

class DataSourceSectionView : public StoredDataSourceFixture {
 protected:
  static void SetUpTestSuite() {
    ut::initToolkit();
    core::installTheme(gdk_screen_get_default());
  }
  DataSourceSectionView() {
    auto column = [](std::int64_t id, std::int64_t table, std::string name) {
      return std::make_shared<dss::DataSourceColumn>(Tsid(id), Tsid(table), dss::DataSourceColumnType{}, name);
    };
    schema->tables = {dss::testing::table(10, "Players", {column(11, 10, "name")}),
                      dss::testing::table(20, "Clubs", {column(21, 20, "club")}),
                      dss::testing::table(30, "Staff", {column(31, 30, "role")})};
    schema->relations = {dss::testing::relation(1, 10, 20)};
    setup = DocumentSetupServiceImpl::fromServices(documentsService, nullptr);
    {
      async::Loop::Scope scope(host.loop);
      bloc = std::make_shared<DocumentSetupBloc>(setup, core::Locale("en"), nullptr);
      bloc->add<DocumentSetupInitialize>();
      bloc->add<ActivateDocumentAutomaticUIUpdates>();
      bloc->add<ActivateDMDataSourcesAutomaticUIUpdates>();
    }
    EXPECT_TRUE(turn([&] { return bloc->state().kind != DocumentSetupStateKind::initial; }));
    {
      async::Loop::Scope scope(host.loop);
      bloc->add<DocumentPreview>(Tsid(kDsrTemplate));
    }
    EXPECT_TRUE(turn([&] {
      return bloc->state().kind == DocumentSetupStateKind::documentEdition && bloc->state().model.currentDocument();
    }));
    window.set_default_size(1100, 760);
    window.add(overlay);
    async::Loop::Scope scope(host.loop);
    DocumentInfoDataSourcesInputs in;
    in.bloc = bloc;
    in.sheet.dataSources = sources;
    in.sheet.locale = core::Locale("en");
    in.removal = services;
    section = Gtk::manage(new DocumentInfoDataSources(std::move(in)));
    section->set_margin_start(24);
    section->set_margin_end(24);
    section->set_margin_top(24);
    section->set_size_request(560, -1);
    section->set_halign(Gtk::ALIGN_START);
    overlay.add(*section);
    window.show_all();
    ut::activate(window);
  }
  ~DataSourceSectionView() override {
    for (auto* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible()) w->hide();
    async::Loop::Scope scope(host.loop);
    window.hide();
    if (!bloc->isClosed()) bloc->close().ignore();
    host.loop.runUntilIdle();
  }

  bool turn(async::FunctionRef<bool()> done, int timeoutMs = 10000) {
    return ut::iterateWithUntil(
        [this] {
          bool ran = false;
          for (auto* w : all()) ran |= w->loop.runOnce();
          return ran;
        },
        done, timeoutMs);
  }
  Gtk::Widget* find(const std::string& key) {
    for (auto* w : Gtk::Window::list_toplevels())
      if (w->get_visible())
        if (auto* found = core::findByKey(*w, key); found && found->get_mapped()) return found;
    return nullptr;
  }
  void clickKey(const std::string& key) {
    turn([] { return false; }, 150);
    ASSERT_TRUE(turn([&] {
      auto* w = find(key);
      return w && w->get_allocated_width() > 1;
    })) << key;
    async::Loop::Scope scope(host.loop);
    ut::click(*find(key));
  }
  void look(Gtk::Window& w, const std::string& name) {
    turn([] { return false; }, 400);
    ASSERT_TRUE(ut::iterateFrames(w, 3));
    ASSERT_TRUE(ut::snapshot(w, sectionShot(name)));
  }
  Gtk::Window* dialogShowing(const std::string& key) {
    for (auto* w : Gtk::Window::list_toplevels())
      if (w != &window && w->get_visible() && core::findByKey(*w, key)) return w;
    return nullptr;
  }
  std::vector<DMDataSource> stored() {
    auto sources = run([&] { return documentsService->getDMDataSourceByDocumentId(Tsid(kDsrTemplate)); });
    return sources ? sources->values() : std::vector<DMDataSource>{};
  }

  std::shared_ptr<dss::testing::SchemaSource> schema = std::make_shared<dss::testing::SchemaSource>("dynamicTablesDataSource");
  std::shared_ptr<SectionSources> sources = std::make_shared<SectionSources>(schema);
  std::shared_ptr<DocumentSetupServiceImpl> setup;
  std::shared_ptr<DocumentSetupBloc> bloc;
  Gtk::Window window;
  platform::ui::OverlayHost overlay;
  DocumentInfoDataSources* section = nullptr;
};

TEST_F(DataSourceSectionView, ADataSourceIsAddedBySideSheetAndTheStoredOneDeletedAfterItsWarning) {
  ASSERT_TRUE(turn([&] { return find("dm_datasource_row:" + Tsid(kDsrSource).toString()) != nullptr; }));
  EXPECT_TRUE(ut::showsText(window, "ds"));
  EXPECT_TRUE(ut::showsText(window, "2  tables"));
  EXPECT_TRUE(ut::showsText(window, " (Optional)"));
  look(window, "1_section");

  // Added: Staff ticked as the main table (nothing relates to it), the default name kept.
  clickKey("dm_datasource_add");
  ASSERT_TRUE(turn([&] { return find("dm_datasource_dialog_table:" + Tsid(30).toString()) != nullptr; }));
  auto* save = dynamic_cast<Gtk::Button*>(find("dm_datasource_dialog_save"));
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->get_sensitive()) << "no main table yet";
  clickKey("dm_datasource_dialog_table:" + Tsid(10).toString());
  ASSERT_TRUE(turn([&] {
    auto* clubs = dynamic_cast<Gtk::CheckButton*>(find("dm_datasource_dialog_table:" + Tsid(20).toString()));
    return clubs && clubs->get_active() && !clubs->get_sensitive();
  })) << "Clubs comes along with Players, and cannot be changed alone";
  EXPECT_NE(find("dm_datasource_dialog_related:" + Tsid(20).toString()), nullptr);
  {
    // A name that fits carries no tooltip of its own.
    std::vector<Gtk::Widget*> pending{find("dm_datasource_dialog_table:" + Tsid(30).toString())};
    while (!pending.empty()) {
      Gtk::Widget* w = pending.back();
      pending.pop_back();
      ASSERT_NE(w, nullptr);
      EXPECT_FALSE(w->get_mapped() && w->get_has_tooltip()) << w->get_name();
      if (auto* c = dynamic_cast<Gtk::Container*>(w))
        for (Gtk::Widget* child : c->get_children()) pending.push_back(child);
    }
  }
  look(window, "2_side_sheet");
  clickKey("dm_datasource_dialog_table:" + Tsid(10).toString());
  ASSERT_TRUE(turn([&] {
    auto* staff = dynamic_cast<Gtk::CheckButton*>(find("dm_datasource_dialog_table:" + Tsid(30).toString()));
    return staff && staff->get_sensitive();
  }));
  clickKey("dm_datasource_dialog_table:" + Tsid(30).toString());
  ASSERT_TRUE(turn([&] { return save->get_sensitive(); }));
  clickKey("dm_datasource_dialog_save");
  ASSERT_TRUE(turn([&] { return stored().size() == 2; })) << "stored through the setup";
  const auto added = stored()[1];
  EXPECT_EQ(added.name, DataSourceNameHelper::getNextDefaultName({"ds"})) << "the default name, untouched";
  EXPECT_EQ(added.mainTable, Tsid(30));
  EXPECT_EQ(added.tables, std::vector<Tsid>{Tsid(30)});
  ASSERT_TRUE(turn([&] { return find("dm_datasource_row:" + added.id.toString()) != nullptr; }));
  EXPECT_TRUE(ut::showsText(window, "1  table"));

  // Deleted: the confirmation, then the warning naming Alpha and counting Bravo's formula; confirming deletes.
  clickKey("dm_datasource_delete:" + Tsid(kDsrSource).toString());
  ASSERT_TRUE(turn([&] { return dialogShowing("dm_datasource_delete_confirm") != nullptr; }));
  clickKey("dm_datasource_delete_confirm");
  ASSERT_TRUE(turn([&] { return dialogShowing("dm_delete_dependents_confirm") != nullptr; }));
  auto* warning = dialogShowing("dm_delete_dependents_confirm");
  EXPECT_TRUE(ut::showsText(*warning, "Delete data source"));
  bool namesAlpha = false, namesBravo = false, counts = false;
  for (const auto& text : ut::labelsUnder(*warning)) {
    namesAlpha = namesAlpha || text.find("Alpha") != std::string::npos;
    namesBravo = namesBravo || text.find("Bravo") != std::string::npos;
    counts = counts || text.find("1 more formula in a document you cannot open") != std::string::npos;
  }
  EXPECT_TRUE(namesAlpha);
  EXPECT_FALSE(namesBravo) << "a document the user may not read is not named";
  EXPECT_TRUE(counts);
  look(*warning, "3_warning");
  EXPECT_EQ(stored().size(), 2u) << "nothing goes before the user confirms";
  clickKey("dm_delete_dependents_confirm");
  ASSERT_TRUE(turn([&] { return stored().size() == 1; }));
  EXPECT_EQ(stored()[0].id, added.id);
  ASSERT_TRUE(turn([&] { return find("dm_datasource_row:" + Tsid(kDsrSource).toString()) == nullptr; }));
  look(window, "4_deleted");
}

TEST_F(DataSourceSectionView, ADraftFormShowsItsOneDataSourceBareAndADraftFreeDocumentLosesOneWithoutACheck) {
  {
    async::Loop::Scope scope(host.loop);
    bloc->add<StartDocumentCreation>();
  }
  ASSERT_TRUE(turn([&] { return bloc->state().isCreation(); }));
  DMDataSource squad;
  squad.id = Tsid(9100);
  squad.name = "Squad";
  squad.tables = {Tsid(10)};
  squad.numberOfTables = 1;
  squad.sourceName = "dynamicTablesDataSource";
  squad.mainTable = Tsid(10);
  auto draftOf = [&](DocumentType type) {
    DraftDocument draft = *bloc->state().model.documentBeingCreated;
    draft.type = type;
    return draft.addOrUpdateDMDataSource(squad);
  };
  {
    async::Loop::Scope scope(host.loop);
    bloc->add<UpdateDocumentBeingCreated>(draftOf(DocumentType::form));
  }
  const std::string row = "dm_datasource_row:" + squad.id.toString();
  ASSERT_TRUE(turn([&] { return find(row) != nullptr && ut::showsText(window, " (Mandatory)"); }));
  EXPECT_EQ(find("dm_datasource_edit:" + squad.id.toString()), nullptr) << "a form's data source is not edited here";
  EXPECT_EQ(find("dm_datasource_delete:" + squad.id.toString()), nullptr);
  EXPECT_EQ(find("dm_datasource_add"), nullptr) << "a form has one data source";
  look(window, "5_draft_form");

  // Another type starts without data sources; the free draft then gets one.
  {
    async::Loop::Scope scope(host.loop);
    bloc->add<UpdateDocumentBeingCreated>(draftOf(DocumentType::free));
  }
  ASSERT_TRUE(turn([&] { return find(row) == nullptr && find("dm_datasource_add"); }));
  {
    async::Loop::Scope scope(host.loop);
    bloc->add<UpdateDocumentBeingCreated>(draftOf(DocumentType::free));
  }
  ASSERT_TRUE(turn([&] { return find("dm_datasource_delete:" + squad.id.toString()) && find("dm_datasource_add"); }));
  clickKey("dm_datasource_delete:" + squad.id.toString());
  ASSERT_TRUE(turn([&] { return dialogShowing("dm_datasource_delete_confirm") != nullptr; }));
  clickKey("dm_datasource_delete_confirm");
  ASSERT_TRUE(turn([&] {
    const auto& draft = bloc->state().model.documentBeingCreated;
    return draft && !draft->dmDataSources.contains(squad.id);
  })) << "a draft's data source goes once confirmed";
  EXPECT_EQ(dialogShowing("dm_delete_dependents_confirm"), nullptr) << "nothing stored can depend on a draft";
  ASSERT_TRUE(turn([&] { return find("dm_datasource_empty") != nullptr; }));
  EXPECT_TRUE(ut::showsText(window, "No data source"));
  EXPECT_EQ(stored().size(), 1u) << "the stored template is untouched";
}

TEST_F(DataSourceSectionView, ASheetEditingADataSourceOfAnotherDocumentFollowsItAndClosesWhenItIsDeletedElsewhere) {
  // The editor's template is such a document: the sheet hears of its data sources only through the request.
  ASSERT_TRUE(turn([&] { return !stored().empty(); }));
  const DMDataSource edited = stored()[0];
  std::optional<async::StreamController<OrderedMap<DMDataSource>>> document;
  EditDataSourceRequest request;
  request.dataSources = sources;
  request.documentType = DocumentType::free;
  request.locale = core::Locale("en");
  describeEditedDataSource(request, {edited}, edited);
  request.followDataSources = [&](EditDataSourceRequest::DataSourcesListener listener) {
    return document->stream().listen([listener](OrderedMap<DMDataSource> held) { listener(held); });
  };
  bool confirmed = false;
  {
    async::Loop::Scope scope(host.loop);
    document.emplace(async::StreamController<OrderedMap<DMDataSource>>::broadcast());
    editDataSource(*section, request, [&](EditedDataSource) { confirmed = true; });
  }
  auto nameShown = [&] {
    auto* entry = dynamic_cast<Gtk::Entry*>(find("dm_datasource_dialog_name"));
    return entry ? std::optional<std::string>(entry->get_text()) : std::nullopt;
  };
  ASSERT_TRUE(turn([&] { return nameShown() == edited.name; }));
  auto send = [&](std::optional<DMDataSource> source) {
    OrderedMap<DMDataSource> held;
    if (source) held.put(source->id, *source);
    async::Loop::Scope scope(host.loop);
    document->add(held);
  };
  send(edited);
  DMDataSource renamed = edited;
  renamed.name = "Squad";
  send(renamed);
  ASSERT_TRUE(turn([&] { return nameShown() == std::optional<std::string>("Squad"); })) << "renamed elsewhere";

  send(std::nullopt);
  ASSERT_TRUE(turn([&] { return !nameShown(); })) << "the sheet closes once the data source is gone";
  EXPECT_TRUE(turn([&] { return ut::showsText(window, "The data source was deleted by another user."); }));
  EXPECT_FALSE(confirmed);
  async::Loop::Scope scope(host.loop);
  document->close().ignore();
}

}  // namespace
}  // namespace veltra::document_manager
