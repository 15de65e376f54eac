#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/core/shared/interfaces/module_services.h"
#include "veltra/core/shared/models/artifact_enums.h"
#include "veltra/core/shared/models/artifact_models.h"

namespace veltra::core {
namespace {

using platform::async::Future;

const IconData kOpenIcon{0xE89E, kOutlinedSymbolsFont, std::nullopt};
const IconData kProjectIcon{0xE8F9, kOutlinedSymbolsFont, std::nullopt};

ActionModel makeAction(std::string id, ArtifactActionType type, std::optional<Tsid> coordinate = std::nullopt,
                       std::optional<std::string> templateName = std::nullopt, IconData icon = kOpenIcon) {
  return ActionModel(std::move(icon), kProjectIcon, type, std::move(id),
                     [](const Locale& l) { return l.languageCode == "pt" ? std::string("Abrir") : std::string("Open"); },
                     {}, coordinate, std::move(templateName));
}

// The projects factory of match analysis in miniature: "open" is primary, "delete" sits in the menu.
class ProjectsFactory : public ActionFactory {
 public:
  const std::vector<std::string>& allActionIds() const override { return ids_; }
  mutable int made = 0;

 protected:
  ActionModel makeAction(const std::string& id, Tsid coordinate, const std::optional<MetadataMap>&) const override {
    ++made;
    if (id == "open") return core::makeAction("open", ArtifactActionType::primaryAction, coordinate);
    return core::makeAction("delete", ArtifactActionType::menuAnchor, coordinate, std::nullopt, outlinedDeleteIcon());
  }

