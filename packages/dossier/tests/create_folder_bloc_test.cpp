// The create-and-edit folder sheet's state over the real dossier service: the sheet's own check of sibling names,
// the service's refusals and failures, renames, and the sibling names read again from another device's folders.

#include <gtest/gtest.h>

#include "editor_bloc_support.h"
#include "veltra/dossier/create_folder_bloc.h"

namespace veltra::dossier::create_folder {
namespace {

class CreateFolderBlocTest : public testing::EditorBlocTest<CreateFolderBloc, CreateFolderState> {
 protected:
  void open(Tsid dividerId, std::optional<Tsid> parent, std::optional<Tsid> folderId, std::optional<std::string> name,
            std::vector<std::string> siblings) {
    makeBloc(dossier);
    send([&] { bloc->add<CreateFolderInitializer>(dividerId, parent, folderId, name, siblings); });
    ASSERT_TRUE(state().isLoaded());
  }
  // Submits and waits for the outcome.
  void submit(const std::string& text) {
    send([&] { bloc->addSubmission(text); }, [&] { return state().createFolderStatus != CreateFolderStatus::none; });
  }
  std::string fieldError() { return state().model.createFolderError.value_or("<none>"); }
  std::string snackText() { return state().errorMessage ? state().errorMessage->message : "<none>"; }
};

TEST(CreateFolderModel, ConfirmNeedsATrimmedNewNameAndSiblingsCompareNormalised) {
  struct Case {
    const char* text;
    std::optional<std::string> current;
    bool enabled;
  };
  for (const auto& c : std::vector<Case>{{"", std::nullopt, false},
                                          {"   ", std::nullopt, false},
                                          {" Plays ", std::nullopt, true},
                                          {"Plays", std::string("Plays"), false},
                                          {"  Plays  ", std::string("Plays"), false},
                                          {"plays", std::string("Plays"), true}}) {
    EXPECT_EQ(canSubmitFolderName(c.text, c.current), c.enabled) << "'" << c.text << "'";
  }
  CreateFolderBlocModel model;
  model.foldersNamesInSameLevel = {"Análise", "Jogos"};
  for (std::string taken : {"analise", " ANÁLISE ", "Analisé", "JOGOS"}) EXPECT_TRUE(model.nameIsTaken(taken)) << taken;
  EXPECT_FALSE(model.nameIsTaken("Análises"));
}

TEST(CreateFolderModel, SiblingNamesAreReadAgainUnlessTheParentIsGone) {
  auto make = [](std::int64_t id, std::optional<std::int64_t> parent, std::string name) {
    DividerFolderDto f;
    f.id = Tsid(id);
    if (parent) f.parentId = Tsid(*parent);
    f.name = std::move(name);
    return f;
  };
  std::vector<DividerFolderDto> folders{make(1, std::nullopt, "Top"), make(2, 1, "Left"), make(3, 1, "Right"),
                                        make(4, 2, "Deeper")};
  CreateFolderBlocModel underTop;
  underTop.parentFolderId = Tsid(1);
  underTop.foldersNamesInSameLevel = {"old"};
  EXPECT_EQ(underTop.withSiblingNamesFrom(folders)->foldersNamesInSameLevel, (std::vector<std::string>{"Left", "Right"}));
  CreateFolderBlocModel atTopLevel;
  atTopLevel.foldersNamesInSameLevel = {"Top"};
  EXPECT_TRUE(atTopLevel.withSiblingNamesFrom(folders)->foldersNamesInSameLevel.empty());
  CreateFolderBlocModel underGone;
  underGone.parentFolderId = Tsid(99);
  EXPECT_FALSE(underGone.withSiblingNamesFrom(folders).has_value());
}

TEST_F(CreateFolderBlocTest, ATakenNameFailsUnderTheFieldWithoutReachingTheStore) {
  auto d = divider("Season");
  auto top = folder(d.id, "Top");
  folder(d.id, "Análise", top.id);
  open(d.id, top.id, std::nullopt, std::nullopt, {"Análise"});
  EXPECT_EQ(state().model.mode, CreateFolderMode::create);
  const auto stored = count("dossier__folder");
  submit(" analise ");
  EXPECT_EQ(state().createFolderStatus, CreateFolderStatus::failure);
  EXPECT_EQ(fieldError(), "Chosen name is already in use. Please choose another name");
  EXPECT_EQ(snackText(), "<none>");
  EXPECT_EQ(count("dossier__folder"), stored);

  // The next submission clears the field's error first and stores the trimmed name last in its level.
  submit("  Jogos  ");
  EXPECT_EQ(state().createFolderStatus, CreateFolderStatus::success);
  EXPECT_EQ(fieldError(), "<none>");
  auto children = reread(d.id).folder(top.id);
  ASSERT_NE(children, nullptr);
  bool found = false;
  for (const auto& f : reread(d.id).allFolders) {
    if (f.name == "Jogos") {
      found = true;
      EXPECT_EQ(f.parentId, std::optional<Tsid>(top.id));
      EXPECT_EQ(f.positionInLevel, 1);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(CreateFolderBlocTest, TheServiceRefusalIsASnackMessageInTheConfiguredLanguage) {
  configuredLocale = core::Locale("pt", "PT");
  auto d = divider("Season");
  auto top = folder(d.id, "Top");
  open(d.id, top.id, std::nullopt, std::nullopt, {});
  folder(d.id, "Vídeos", top.id);  // made elsewhere after the sheet opened
  submit("videos");
  EXPECT_EQ(state().createFolderStatus, CreateFolderStatus::failure);
  EXPECT_EQ(snackText(), "Nome escolhido já está em uso. Por favor, escolha outro nome");
  EXPECT_EQ(fieldError(), "<none>");
  EXPECT_EQ(headerTitle(state().model.mode, bloc->texts()), "Criar pasta");
  EXPECT_EQ(primaryButtonText(state().model.mode, bloc->texts()), "Criar");
}

TEST_F(CreateFolderBlocTest, EditRenamesInPlaceAndAGoneFolderGivesTheGenericMessage) {
  auto d = divider("Season");
  auto a = folder(d.id, "A");
  folder(d.id, "B");
  auto a1 = folder(d.id, "Old name", a.id);
  open(d.id, std::nullopt, a1.id, std::string("Old name"), {"Old name", "Other"});
  EXPECT_EQ(state().model.mode, CreateFolderMode::edit);
  EXPECT_EQ(headerTitle(state().model.mode, bloc->texts()), "Edit folder");
  EXPECT_EQ(primaryButtonText(state().model.mode, bloc->texts()), "Save");
  submit("other");
  EXPECT_EQ(fieldError(), "Chosen name is already in use. Please choose another name");
  submit("New name");
  EXPECT_EQ(state().createFolderStatus, CreateFolderStatus::success);
  auto renamed = run([&] { return dossier->getFolder(a1.id); });
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->name, "New name");
  EXPECT_EQ(renamed->parentId, std::optional<Tsid>(a.id));
  EXPECT_EQ(renamed->positionInLevel, 0);

  closeBloc();
  run([&] { return dossier->removeFolder(a1.id); });
  open(d.id, std::nullopt, a1.id, std::string("New name"), {});
  submit("Newer");
  EXPECT_EQ(state().createFolderStatus, CreateFolderStatus::failure);
  EXPECT_EQ(snackText(), "Unable to complete operation");
}

TEST_F(CreateFolderBlocTest, NothingHappensBeforeTheSheetIsLoaded) {
  makeBloc(dossier);
  send([&] { bloc->add<CreateFolder>("Early"); });
  EXPECT_EQ(state().kind, CreateFolderStateKind::initial);
  EXPECT_EQ(count("dossier__folder"), 0);
  auto d = divider("Season");
  send([&] { bloc->add<CreateFolderInitializer>(d.id, std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{}); });
  const auto seen = states->size();
  send([&] { bloc->add<CreateFolderInitializer>(d.id, std::nullopt, std::nullopt, std::nullopt, std::vector<std::string>{}); });
  EXPECT_EQ(states->size(), seen);
}

TEST_F(CreateFolderBlocTest, SiblingsMadeElsewhereCountAndAGoneParentOrDividerIsTold) {
  auto d = divider("Season");
  auto top = folder(d.id, "Top");
  open(d.id, top.id, std::nullopt, std::nullopt, {});
  send([&] { bloc->add<ActivateAutomaticUIUpdates>(d.id); });
  auto names = [&] { return state().model.foldersNamesInSameLevel; };
  folder(d.id, "Vídeos", top.id);
  folder(d.id, "Elsewhere");  // another level: not a sibling
  ASSERT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"Vídeos"}; }));
  // The sheet's own check refuses the name now, before the store is asked.
  const auto stored = count("dossier__folder");
  submit("videos");
  EXPECT_EQ(state().createFolderStatus, CreateFolderStatus::failure);
  EXPECT_EQ(fieldError(), "Chosen name is already in use. Please choose another name");
  EXPECT_EQ(snackText(), "<none>");
  EXPECT_EQ(count("dossier__folder"), stored);

