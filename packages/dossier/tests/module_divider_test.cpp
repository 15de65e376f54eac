// A module's own artifact list over the real dossier service: what the module offers of the asked types, a refresh
// on every state of the module's container, failures told with the list kept, the search, and the double-tap
// window on the window's clock.

#include <gtest/gtest.h>

#include "editor_bloc_support.h"
#include "veltra/dossier/module_divider_bloc.h"
#include "veltra/dossier/module_divider_view.h"
#include "veltra/platform/logging/logging.h"

namespace veltra::dossier::module_divider {
namespace {

using Kind = ModuleDividerStateKind;
using namespace std::chrono_literals;

class ModuleArtifacts : public testing::EditorBlocTest<ModuleDividerBloc, ModuleDividerState> {
 protected:
  void open(std::vector<std::string> types) {
    makeBloc(dossier);
    send([&] { bloc->add<ModuleDividerInitializer>("documents", types); },
         [&] { return state().kind != Kind::initial && state().kind != Kind::loading; });
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& a : state().artifacts) out.push_back(a.name);
    return out;
  }
};

TEST_F(ModuleArtifacts, TheModulesOfferedArtifactsOfTheAskedTypesRefreshedOnEveryStateOfItsContainer) {
  document(41, "Plan");
  document(42, "Report");
  // The coordinate of a type the list does not ask for.
  auto other = run([&] { return references->createArtifactCoordinate(Tsid(43), "documents", "template", "/", false); });
  documents->names[other.id] = "Template";
  open({"document"});
  ASSERT_TRUE(state().isLoaded());
  EXPECT_EQ(names(), (std::vector<std::string>{"Plan", "Report"}));
  EXPECT_TRUE(state().artifacts.front().dateAddedToDivider.has_value()) << "dated by its coordinate";
  EXPECT_TRUE(std::any_of(states->begin(), states->end(), [](const ModuleDividerState& s) { return s.kind == Kind::loading; }));

  // The module's own container changes, whatever the change: the list is read again.
  auto source = std::make_shared<ModuleDividerBloc>(dossier);
  SourceBlocModuleDividerController<ModuleDividerBloc> controller("Documents", source, bloc);
  {
    platform::async::Loop::Scope scope(host.loop);
    controller.startListening();
  }
  document(44, "Minutes");
  send([&] { source->add<ModuleDividerInitializer>("nothing", std::vector<std::string>{}); },
       [&] { return state().artifacts.size() == 3; });
  EXPECT_TRUE(state().isLoaded());

  // A failed refresh keeps the list and tells it.
  documents->failOffers = true;
  send([&] { bloc->add<RefreshModuleDividerArtifacts>(); }, [&] { return state().errorMessage.has_value(); });
  EXPECT_EQ(state().errorMessage->message, "Unable to load artifacts.");
  EXPECT_EQ(state().artifacts.size(), 3u);
  {
    platform::async::Loop::Scope scope(host.loop);
    controller.dispose();
    source->close().ignore();
  }
}

TEST_F(ModuleArtifacts, ARefreshThatEndsAfterANewerOneLeavesTheNewerList) {
  document(41, "Plan");
  open({"document"});
  ASSERT_TRUE(state().isLoaded());
  documents->holdOffers = true;
  send([&] { bloc->add<RefreshModuleDividerArtifacts>(); }, [&] { return documents->heldOfferCount() == 1; });
  document(42, "Report");
  send([&] { bloc->add<RefreshModuleDividerArtifacts>(); }, [&] { return documents->heldOfferCount() == 2; });

  send([&] { documents->releaseOffer(1); }, [&] { return state().artifacts.size() == 2; });
  send([&] { documents->releaseOffer(0); });
  EXPECT_EQ(names(), (std::vector<std::string>{"Plan", "Report"})) << "the older answer came last";
}

TEST_F(ModuleArtifacts, AFailedFirstLoadIsFinalAndAModuleWithoutOffersListsNothing) {
  configuredLocale = core::Locale("pt", "PT");
  documents->failOffers = true;
  open({"document"});
  EXPECT_EQ(state().kind, Kind::error);
  ASSERT_TRUE(state().errorMessage);
  EXPECT_EQ(state().errorMessage->message, "Não foi possível carregar os artefactos.");
  auto errors = states->size();
  documents->failOffers = false;
  send([&] { bloc->add<RefreshModuleDividerArtifacts>(); });
  EXPECT_EQ(states->size(), errors) << "a refresh needs a loaded list";

  std::vector<std::string> severe;
  auto listener = platform::logging::LogHub::instance().addListener([&severe](const platform::logging::LogRecord& r) {
    if (r.level == platform::logging::Level::SEVERE) severe.push_back(r.message);
  });
  auto none = run([&] { return getArtifactsForModule(dossier, "calendar", {"event"}); });
  platform::logging::LogHub::instance().removeListener(listener);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(severe, (std::vector<std::string>{"Service with public artifacts not found for module calendar"}));
}

// A module container whose state stream can fail.
struct FailingSource {
  platform::async::StreamController<int> states = platform::async::StreamController<int>::broadcast();
  platform::async::Stream<int> stream() { return states.stream(); }
};

TEST_F(ModuleArtifacts, AnErrorOfTheModulesStreamIsLoggedAndAsksForNoRefresh) {
  document(41, "Plan");
  open({"document"});
  ASSERT_TRUE(state().isLoaded());
  std::vector<std::string> severe;
  auto listener = platform::logging::LogHub::instance().addListener([&severe](const platform::logging::LogRecord& r) {
    if (r.loggerName == "ModuleDividerControllerInterface: Documents" && r.level == platform::logging::Level::SEVERE) {
      severe.push_back(r.message + ": " + r.error.value_or(""));
    }
  });
  auto source = std::make_shared<FailingSource>();
  SourceBlocModuleDividerController<FailingSource> controller("Documents", source, bloc);
  auto before = states->size();
  {
    platform::async::Loop::Scope scope(host.loop);
    controller.startListening();
    source->states.addError(std::make_exception_ptr(std::runtime_error("the container broke")));
  }
  send([] {});
  EXPECT_EQ(states->size(), before) << "an error is no state";
  {
    platform::async::Loop::Scope scope(host.loop);
    controller.dispose();
    source->states.close().ignore();
  }
  platform::logging::LogHub::instance().removeListener(listener);
  EXPECT_EQ(severe, (std::vector<std::string>{"Error in source bloc stream: the container broke"}));
}

TEST(ModuleArtifactSearch, BlankShowsAllAccentsAndCaseFold) {
  std::vector<DividerArtifactDto> all(3);
  all[0].name = "Análise Sub-19";
  all[1].name = "Treino";
  all[2].name = "ANALISE final";
  auto names = [](const std::vector<DividerArtifactDto>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.name);
    return out;
  };
  EXPECT_EQ(names(artifactsMatching(all, "   ")).size(), 3u);
  EXPECT_EQ(names(artifactsMatching(all, "analise")), (std::vector<std::string>{"Análise Sub-19", "ANALISE final"}));
  EXPECT_TRUE(artifactsMatching(all, "jogo").empty());
}