 private:
  std::vector<std::string> ids_{"open", "delete"};
};

std::vector<std::string> ids(const std::vector<ActionModel>& actions) {
  std::vector<std::string> out;
  for (const auto& a : actions) out.push_back(a.actionIdentifier);
  return out;
}

TEST(ActionsByCoordinateAndFactory, PicksTheActionsAskedFor) {
  ProjectsFactory factory;
  const Tsid coordinate(77);
  struct Case {
    const char* label;
    const ActionFactory* factory;
    std::optional<std::string> actionId;
    std::vector<std::string> primary;
    std::vector<std::string> menu;
  };
  const std::vector<Case> cases{
      {"every action", &factory, std::nullopt, {"open"}, {"delete"}},
      {"one action", &factory, "delete", {}, {"delete"}},
      {"unknown action", &factory, "share", {}, {}},
      {"no factory", nullptr, std::nullopt, {}, {}},
      {"no factory with an action", nullptr, "open", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto [id, byType] =
        ServiceWithActionsAvailableForExternalModules::getActionsByArtifactCoordinateIdAndFactory(coordinate, c.factory,
                                                                                                 c.actionId);
    EXPECT_EQ(id, coordinate);
    EXPECT_EQ(byType.count(ArtifactActionType::global), 0u);
    EXPECT_EQ(byType.count(ArtifactActionType::primaryAction), c.primary.empty() ? 0u : 1u);
    EXPECT_EQ(byType.count(ArtifactActionType::menuAnchor), c.menu.empty() ? 0u : 1u);
    if (!c.primary.empty()) {
      EXPECT_EQ(ids(byType[ArtifactActionType::primaryAction]), c.primary);
    }
    if (!c.menu.empty()) {
      EXPECT_EQ(ids(byType[ArtifactActionType::menuAnchor]), c.menu);
    }
    for (const auto& [type, actions] : byType) {
      for (const auto& a : actions) EXPECT_EQ(a.artifactCoordinateId, coordinate);
    }
  }
}

TEST(ActionFactory, RefusesUnknownIdentifiersAndGroupsInDeclaredOrder) {
  ProjectsFactory factory;
  try {
    (void)factory.createAction("archive", Tsid(1));
    FAIL() << "an unknown action was created";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown action: archive");
  }
  EXPECT_EQ(factory.made, 0);
  EXPECT_TRUE(factory.hasAction("open"));
  EXPECT_FALSE(factory.hasAction("Open"));

  // Two actions of one type keep the factory's order.
  class TwoMenuActions : public ActionFactory {
   public:
    const std::vector<std::string>& allActionIds() const override { return ids_; }

   protected:
    ActionModel makeAction(const std::string& id, Tsid c, const std::optional<MetadataMap>&) const override {
      return core::makeAction(id, ArtifactActionType::menuAnchor, c);
    }

   private:
    std::vector<std::string> ids_{"rename", "duplicate", "delete"};
  } menu;
  auto all = menu.createAllActions(Tsid(5));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(ids(all[ArtifactActionType::menuAnchor]), (std::vector<std::string>{"rename", "duplicate", "delete"}));
}

TEST(ActionModel, NameAndEquality) {
  auto plain = makeAction("open", ArtifactActionType::primaryAction, Tsid(1));
  auto fromTemplate = makeAction("open", ArtifactActionType::primaryAction, Tsid(1), "Match report");
  EXPECT_EQ(plain.getName(Locale("pt", "PT")), "Abrir");
  EXPECT_EQ(plain.getName(Locale("en")), "Open");
  EXPECT_EQ(fromTemplate.getName(Locale("pt", "PT")), "Match report");

  // Equality ignores the resolver and the callback but not the coordinate.
  auto sameButCallback = plain;
  sameButCallback.nameResolver = [](const Locale&) { return std::string("other"); };
  sameButCallback.callback = [](Tsid, std::optional<std::string>, ViewContext*, std::optional<Tsid>,
                                std::optional<MetadataMap>) { return Future<void>::value(); };
  EXPECT_EQ(plain, sameButCallback);
  EXPECT_NE(plain, makeAction("open", ArtifactActionType::primaryAction, Tsid(2)));
  EXPECT_NE(plain, fromTemplate);
  EXPECT_NE(plain, makeAction("open", ArtifactActionType::menuAnchor, Tsid(1)));
  auto otherArtifactIcon = plain;
  otherArtifactIcon.artifactIcon = kOpenIcon;
  EXPECT_NE(plain, otherArtifactIcon);
}

TEST(ArtifactMetadata, EqualityCoversEveryFieldAndCopyReplacesOnlyMetadata) {
  ArtifactMetadata base(Tsid(10), "Week 3 drills", "exercises_editor", kProjectIcon, Tsid(4));
  EXPECT_EQ(base.metadata(), std::nullopt);
  auto tagged = base.withMetadata(MetadataMap{{"cell", 3}});
  EXPECT_NE(base, tagged);
  EXPECT_EQ(tagged.name(), base.name());
  EXPECT_EQ(tagged.ownerId(), base.ownerId());
  EXPECT_EQ(tagged.metadata()->at("cell"), 3);
  EXPECT_EQ(tagged.withMetadata(std::nullopt), base);
  EXPECT_NE(base, ArtifactMetadata(Tsid(10), "Week 3 drills", "exercises_editor", kProjectIcon));
  EXPECT_NE(base, ArtifactMetadata(Tsid(10), "Week 3 drills", "dossier", kProjectIcon, Tsid(4)));
}

TEST(ModuleServiceNames, AreBuiltFromTheModuleNameAsGiven) {
  struct Case {
    std::string built;
    const char* expected;
  };
  const std::vector<Case> cases{
      {BaseService::getInstanceNameForModuleName("NavigationBar"), "service-NavigationBar"},
      {ServiceWithActionsAvailableForExternalModules::getInstanceNameForModuleName("match_analysis"),
       "service_with_actions-match_analysis"},
      {ServiceWithArtifactsAvailableForExternalModules::getInstanceNameForModuleName("document_manager"),
       "service_with_exported_artifacts-document_manager"},
      {EmbeddableArtifactsProvider::getInstanceNameForModuleName("document_manager"),
       "embeddable_artifacts-document_manager"},
      {ArtifactSubtypeResolver::getInstanceName("flows"), "artifact_subtype_resolver-flows"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.built, c.expected);
  EXPECT_NE(BaseService::getInstanceNameForModuleName("navigationbar"), "service-NavigationBar");
}

TEST(SharedEnumerations, TextFormsAndMemberLookup) {
  EXPECT_EQ(enumText(ArtifactReferenceType::association), "ArtifactReferenceType.association");
  EXPECT_EQ(enumText(ArtifactReferenceType::moduleInternalUsage), "ArtifactReferenceType.moduleInternalUsage");
  EXPECT_EQ(enumText(ArtifactCoordinateType::module), "ArtifactCoordinateType.module");
  EXPECT_EQ(enumText(ArtifactActionType::primaryAction), "ArtifactActionType.primaryAction");
  EXPECT_EQ(enumText(UpdateKind::delete_), "UpdateKind.delete");
  EXPECT_EQ(enumText(TreeTraversalMode::postOrder), "TreeTraversalMode.postOrder");
  EXPECT_EQ(enumText(PersistenceMode::persistChangesAutomatically), "PersistenceMode.persistChangesAutomatically");
  EXPECT_EQ(enumMemberByName<UpdateKind>("delete"), UpdateKind::delete_);
  EXPECT_EQ(enumMemberByName<ArtifactCoordinateType>("system"), ArtifactCoordinateType::system);
  EXPECT_EQ(enumMemberByName<ArtifactCoordinateType>("System"), std::nullopt);
  // Every member has a distinct name that finds it again.
  for (const auto& [member, name] : EnumMembers<ArtifactActionType>::members) {
    EXPECT_EQ(enumMemberByName<ArtifactActionType>(name), member);
  }
}

TEST(SmallArtifactRecords, CompareByEveryField) {
  ManageAssociatedItemAdapterModel tag{Tsid(1), "Set pieces", IconData{0xE892, kOutlinedSymbolsFont, {}}, Color(0xFF48C865)};
  auto recoloured = tag;
  recoloured.color = Color(0xFFDC2626);
  EXPECT_NE(tag, recoloured);
  auto noIcon = tag;
  noIcon.icon.reset();
  EXPECT_NE(tag, noIcon);

  DMContainerMetadata cell{ContainerSize::unbounded(), Tsid(9), MetadataMap{{"zoom", 1.5}}, false};
  auto flagged = cell;
  flagged.cellFlag = true;
  EXPECT_NE(cell, flagged);
  auto otherMeta = cell;
  otherMeta.metadata = MetadataMap{{"zoom", 2}};
  EXPECT_NE(cell, otherMeta);
  EXPECT_EQ(cell, (DMContainerMetadata{ContainerSize::unbounded(), Tsid(9), MetadataMap{{"zoom", 1.5}}, false}));
}

}  // namespace
}  // namespace veltra::core
