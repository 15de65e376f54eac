// The form repository on a real encrypted file with the whole schema: templates and documents with their layouts,
// names and numbers, data-view reference rows, and deletions that either happen whole or not at all.

#include "veltra/document_manager/form_document/repository/form_repository.h"

#include <gtest/gtest.h>

#include "veltra/document_manager/document_service/document_name_updates.h"
#include "veltra/document_manager/form_document/service/form_name_follower.h"
#include "veltra/persistence/testing/dao_test_support.h"

namespace veltra::document_manager {
namespace {

using namespace persistence::testing;

const Tsid kFormUserId(78);

FormDocument formValue(std::int64_t id, std::string name) {
  FormDocument d;
  d.id = Tsid(id);
  d.ownerId = Tsid(5);  // the store takes the signed-in user
  d.name = std::move(name);
  d.format = persistence::FormatType::a4;
  d.dmDataSource.id = Tsid(id);
  d.dmDataSource.name = "Squad";
  d.dmDataSource.sourceName = "dynamicTablesDataSource";
  d.dmDataSource.mainTable = Tsid(300);
  d.dmDataSource.tables = {Tsid(300), Tsid(301)};
  d.dmDataSource.numberOfTables = 2;
  return d;
}

FormUiConfigs layoutOf(std::vector<std::int64_t> tables) {
  FormPathColumns paths;
  for (auto t : tables) {
    auto table = std::make_shared<persistence::data_sources::PlainDataSourceTable>(
        Tsid(t), "t", std::vector<persistence::data_sources::DataSourceColumnPtr>{});
    paths.emplace_back(FormPath(0, std::nullopt, table), std::vector<persistence::data_sources::DataSourceColumnPtr>{});
  }
  return FormUiConfigs::defaultValue(paths, persistence::Size{793, 1122});
}

class FormRepositoryTest : public DaoTest {
 protected:
  FormRepositoryTest() {
    locator.registerFactory<Tsid>([] { return std::make_shared<Tsid>(kFormUserId); }, "currentUserId");
    references = std::make_shared<artifacts_references::ReferencesServiceImplementation>(
        std::make_shared<artifacts_references::ReferencesRepository>(
            host.logged, host.broker, artifacts_references::localIdGenerator(), persistence::ArtifactOwnersLookup{},
            &locator),
        &locator);
    repository = std::make_shared<FormRepositoryImp>(
        FormRepositoryImp::Dependencies{host.logged, &locator, references, nullptr});
  }

  template <class F>
  auto run(F f) {
    return inWindow(host, all(), f);
  }
  void createTemplate(std::int64_t id, std::string name = "Match sheet") {
    ASSERT_EQ(run([&] { return repository->createFormTemplate(formValue(id, name)); }), Tsid(id));
  }
  Tsid reference(std::int64_t formArtifact, std::int64_t viewArtifact) {
    auto form = run([&] {
      return references->createArtifactCoordinate(Tsid(formArtifact), "document_manager", "form_template", "/", false);
    });
    auto view = run([&] {
      return references->createArtifactCoordinate(Tsid(viewArtifact), "dynamic_database", "data_view", "/", false);
    });
    return run([&] { return references->createReference(view.id, form.id, std::nullopt, false); }).id;
  }
  std::string status(const std::string& table, std::int64_t id) {
    auto rows = sql("SELECT status FROM " + table + " WHERE id = ?", {Tsid(id).toLong()});
    return std::get<std::string>(rows.rows.at(0).values.at(0));
  }

  // Starts an operation on a repository of its own and lets the repository go at once, as a window closing does
  // while the operation waits on the file; then waits for the operation's outcome.
  template <class F>
  auto withRepositoryLetGo(F start) {
    return run([&] {
      auto own = std::make_shared<FormRepositoryImp>(
          FormRepositoryImp::Dependencies{host.logged, &locator, references, nullptr});
      auto running = start(own);
      own.reset();
      return running;
    });
  }

