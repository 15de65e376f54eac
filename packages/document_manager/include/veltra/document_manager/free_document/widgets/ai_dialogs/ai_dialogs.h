#pragma once
// The two places where the user describes in plain words what they want from the backend's language services:
// the filter configuration's AI menu, which turns a description into filters of the dialog, and the dialog that
// turns a question into a table placed on the page. What comes back reaches the document as values only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "veltra/document_manager/free_document/models/table_creation.h"
#include "veltra/document_manager/models/dm_data_source.h"
#include "veltra/document_manager/utils/page_geometry.h"
#include "veltra/persistence/data_sources/data_source.h"
#include "veltra/persistence/data_sources/service.h"
#include "veltra/platform/async/future.h"

namespace veltra::document_manager {

class DataViewFilterConfigurationBloc;
class TemplateFormatBloc;

struct AiTexts {
  std::string title, hint, button, progress, error, cancel;
  // A description past kAiMaximumDescription: refused before anything is sent, the text kept whole.
  std::string tooLong;
};
AiTexts aiFilterTexts(bool portuguese);
AiTexts aiQueryTexts(bool portuguese);

inline constexpr std::size_t kAiMinimumDescription = 5;
// Characters (not bytes) of the trimmed description the backend is asked with at most.
inline constexpr std::size_t kAiMaximumDescription = 10000;
// Whether the trimmed description holds more than kAiMaximumDescription characters.
bool aiDescriptionTooLong(const std::string& text);
// Without the white space around it.
std::string aiTrimmed(const std::string& text);
// The trimmed description holds at least `minimum` characters (not bytes).
bool aiDescriptionAccepted(const std::string& text, std::size_t minimum);

// The framed box both share: the title row, the description and the buttons, or the progress while it runs.
class AiInputPane : public Gtk::Box {
 public:
  AiInputPane(AiTexts texts, std::size_t minimum, bool withCancel, int iconSize);
  ~AiInputPane() override;

  Gtk::TextView& description() { return description_; }
  // The hint shown inside the empty field, and the frame that shows whether the field has the focus.
  Gtk::Label& hint() { return hint_; }
  Gtk::Widget& field() { return fieldFrame_; }
  Gtk::Button& executeButton() { return execute_; }
  Gtk::Button& cancelButton() { return cancel_; }
  std::string text() const;
  bool loading() const { return loading_; }
  void setLoading(bool on);
  bool executeEnabled() const;

  std::function<void()> onExecute;
  std::function<void()> onCancel;

 private:
  void refresh();

  AiTexts texts_;
  std::size_t minimum_;
  bool inDialog_;
  bool loading_ = false;
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Stack stack_;
  Gtk::Box input_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box fieldFrame_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box fieldBox_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Overlay fieldOverlay_;
  Gtk::Label hint_;
  Gtk::TextView description_;
  Gtk::Button execute_;
  Gtk::Button cancel_;
  Gtk::Box progress_{Gtk::ORIENTATION_VERTICAL, 16};
  // The field's focus and text: let go before the buttons they restyle are destroyed.
  std::vector<sigc::connection> watching_;
};

// The tables an AI filter may speak of: the view's own and every table related to them, as their columns.
platform::async::Future<std::vector<persistence::data_sources::DataSourceColumnPtr>> aiFilterColumns(
    persistence::data_sources::DataSourcePtr source, persistence::data_sources::DataViewPtr view);

// The AI menu of the filter configuration: on success it hands the filters to the dialog's container and closes.
class AiFilterMenuContent : public Gtk::Box {
 public:
  AiFilterMenuContent(std::optional<DMDataSource> dmDataSource, persistence::data_sources::DataViewPtr dataView,
                      std::shared_ptr<persistence::data_sources::DataSourceService> registry,
                      std::function<void()> closeMenu, std::weak_ptr<DataViewFilterConfigurationBloc> bloc,
                      bool portuguese);
  ~AiFilterMenuContent() override;

  AiInputPane& pane() { return pane_; }
  void execute();

 private:
  std::optional<DMDataSource> dmDataSource_;
  persistence::data_sources::DataViewPtr dataView_;
  std::shared_ptr<persistence::data_sources::DataSourceService> registry_;
  std::function<void()> closeMenu_;
  std::weak_ptr<DataViewFilterConfigurationBloc> bloc_;
  AiTexts texts_;
  AiInputPane pane_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// An answer the success action cannot take; its message is shown instead of the dialog's error text.
struct AiAnswerRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A general dialog: the user describes, the operation answers, the success action takes the answer. No answer
// or a failure keeps the description for another try.
class AiInputDialogBase {
 public:
  AiInputDialogBase(Gtk::Widget& context, AiTexts texts, std::size_t minimum);
  virtual ~AiInputDialogBase();

  Gtk::Dialog& dialog() { return *dialog_; }
  AiInputPane& pane() { return *pane_; }
  platform::async::Future<void> closed() { return done_.future(); }
  void close();
  void execute();

 protected:
  // Runs the operation and, with an answer, the success action; false for no answer.
  virtual platform::async::Future<bool> operate(std::string description) = 0;
  void keep(std::shared_ptr<AiInputDialogBase> self) { self_ = std::move(self); }

 private:
  AiTexts texts_;
  std::unique_ptr<Gtk::Dialog> dialog_;
  AiInputPane* pane_ = nullptr;
  platform::async::Completer<void> done_;
  bool finished_ = false;
  std::shared_ptr<AiInputDialogBase> self_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <class R>
class AIInputDialog final : public AiInputDialogBase {
 public:
  using Operation = std::function<platform::async::Future<std::optional<R>>(std::string)>;
  using Success = std::function<void(Gtk::Widget& context, R result)>;

  static std::shared_ptr<AIInputDialog> show(Gtk::Widget& context, AiTexts texts, std::size_t minimum, Operation op,
                                             Success success) {
    std::shared_ptr<AIInputDialog> d(new AIInputDialog(context, std::move(texts), minimum));
    d->operation_ = std::move(op);
    d->success_ = std::move(success);
    d->keep(d);
    return d;
  }

 private:
  AIInputDialog(Gtk::Widget& context, AiTexts texts, std::size_t minimum)
      : AiInputDialogBase(context, std::move(texts), minimum) {}
  platform::async::Future<bool> operate(std::string description) override {
    auto op = operation_;
    auto success = success_;
    auto* dialog = &this->dialog();
    return op(std::move(description)).then([success, dialog](std::optional<R> result) {
      if (!result) return false;
      success(*dialog, std::move(*result));
      return true;
    });
  }
  Operation operation_;
  Success success_;
};

// A question's answer as the editor's query table takes it: column keys with their titles, and each row's values
// in that column order.
struct LLMQueryTable {
  std::string description;
  std::vector<std::pair<std::string, std::string>> columnNames;
  std::vector<QueryResult> rows;
};
LLMQueryTable llmQueryTableOf(std::string description, const persistence::data_sources::QueryDataResult& result);

// Asks the user-defined tables for rows that answer a question and puts them on the page as a table, at the
// centre of the visible page area when there is one. An answer larger than a query table may be keeps the dialog
// open with its question.
std::shared_ptr<AIInputDialog<LLMQueryTable>> showLLMQueryTableDialog(
    Gtk::Widget& context, TemplateFormatBloc& editor, persistence::data_sources::DataSourcePtr source,
    std::function<std::optional<Point>()> visibleCenter, bool portuguese);

}  // namespace veltra::document_manager
