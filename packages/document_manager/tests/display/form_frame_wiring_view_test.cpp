// A stored form opened in the document frame gets, once its data loads, the reference lookups and the broker the
// frame was given: its reference entries choose through them and its header's duplicate shortcut listens there.
// Closing the frame, or the route of a transient form, lets the toolkit take the form's screen down with it.

#include <gtest/gtest.h>

#include "form_frame_fixture.h"
#include "veltra/document_manager/document/cell_widgets.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/form_document/widgets/form_transient.h"

namespace veltra::document_manager {
namespace {

using FormFrameWiringViewTest = FormFrameViewTest;

TEST_F(FormFrameWiringViewTest, TheFrameHandsAStoredFormItsReferenceLookupsAndBroker) {
  DMFormatViewDependencies deps = squadInstanceDependencies({playerName, goalsColumn, termColumn, clubName});
  auto services = std::make_shared<CellReferenceServices>();
  services->columnType = [](const std::string&) { return nullptr; };
  deps.formReferences = services;
  deps.formBroker = broker;
  showFrame(std::move(deps));
  platform::async::Loop::Scope scope(host.loop);
  ASSERT_TRUE(until([&] { return frame->formWorkingArea() && frame->formWorkingArea()->workingArea(); }));
  const FormViewContext& shown = frame->formWorkingArea()->context();
  EXPECT_EQ(shown.references, services);
  EXPECT_EQ(shown.header.broker, broker);
  ASSERT_TRUE(shown.form);
}

// The route holds the transient form as any page: inside a container the toolkit destroys whole.
TEST_F(FormFrameWiringViewTest, ATransientFormGetsTheRoutesLookupsAndGoesWithItsPage) {
  openView({playerName, goalsColumn, termColumn, clubName});
  platform::async::Loop::Scope scope(host.loop);
  auto services = std::make_shared<CellReferenceServices>();
  FormTransientDeps deps;
  deps.references = services;
  deps.broker = broker;
  auto* page = new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0);
  auto* transient = Gtk::make_managed<FormTransient>(formView, players, deps);
  page->pack_start(*transient, true, true);
  window.set_default_size(1280, 900);
  window.add(*page);
  window.show_all();
  ASSERT_TRUE(until([&] { return transient->page() != nullptr; }));
  EXPECT_EQ(transient->context().references, services);
  EXPECT_EQ(transient->context().header.broker, broker);
  window.remove();
  delete page;
  calm();
}

// The transient form's list of root rows shows a true/false column as boxes, as the record's entry does.
TEST_F(FormFrameWiringViewTest, TheRootRowsShowATrueFalseColumnAsBoxes) {
  const Tsid fit = textColumn(players, "fit", DynamicColumnType::boolean);
  const Tsid club = this->club("SC");
  addRow(players, {{playerName, DynamicValue("Eva")}, {fit, DynamicValue(true)}, {clubKey, club}});
  addRow(players, {{playerName, DynamicValue("Rui")}, {fit, DynamicValue(false)}, {clubKey, club}});
  openView({playerName, fit});
  platform::async::Loop::Scope scope(host.loop);
  auto* transient = Gtk::make_managed<FormTransient>(formView, players, FormTransientDeps{});
  window.set_default_size(1280, 900);
  window.add(*transient);
  window.show_all();
  ASSERT_TRUE(until([&] {
    auto* body = transient->page() ? transient->page()->transientBody() : nullptr;
    return body && body->rootRows() && body->rootRows()->shownRows().size() == 3;
  }));
  calm();
  auto& rows = *transient->page()->transientBody()->rootRows();
  std::size_t fitAt = 0;
  const auto& shownColumns = rows.grid().columns();
  while (fitAt < shownColumns.size() && shownColumns[fitAt].field != fit.toString()) ++fitAt;
  ASSERT_LT(fitAt, shownColumns.size());
  std::map<std::string, std::string> boxes;
  for (std::size_t r = 0; r < rows.shownRows().size(); ++r) {
    auto* name = dynamic_cast<Gtk::Label*>(rows.grid().cellWidget(r, 0));
    Gtk::Widget* box = rows.grid().cellWidget(r, fitAt);
    ASSERT_TRUE(name && box) << r;
    EXPECT_NE(dynamic_cast<core::IconLabel*>(box), nullptr) << name->get_text();
    boxes[name->get_text()] = box->get_name();
  }
  EXPECT_EQ(boxes, (std::map<std::string, std::string>{{"Ana", "ddm_root_box:undecided"},
                                                        {"Eva", "ddm_root_box:ticked"},
                                                        {"Rui", "ddm_root_box:empty"}}));
  window.remove();
}

}  // namespace
}  // namespace veltra::document_manager