  // The parent goes: told, the sheet stays, the names are kept.
  run([&] { return dossier->removeFolder(top.id); });
  ASSERT_TRUE(pumpUntil([&] {
    return snackText() == "The parent folder of the sub-folder you are trying to create was deleted by another user.";
  }));
  EXPECT_FALSE(state().errorMessage->shouldClose);
  EXPECT_EQ(names(), std::vector<std::string>{"Vídeos"});

  // The divider goes: told, and the sheet is asked to close.
  run([&] { return dossier->deleteDivider(d.id); });
  ASSERT_TRUE(pumpUntil([&] { return snackText() == "The divider was deleted by another user."; }));
  EXPECT_TRUE(state().errorMessage->shouldClose);
}

TEST_F(CreateFolderBlocTest, ATopLevelSheetHasNoSiblingsToCheck) {
  configuredLocale = core::Locale("pt", "PT");
  auto d = divider("Season");
  open(d.id, std::nullopt, std::nullopt, std::nullopt, {"Stale"});
  send([&] { bloc->add<ActivateAutomaticUIUpdates>(d.id); });
  folder(d.id, "Top");
  ASSERT_TRUE(pumpUntil([&] { return state().model.foldersNamesInSameLevel.empty(); }));
  run([&] { return dossier->deleteDivider(d.id); });
  ASSERT_TRUE(pumpUntil([&] { return snackText() == "O separador foi eliminado por outro utilizador."; }));
}

}  // namespace
}  // namespace veltra::dossier::create_folder