class DoubleTaps : public testing::DossierTestWindow {};

TEST_F(DoubleTaps, TheWindowIsPerRowAndLasts300Milliseconds) {
  using O = ArtifactTaps::Outcome;
  const Tsid a(1), b(2);
  struct Step {
    Tsid row;
    std::chrono::milliseconds after;  // since the previous tap
  };
  struct Case {
    const char* name;
    bool detect;
    std::vector<Step> taps;
    std::vector<O> outcomes;
  };
  std::vector<Case> cases{
      {"twice on one row", true, {{a, 0ms}, {a, 100ms}}, {O::selected, O::doubleTapped}},
      {"two rows in turn", true, {{a, 0ms}, {b, 50ms}, {a, 50ms}}, {O::selected, O::selected, O::selected}},
      {"A, then B twice", true, {{a, 0ms}, {b, 100ms}, {b, 250ms}}, {O::selected, O::selected, O::doubleTapped}},
      {"three quick taps", true, {{a, 0ms}, {a, 50ms}, {a, 50ms}}, {O::selected, O::doubleTapped, O::selected}},
      {"too slow", true, {{a, 0ms}, {a, 300ms}}, {O::selected, O::selected}},
      {"no double taps wanted", false, {{a, 0ms}, {a, 10ms}}, {O::selected, O::selected}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArtifactTaps taps(c.detect);
    std::vector<O> got;
    for (const auto& step : c.taps) {
      host.clock->advance(step.after);
      settle(std::chrono::milliseconds(5));
      platform::async::Loop::Scope scope(host.loop);
      got.push_back(taps.tap(step.row));
    }
    EXPECT_EQ(got, c.outcomes);
  }
}

}  // namespace
}  // namespace veltra::dossier::module_divider
