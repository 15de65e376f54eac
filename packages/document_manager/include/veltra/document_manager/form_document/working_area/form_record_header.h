#pragma once
// The bar at the top of a form's page: the template's structure while it is laid out; the record's place among the
// form's records and what can be done with it while records are shown or written. Every action is an event of the
// form's container; the bar is built again from its state.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/keyboard_event_subscriber.h"
#include "veltra/document_manager/form_document/working_area/form_page.h"

namespace veltra::document_manager {

// Which of the record navigation's buttons show at record `index` (from 0) of `total`, and its position text.
struct RecordNavigationLook {
  bool shown = false;
  bool first = false, previous = false, next = false, last = false;
  std::string position;
  friend bool operator==(const RecordNavigationLook&, const RecordNavigationLook&) = default;
};
RecordNavigationLook recordNavigationLook(std::int64_t index, std::int64_t total, bool portuguese);

// The question asked before a form is left with a record half written (dangerous; dismiss "Not now", confirm "Leave").
core::ConfirmDialogOptions leaveRecordQuestion(bool portuguese);

class FormRecordHeader : public Gtk::Box {
 public:
  FormRecordHeader(FormViewContext context, std::shared_ptr<FormValidationScope> validation, bool isTransient);
  ~FormRecordHeader() override;

  // What the bar shows now; none where it is not shown.
  Gtk::Label* structure() { return structure_; }
  Gtk::Label* position() { return position_; }
  Gtk::Button* firstButton() { return first_; }
  Gtk::Button* previousButton() { return previous_; }
  Gtk::Button* nextButton() { return next_; }
  Gtk::Button* lastButton() { return last_; }
  Gtk::Button* backButton() { return back_; }
  Gtk::Button* deleteButton() { return delete_; }
  Gtk::Button* duplicateButton() { return duplicate_; }
  Gtk::Button* editButton() { return edit_; }
  Gtk::Button* createButton() { return create_; }
  Gtk::Button* revertButton() { return revert_; }
  Gtk::Button* cancelButton() { return cancel_; }
  Gtk::Button* importButton() { return import_; }
  Gtk::Button* saveButton() { return save_; }
  // The save button's action, as a click runs it: what the inputs still hold is written first.
  void save();

 private:
  struct Look {
    bool presentation = false, preview = false;
    RecordMode recordMode = RecordMode::view;
    std::int64_t index = 0, total = 0;
    bool saveEnabled = false;
    std::optional<persistence::StructureValue> structure;
    bool importing = false;
    // The form's tables take GPS sessions; the user may write its records.
    bool importOffered = false;
    bool mayWrite = true;
    friend bool operator==(const Look&, const Look&) = default;
  };
  Look lookNow() const;
  static bool sameLeft(const Look& a, const Look& b);
  static bool sameRight(const Look& a, const Look& b);
  void rebuild();
  void buildLeft(const Look& look);
  void buildRight(const Look& look);
  void retire(Gtk::Box& box);
  void clear();
  void clearLeft();
  void clearRight();
  Gtk::Button* button(const std::string& label, const char* style, const std::string& key);
  Gtk::Button* iconButton(std::uint32_t icon, const char* name, NavigationOperation operation);
  // Shows the ways to move the record's place offers and hides the others.
  void showWays(const RecordNavigationLook& nav);
  Future<void> confirmThen(core::ConfirmDialogOptions options, std::function<void()> then);
  Future<void> importGps();
  Future<void> saveWritten();
  void onIntent(std::type_index intent);

  FormViewContext context_;
  std::shared_ptr<FormValidationScope> validation_;
  bool isTransient_;
  bool portuguese_;
  std::optional<Look> shown_;
  bool importing_ = false;
  bool saving_ = false;
  // Whether the user may write the form's records: asked once, nothing offered until answered.
  bool mayWrite_ = true;
  Gtk::Box left_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Box right_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label* structure_ = nullptr;
  Gtk::Label* position_ = nullptr;
  Gtk::Button *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr, *last_ = nullptr, *back_ = nullptr;
  // All four ways to move, shown or not, built with the record's position: first, previous, next, last.
  std::array<Gtk::Button*, 4> ways_{};
  Gtk::Button *delete_ = nullptr, *duplicate_ = nullptr, *edit_ = nullptr, *create_ = nullptr;
  Gtk::Button *revert_ = nullptr, *cancel_ = nullptr, *import_ = nullptr, *save_ = nullptr;
  std::vector<std::unique_ptr<Gtk::Widget>> retired_;
  core::KeyboardEventSubscriber keyboard_{"document_manager", "FormRecordHeader"};
  platform::async::StreamSubscription formStates_, areaStates_;
  sigc::connection holding_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
