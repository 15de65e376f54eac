// Form templates and form documents on a real encrypted file: their dates, their active-only updates, the
// literal name prefixes, the layout stream and the data-view references.

#include "veltra/persistence/database/daos/document_manager/form_daos.h"

#include "module_fixture.h"

namespace veltra::persistence::testing {
namespace {

NewForm form(std::int64_t id, std::string name, std::optional<DateTime> created = std::nullopt) {
  NewForm f;
  f.id = Tsid(id);
  f.name = std::move(name);
  f.creationDate = created;
  f.dmDsName = "dm";
  f.dsName = "ds";
  f.format = FormatType::a4;
  f.mainTableId = Tsid(3);
  f.ownerId = Tsid(7);
  f.tablesIds = {Tsid(3), Tsid(4)};
  return f;
}

class FormDaosTest : public ModuleDaoTest {
 protected:
  void addTemplate(NewForm f) {
    transaction<FormTemplateDao>([f](auto dao) { return dao->insertFormTemplate(f); });
  }
};

TEST_F(FormDaosTest, TemplatesKeepTheirDatesAndOnlyActiveOnesChange) {
  EXPECT_TRUE(read<FormTemplateDao>([](auto dao) { return dao->getActiveTemplatesMetadata(); }).empty());
  DateTime given(std::chrono::microseconds(1'700'000'000'123'456));
  auto dated = transaction<FormTemplateDao>([given](auto dao) { return dao->insertFormTemplate(form(1, "A", given)); });
  EXPECT_EQ(dated.creationDate, given);
  EXPECT_EQ(dated.lastModificationDate, given);
  EXPECT_EQ(dated.tablesIds, (TsidsList{{Tsid(3), Tsid(4)}}));
  auto fresh = transaction<FormTemplateDao>([](auto dao) { return dao->insertFormTemplate(form(2, "B")); });
  EXPECT_GT(fresh.creationDate, given);
  EXPECT_EQ(fresh.lastModificationDate, fresh.creationDate) << "a new form was last modified when it was made";
  EXPECT_EQ(fresh.status, "ACTIVE");

  auto touched = transaction<FormTemplateDao>([](auto dao) { return dao->updateFormTemplate(Tsid(1), FormChanges{}); });
  ASSERT_TRUE(touched);
  EXPECT_GT(touched->lastModificationDate, given) << "an update without values still marks the modification";
  EXPECT_EQ(touched->name, "A");
  JsonObject layout(Json{{"columns", 2}});
  auto changed = transaction<FormTemplateDao>(
      [layout](auto dao) { return dao->updateFormTemplate(Tsid(1), FormChanges{.status = "DELETED", .uiConfigs = layout}); });
  EXPECT_EQ(changed->uiConfigs, layout);

  auto before = changeLogs("document_manager__form_templates").size();
  for (std::int64_t id : {1, 99}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(transaction<FormTemplateDao>([id](auto dao) { return dao->updateFormTemplate(Tsid(id), FormChanges{.name = "x"}); }),
              std::nullopt);
  }
  EXPECT_EQ(changeLogs("document_manager__form_templates").size(), before) << "nothing written";
  EXPECT_EQ(read<FormTemplateDao>([](auto dao) { return dao->getFormTemplate(Tsid(1)); }), std::nullopt);
  EXPECT_EQ(read<FormTemplateDao>([](auto dao) { return dao->getFormTemplateFormat(Tsid(1)); }), FormatType::a4)
      << "whatever the status";
  EXPECT_THROW(read<FormTemplateDao>([](auto dao) { return dao->getFormTemplateFormat(Tsid(99)); }), SqlError);
  auto active = read<FormTemplateDao>([](auto dao) { return dao->getActiveTemplatesMetadata(); });
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active.at(Tsid(2)).name, "B");
  EXPECT_EQ(active.at(Tsid(2)).creationDate, fresh.creationDate);
}

TEST_F(FormDaosTest, NamePrefixesMatchLiterallyFollowedByASpace) {
  std::int64_t id = 1;
  for (std::string name : {"Form", "Form 1", "Form 2", "Formal 1", "Forms 1", "Form_ 1", "Form% 1", "Form 3"}) {
    addTemplate(form(id++, name));
  }
  transaction<FormTemplateDao>([](auto dao) { return dao->updateFormTemplate(Tsid(8), FormChanges{.status = "DELETED"}); });
  struct Case {
    std::string prefix;
    std::vector<std::string> names;
  };
  for (const auto& c : std::vector<Case>{{"Form", {"Form 1", "Form 2"}},
                                         {"Form_", {"Form_ 1"}},
                                         {"Form%", {"Form% 1"}},
                                         {"For", {}},
                                         {"%", {}}}) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(read<FormTemplateDao>([p = c.prefix](auto dao) { return dao->getTemplatesNamesWithPrefix(p); }), c.names);
  }
  EXPECT_EQ(read<FormTemplateDao>([](auto dao) { return dao->getTemplateNameById(Tsid(2)); }), "Form 1");
}

TEST_F(FormDaosTest, FormDocumentsBelongToOneTemplateAndStreamTheirLayout) {
  addTemplate(form(1, "T"));
  addTemplate(form(2, "U"));
  auto doc = transaction<FormDao>([](auto dao) { return dao->insertFormDocument(form(10, "D"), Tsid(1)); });
  EXPECT_EQ(doc.templateId, Tsid(1));
  transaction<FormDao>([](auto dao) { return dao->insertFormDocument(form(11, "E"), Tsid(2)); });
  EXPECT_THROW(transaction<FormDao>([](auto dao) { return dao->insertFormDocument(form(12, "F"), Tsid(1)); }), SqlError)
      << "one form document per template";

  auto layouts = collect<FormDao, JsonObject>([](auto dao) { return dao->watchFormUiConfigs(Tsid(10)); }, &secondary);
  ASSERT_TRUE(pumpUntil([&] { return layouts.values->size() == 2; }));
  settle();
  EXPECT_EQ(layouts.values->size(), 2u) << "the stored value twice before the first change";
  EXPECT_EQ(layouts.values->front(), JsonObject());

  JsonObject layout(Json{{"rows", 1}});
  transaction<FormDao>([layout](auto dao) { return dao->updateFormDocument(Tsid(10), FormChanges{.uiConfigs = layout}); });
  ASSERT_TRUE(pumpUntil([&] { return layouts.values->size() == 3; }));
  EXPECT_EQ(layouts.values->back(), layout);
  transaction<FormDao>([](auto dao) { return dao->updateFormDocument(Tsid(11), FormChanges{.name = "other"}); });
  ASSERT_TRUE(pumpUntil([&] { return layouts.values->size() == 4; })) << "any commit to the table re-emits";
  cancel(layouts, &secondary);

  transaction<FormDao>([](auto dao) { return dao->updateFormDocument(Tsid(10), FormChanges{.status = "DELETED"}); });
  EXPECT_EQ(read<FormDao>([](auto dao) { return dao->getForm(Tsid(10)); }), std::nullopt);
  EXPECT_EQ(read<FormDao>([](auto dao) { return dao->getFormDocumentByTemplateId(Tsid(1)); })->id, Tsid(10));
  EXPECT_EQ(read<FormDao>([](auto dao) { return dao->getTemplateIdFromInstanceId(Tsid(11)); }), Tsid(2));
  EXPECT_EQ(read<FormDao>([](auto dao) { return dao->getTemplateIdFromInstanceId(Tsid(10)); }), std::nullopt);
  struct Case {
    std::vector<Tsid> ids;
    std::size_t found;
  };
  for (const auto& c : std::vector<Case>{{{}, 0}, {{Tsid(10)}, 0}, {{Tsid(11)}, 1}, {{Tsid(10), Tsid(11)}, 1}}) {
    EXPECT_EQ(read<FormDao>([ids = c.ids](auto dao) { return dao->getFormDocumentsMetadata(ids); }).size(), c.found);
  }
}

TEST_F(FormDaosTest, DataViewReferencesAreOnePerFormAndGoWithTheirReference) {
  addTemplate(form(1, "T"));
  addReference(50);
  addReference(51);
  EXPECT_FALSE(transaction<FormTemplateDao>(
      [](auto dao) { return dao->updateFormTemplateDataViewReferenceByDocumentId(Tsid(1), Tsid(50)); }))
      << "nothing to update, nothing inserted";
  EXPECT_EQ(count("document_manager__form_template_data_view_references"), 0);
  transaction<FormTemplateDao>([](auto dao) { return dao->insertFormTemplateDataViewReference(Tsid(50), Tsid(1), Tsid(5)); });
  EXPECT_THROW(transaction<FormTemplateDao>(
                   [](auto dao) { return dao->insertFormTemplateDataViewReference(Tsid(51), Tsid(1), Tsid(6)); }),
               SqlError);
  EXPECT_TRUE(transaction<FormTemplateDao>(
      [](auto dao) { return dao->updateFormTemplateDataViewReferenceByDocumentId(Tsid(1), Tsid(51)); }));
  EXPECT_EQ(read<FormTemplateDao>([](auto dao) { return dao->getFormTemplateDataViewReferenceByDocumentId(Tsid(1)); })
                .artifactReferenceId,
            Tsid(51));
  // The reference row goes with the artifact reference it holds.
  sql("DELETE FROM references_manager__artifact_references WHERE id = 51");
  EXPECT_THROW(read<FormTemplateDao>([](auto dao) { return dao->getFormTemplateDataViewReferenceByDocumentId(Tsid(1)); }),
               SqlError);
  EXPECT_EQ(transaction<FormTemplateDao>([](auto dao) { return dao->deleteFormTemplateDataViewReferenceByTemplateId(Tsid(1)); }),
            0);

  transaction<FormDao>([](auto dao) -> Future<void> {
    co_await dao->insertFormDocument(form(10, "D"), Tsid(1));
    co_await dao->insertFormDocumentDataViewReference(Tsid(50), Tsid(10), Tsid(7));
  });
  EXPECT_EQ(read<FormDao>([](auto dao) { return dao->getFormDocumentDataViewReferenceByDocumentId(Tsid(10)); }).id, Tsid(7));
  EXPECT_EQ(transaction<FormDao>([](auto dao) { return dao->deleteFormDataViewReferenceByDocumentId(Tsid(10)); }), 1);
  EXPECT_EQ(kinds("document_manager__form_document_data_view_references"), (std::vector<std::string>{"INSERT", "DELETE"}));
}

}  // namespace
}  // namespace veltra::persistence::testing
