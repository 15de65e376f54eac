// The documents module in a signed-in window against the backend stand-in: its tile among the applications opens
// the home at "/setup"; a stored free template pushed at "format/:pid" opens in its frame with its header, whose
// undo and redo follow the editor's edits; the template's first instance is renamed in the header and stored;
// and the header's exit pops the document with the result the home reloads on. The module's export works in the
// shell's window.

#include <gtest/gtest.h>

#include "signed_in_shell.h"
#include "veltra/core/shared/interfaces/window_access.h"
#include "veltra/core/shared/services/locator_names.h"
#include "veltra/core/shared/widgets/associated_items.h"
#include "veltra/document_manager/document/dm_format_view.h"
#include "veltra/document_manager/document_manager_registration.h"
#include "veltra/document_manager/document_setup/doc_manager_view.h"
#include "veltra/document_manager/free_document/bloc/template_format_insert_events.h"
#include "veltra/document_manager/free_document/bloc/template_format_instances_events.h"
#include "veltra/document_manager/free_document/service/export_pdf/export_pdf_window.h"
#include "veltra/document_manager/free_document/service/free_document_service.h"
#include "veltra/document_manager/routes/document_manager_routes.h"
#include "widgets/applications.h"

namespace veltra::app {
namespace {

namespace ui = platform::ui::testing;
namespace dm = document_manager;
using platform::tsid::Tsid;
using screens::findWidget;

const std::string kDocumentsUserData = screens::freshUserData("app-documents");

class DocumentsShellTest : public SignedInShellTest {
 protected:
  template <class T>
  std::optional<T> wait(std::function<platform::async::Future<T>()> start) {
    std::optional<platform::async::Future<T>> f;
    {
      platform::async::Loop::Scope scope(loop_);
      f = start();
    }
    if (!until([&] { return f->isCompleted(); })) return std::nullopt;
    if (f->errorPtr()) {
      ADD_FAILURE() << platform::logging::errorText(f->errorPtr());
      return std::nullopt;
    }
    return f->result();
  }
};

TEST_F(DocumentsShellTest, TheTileOpensTheHomeAndAStoredTemplateOpensInItsFrame) {
  auto shell = start();
  signInToRoot(*shell);
  ASSERT_FALSE(HasFatalFailure());
  auto& app = *shell->app();

  // The applications grid holds the module's tile, which goes to the home.
  app.router().go("/applications").ignore();
  ApplicationsWidget* grid = nullptr;
  ASSERT_TRUE(until([&] { return (grid = findWidget<ApplicationsWidget>(app)) && grid->preview(dm::kSetupRouteName); }));
  ui::click(*grid->preview(dm::kSetupRouteName));
  ASSERT_TRUE(until([&] { return app.router().current() && app.router().current()->state.uri == "/setup"; }));
  ASSERT_TRUE(until([&] { return findWidget<dm::DocManagerView>(app) != nullptr; })) << "the home is the route's page";
  shot("documents-0-home");

  auto& locator = shell->locator();
  // The module's export of documents belongs to this window, even while another one has the focus.
  {
    Gtk::Window other;
    other.show_all();
    ui::activate(other);
    EXPECT_EQ(core::windowFrom(locator), window_.get());
    EXPECT_EQ(dm::dmLocator(locator).get<dm::ExportPdfWindowService>()->window(), window_.get());
    other.hide();
  }

  // A template stored through the window's own service.
  auto service = dm::dmLocator(locator).get<dm::FreeDocumentServicePrivate>();
  auto rootId = wait<Tsid>([&] { return service->getPersistenceId(); });
  auto documentId = wait<Tsid>([&] { return service->getPersistenceId(); });
  ASSERT_TRUE(rootId && documentId);
  dm::FreeDocument plan;
  plan.id = *documentId;
  plan.ownerId = core::currentUserIdFrom(locator);
  plan.name = "Training plan";
  plan.format = persistence::FormatType::a4;
  plan.width = 210;
  plan.height = 297;
  plan.units = persistence::Units::mm;
  plan.rootContainerId = *rootId;
  plan.pagesPortrait = {true};
  plan.pagesStructure = {persistence::StructureValue::fixed};
  dm::ElementContainer root;
  root.id = *rootId;
  auto stored = wait<std::optional<Tsid>>([&] { return service->createTemplate(root, plan); });
  ASSERT_TRUE(stored && *stored == *documentId);

  // Opened over the home, as the home opens it.
  std::optional<platform::async::Future<std::any>> closed;
  {
    platform::async::Loop::Scope scope(loop_);
    closed = app.router().pushForResult("/setup/format/" + documentId->toDecimal());
  }
  dm::DMFormatView* view = nullptr;
  ASSERT_TRUE(until([&] { return (view = findWidget<dm::DMFormatView>(app)) && view->showsDocument(); }));
  auto& header = *view->header();
  EXPECT_EQ(header.nameLabel().get_text(), "Training plan");
  EXPECT_FALSE(header.pencil().get_visible()) << "a template is named on its setup, not here";
  ASSERT_NE(view->workingArea(), nullptr);
  shot("documents-1-template-opened");

  // Undo and redo follow an edit.
  auto* editor = view->editor();
  auto elements = [&] { return editor->state().isEditing() ? editor->state().model().topLevelElements.size() : 0u; };
  const auto before = elements();
  struct Step {
    const char* name;
    std::function<void()> act;
    std::size_t count;
    bool undo, redo;
  };
  const std::vector<Step> steps{
      {"opened", [] {}, before, false, false},
      {"a text box added",
       [&] {
         platform::async::Loop::Scope scope(loop_);
         editor->add<dm::AddTextBox>();
       },
       before + 1, true, false},
      {"undone from the header", [&] { ui::click(header.undoButton()); }, before, false, true},
      {"redone from the header", [&] { ui::click(header.redoButton()); }, before + 1, true, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_TRUE(until([&] {
      return elements() == s.count && header.undoButton().get_sensitive() == s.undo &&
             header.redoButton().get_sensitive() == s.redo;
    })) << elements();
  }
  shot("documents-2-after-redo");

  // The template's first instance, made by the editor, is renamed in the header and stored.
  {
    platform::async::Loop::Scope scope(loop_);
    editor->add<dm::ToggleMode>();
  }
  ASSERT_TRUE(until([&] { return editor->state().isPresentation() && header.pencil().get_visible(); }));
  const Tsid instance = editor->state().model().templateDocument.id;
  EXPECT_NE(instance, *documentId);
  ui::click(header.pencil());
  ASSERT_TRUE(until([&] { return header.nameEditor() != nullptr; }));
  header.nameEditor()->entry().set_text("  Match day 1 ");
  ui::click(header.nameEditor()->confirmButton());
  EXPECT_TRUE(until([&] { return !header.isEditing() && header.nameLabel().get_text() == "Match day 1"; }));
  EXPECT_TRUE(until([&] {
    auto name = wait<std::optional<std::string>>([&] { return service->getTemplateNameById(instance); });
    return name && *name == std::optional<std::string>("Match day 1");
  }));
  shot("documents-3-instance-renamed");

  // Exit pops the document with true: what tells the home to reload.
  ui::click(header.exitButton());
  ASSERT_TRUE(until([&] { return closed->isCompleted(); }));
  const std::any& result = closed->result();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(std::any_cast<bool>(result));
  EXPECT_EQ(app.router().current()->state.uri, "/setup");
}

}  // namespace
}  // namespace veltra::app