  platform::locator::Locator locator;
  std::shared_ptr<artifacts_references::ReferencesService> references;
  std::shared_ptr<FormRepositoryImp> repository;
};

// What reading a form's first data ended with: its failure, as the form screen would show it.
Future<std::string> initialDataOutcome(std::shared_ptr<FormRepositoryImp> repository, Tsid formId) {
  std::string text = "read";
  try {
    co_await repository->getFormBlocInitData(formId);
  } catch (const std::exception& e) {
    text = e.what();
  }
  co_return text;
}

TEST_F(FormRepositoryTest, ATemplateGetsItsLayoutMergedAndReadsBackWithItsPage) {
  createTemplate(1);
  // A new template has no layout yet: none, and a setup read cannot convert it.
  EXPECT_EQ(run([&] { return repository->getFormTemplateUiConfigs(Tsid(1)); }), std::nullopt);
  EXPECT_THROW(run([&] { return repository->getActiveFormTemplateForSetupById(Tsid(1)); }), DocumentJsonError);

  run([&] { return repository->updateFormTemplateUiConfigs(Tsid(1), layoutOf({300, 301})); });
  FormUiConfigs onlyRoot = layoutOf({300});
  onlyRoot.maxRows.put(Tsid(300), 9);
  run([&] { return repository->updateFormTemplateUiConfigs(Tsid(1), onlyRoot); });

  auto form = run([&] { return repository->getActiveFormTemplateForSetupById(Tsid(1)); });
  ASSERT_TRUE(form);
  EXPECT_EQ(form->uiConfigs.maxRows.at(Tsid(300)), 9);
  EXPECT_TRUE(form->uiConfigs.maxRows.contains(Tsid(301)));  // kept: the new layout lacks it
  EXPECT_EQ(form->ownerId, kFormUserId);
  EXPECT_EQ(form->height, 297);
  EXPECT_EQ(form->width, 210);
  EXPECT_EQ(static_cast<std::int64_t>(form->logicalPixelsSize.height), 1122);
  EXPECT_EQ(form->dmDataSource.tables, (std::vector<Tsid>{Tsid(300), Tsid(301)}));
  EXPECT_EQ(form->dmDataSource.mainTable, Tsid(300));
  EXPECT_EQ(form->artifactType, FormDocumentArtifactType::template_);

  // A document id or a deleted template stores nothing and fails nothing.
  EXPECT_NO_THROW(run([&] { return repository->updateFormTemplateUiConfigs(Tsid(99), onlyRoot); }));
}

TEST_F(FormRepositoryTest, ADocumentLayoutIsReplacedWholeAndTheDocumentOutlivesItsDeletion) {
  createTemplate(1);
  FormDocument filled = formValue(2, "Match sheet - 1");
  filled.uiConfigs = layoutOf({300, 301});
  ASSERT_EQ(run([&] { return repository->createFormDocument(filled, Tsid(1)); }), Tsid(2));

  run([&] { return repository->updateFormDocumentUiConfigs(Tsid(2), layoutOf({300})); });
  auto document = run([&] { return repository->getActiveFormDocumentForSetupById(Tsid(2)); });
  ASSERT_TRUE(document);
  EXPECT_FALSE(document->uiConfigs.maxRows.contains(Tsid(301)));
  EXPECT_EQ(document->artifactType, FormDocumentArtifactType::instance);
  EXPECT_EQ(run([&] { return repository->getTemplateIdFromInstanceId(Tsid(2)); }), Tsid(1));
  EXPECT_THROW(run([&] { return repository->updateFormDocumentUiConfigs(Tsid(1), layoutOf({300})); }),
               std::runtime_error);

  EXPECT_TRUE(run([&] { return repository->deleteFormDocument(std::nullopt, Tsid(2), {}); }));
  EXPECT_EQ(status("document_manager__form_documents", 2), "DELETED");
  EXPECT_EQ(run([&] { return repository->getActiveFormDocumentForSetupById(Tsid(2)); }), std::nullopt);
  EXPECT_EQ(run([&] { return repository->getTemplateIdFromInstanceId(Tsid(2)); }), std::nullopt);
  auto stillFound = run([&] { return repository->getFormDocumentByTemplateId(Tsid(1)); });
  ASSERT_TRUE(stillFound);
  EXPECT_EQ(stillFound->id, Tsid(2));
}

TEST_F(FormRepositoryTest, RenamingAndNumberingTemplates) {
  createTemplate(1, "Sheet 1");
  createTemplate(3, "Sheet 2");
  createTemplate(4, "Sheet x");
  createTemplate(5, "Sheet10");
  createTemplate(6, "50%_ 7");
  EXPECT_EQ(run([&] { return repository->getNextTemplateNumber("Sheet"); }), 3);
  EXPECT_EQ(run([&] { return repository->getNextTemplateNumber("sheet"); }), 3);  // LIKE ignores ASCII case
  EXPECT_EQ(run([&] { return repository->getNextTemplateNumber("50%_"); }), 8);
  EXPECT_EQ(run([&] { return repository->getNextTemplateNumber("5"); }), 1);  // "%" and "_" are taken literally

  FormDocument filled = formValue(2, "Sheet 1 - 1");
  filled.uiConfigs = layoutOf({300});
  run([&] { return repository->createFormDocument(filled, Tsid(1)); });
  EXPECT_TRUE(run([&] { return repository->updateFormName(Tsid(1), "Renamed"); }));
  EXPECT_TRUE(run([&] { return repository->updateFormName(Tsid(2), "Filled"); }));
  EXPECT_FALSE(run([&] { return repository->updateFormName(Tsid(77), "Nobody"); }));
  EXPECT_EQ(run([&] { return repository->getTemplateNameById(Tsid(1)); }), "Renamed");
  EXPECT_EQ(count("document_manager__form_templates", "name = 'Nobody'"), 0);
  auto metadata = run([&] { return repository->getFormDocumentsMetadata({Tsid(2), Tsid(9)}); });
  ASSERT_EQ(metadata.size(), 1u);
  EXPECT_EQ(metadata[0].name, "Filled");
  EXPECT_TRUE(run([&] { return repository->getFormDocumentsMetadata({}); }).empty());
  EXPECT_EQ(nextFormTemplateNumber({"Sheet 99999999999999999999", "Sheet 4"}, "Sheet"), 5);
}

TEST_F(FormRepositoryTest, ATemplateDeletionHappensWholeOrNotAtAll) {
  createTemplate(1);
  Tsid kept = reference(1, 500);
  ASSERT_EQ(run([&] { return repository->createFormTemplateDataViewReference(Tsid(40), kept, Tsid(1)); }), Tsid(40));
  EXPECT_EQ(run([&] { return repository->getFormTemplateDataViewReferenceId(Tsid(1)); }), kept);

  // The second reference is unknown: the first one's deletion and the status change are undone.
  EXPECT_FALSE(run([&] { return repository->deleteFormTemplate(std::nullopt, Tsid(1), {kept, Tsid(123456)}); }));
  EXPECT_EQ(status("document_manager__form_templates", 1), "ACTIVE");
  EXPECT_EQ(count("references_manager__artifact_references", "id = " + std::to_string(kept.toLong())), 1);

  EXPECT_TRUE(run([&] { return repository->deleteFormTemplate(std::nullopt, Tsid(1), {kept}); }));
  EXPECT_EQ(status("document_manager__form_templates", 1), "DELETED");
  EXPECT_EQ(run([&] { return repository->getTemplateNameById(Tsid(1)); }), std::nullopt);
  EXPECT_EQ(run([&] { return repository->getFormTemplateFormat(Tsid(1)); }), persistence::FormatType::a4);
  EXPECT_THROW(run([&] { return repository->getFormTemplateFormat(Tsid(9)); }), std::exception);
  EXPECT_FALSE(run([&] { return repository->deleteFormTemplate(std::nullopt, Tsid(1), {}); }));  // already deleted
}

TEST_F(FormRepositoryTest, AnOperationWaitingWhenItsRepositoryIsLetGoEndsAsOneOnAKeptRepository) {
  createTemplate(1);
  const Tsid viewReference = reference(1, 500);
  ASSERT_EQ(run([&] { return repository->createFormTemplateDataViewReference(Tsid(40), viewReference, Tsid(1)); }),
            Tsid(40));
  // The form's first data: its row and its reference are read, then its data source is looked for (none here).
  const std::string kept = run([&] { return initialDataOutcome(repository, Tsid(1)); });
  EXPECT_EQ(withRepositoryLetGo([&](auto r) { return initialDataOutcome(r, Tsid(1)); }), kept);

  // A deletion that takes its references one after another, each a wait on the file, lands whole.
  const Tsid other = reference(11, 501);
  EXPECT_TRUE(withRepositoryLetGo([&](auto r) {
    return r->deleteFormTemplate(std::nullopt, Tsid(1), {viewReference, other});
  }));
  EXPECT_EQ(status("document_manager__form_templates", 1), "DELETED");
  EXPECT_EQ(count("references_manager__artifact_references"), 0);
}

TEST_F(FormRepositoryTest, AnOpenFormStoresTheNamesTypedInItsHeaderInOrder) {
  createTemplate(1, "Sheet");
  DocumentNameUpdates names;
  std::vector<std::string> stored, strayStored;
  std::unique_ptr<FormNameFollower> form, stray;
  {
    platform::async::Loop::Scope scope(host.loop);
    auto rename = [this](Tsid id, std::string name) { return repository->updateFormName(id, std::move(name)); };
    form = std::make_unique<FormNameFollower>(names.documentNameUpdatesFor(Tsid(1)), Tsid(1), rename,
                                              [&](const std::string& n) { stored.push_back(n); });
    stray = std::make_unique<FormNameFollower>(names.documentNameUpdatesFor(Tsid(77)), Tsid(77), rename,
                                               [&](const std::string& n) { strayStored.push_back(n); });
    names.requestDocumentNameUpdate(Tsid(1), "First");
    names.requestDocumentNameUpdate(Tsid(77), "Elsewhere");
    names.requestDocumentNameUpdate(Tsid(1), "Second");
  }
  ASSERT_TRUE(pumpUntil([&] { return stored.size() == 2; }));
  settle();
  EXPECT_EQ(stored, (std::vector<std::string>{"First", "Second"}));
  EXPECT_TRUE(strayStored.empty());  // no form 77: dropped, the warning logged
  EXPECT_EQ(run([&] { return repository->getTemplateNameById(Tsid(1)); }), "Second");
  {
    platform::async::Loop::Scope scope(host.loop);
    form.reset();
    stray.reset();
  }
}

}  // namespace
}  // namespace veltra::document_manager
