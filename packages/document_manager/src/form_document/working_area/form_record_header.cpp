#include "veltra/document_manager/form_document/working_area/form_record_header.h"

#include <glib.h>

#include <gtkmm/filechoosernative.h>
#include <gtkmm/window.h>

#include "veltra/core/events_broker/event_broker.h"
#include "veltra/core/shared/services/keyboard_shortcuts.h"
#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/document_manager_localizations.h"
#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {

namespace {

constexpr std::uint32_t kSkipPreviousIcon = 0xe045;
constexpr std::uint32_t kChevronLeftIcon = 0xe5cb;
constexpr std::uint32_t kChevronRightIcon = 0xe5cc;
constexpr std::uint32_t kSkipNextIcon = 0xe044;
constexpr std::uint32_t kHeaderBackIcon = 0xe5c4;

// Shows the chooser and answers the chosen file once the user answers; nothing when cancelled.
Future<std::optional<std::string>> chooseJsonFile(Gtk::Widget& context) {
  auto chooser = Gtk::FileChooserNative::create("GPS", Gtk::FILE_CHOOSER_ACTION_OPEN);
  chooser->set_select_multiple(false);
  auto filter = Gtk::FileFilter::create();
  filter->set_name("json");
  filter->add_pattern("*.json");
  chooser->add_filter(filter);
  if (auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel())) chooser->set_transient_for(*window);
  chooser->set_modal(true);
  platform::async::Completer<std::optional<std::string>> done;
  auto future = done.future();
  auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(chooser);
  chooser->signal_response().connect([held, done](int response) mutable {
    std::optional<std::string> answer;
    if (response == Gtk::RESPONSE_ACCEPT && *held) {
      const std::string path = (*held)->get_filename();
      if (!path.empty()) answer = path;
    }
    if (!done.isCompleted()) done.complete(std::move(answer));
    Glib::signal_idle().connect_once([held] { held->reset(); });
  });
  chooser->show();
  return future;
}

}  // namespace

void FormValidationScope::add(std::string key, Validator validator) {
  remove(key);
  validators_.emplace_back(std::move(key), std::move(validator));
}

void FormValidationScope::remove(const std::string& key) {
  std::erase_if(validators_, [&](const auto& v) { return v.first == key; });
}

bool FormValidationScope::validate() const {
  bool valid = true;
  // Every check runs, so every input shows its own error at once.
  for (const auto& [key, check] : validators_) valid = check() && valid;
  return valid;
}

void FormValidationScope::addFlush(const void* input, Flush flush) { flushes_[input] = std::move(flush); }

void FormValidationScope::removeFlush(const void* input) {
  flushes_.erase(input);
  holding(input, false);
}

Future<void> FormValidationScope::flush() {
  std::vector<const void*> inputs;
  for (const auto& [input, write] : flushes_) inputs.push_back(input);
  std::vector<Future<void>> writes;
  for (const void* input : inputs) {
    // A write may take an input away (a row made by the insertion row): only those still here are asked.
    auto found = flushes_.find(input);
    if (found != flushes_.end()) writes.push_back(found->second());
  }
  for (auto& write : writes) co_await write;
}

void FormValidationScope::holding(const void* input, bool held) {
  const bool before = holdsTyping();
  if (held) {
    holding_.insert(input);
  } else {
    holding_.erase(input);
  }
  if (before != holdsTyping()) holdingChanged_.emit();
}

RecordNavigationLook recordNavigationLook(std::int64_t index, std::int64_t total, bool portuguese) {
  RecordNavigationLook look;
  if (total <= 0) return look;
  look.shown = true;
  const bool isFirst = index == 0;
  const bool isLast = index >= total - 1;
  look.first = total >= 10 && index >= 2;
  look.previous = !isFirst;
  look.next = !isLast;
  look.last = total >= 10 && index <= total - 3;
  look.position = std::string(portuguese ? "Registo " : "Record ") + std::to_string(index + 1) + "/" +
                  std::to_string(total);
  return look;
}

core::ConfirmDialogOptions leaveRecordQuestion(bool portuguese) {
  core::ConfirmDialogOptions o;
  o.title = portuguese ? "Tem a certeza que pretende sair?" : "Are you sure you want to leave?";
  o.message = portuguese ? "Qualquer alteração não guardada será perdida." : "Any unsaved changes will be lost.";
  o.cancelLabel = portuguese ? "Agora não" : "Not now";
  o.confirmLabel = portuguese ? "Sair" : "Leave";
  o.isDanger = true;
  o.cancelButtonKey = "dm_leave_record_dismiss";
  o.confirmButtonKey = "dm_leave_record_confirm";
  return o;
}

FormRecordHeader::FormRecordHeader(FormViewContext context, std::shared_ptr<FormValidationScope> validation,
                                   bool isTransient)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      context_(std::move(context)),
      validation_(std::move(validation)),
      isTransient_(isTransient),
      portuguese_(context_.portuguese()) {
  set_name("dm_form_record_header");
  get_style_context()->add_class("form-record-header");
  if (isTransient_) get_style_context()->add_class("transient");
  set_size_request(-1, 56);
  set_margin_start(16);
  set_margin_end(16);
  left_.set_valign(Gtk::ALIGN_CENTER);
  right_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(left_, false, false);
  pack_end(right_, false, false);
  std::weak_ptr<bool> alive = alive_;
  if (context_.header.mayWriteRecords) {
    mayWrite_ = false;
    context_.header.mayWriteRecords().onComplete([this, alive](const Future<bool>& answer) {
      if (!alive.lock()) return;
      try {
        mayWrite_ = answer.result();
      } catch (...) {
        mayWrite_ = false;
      }
      rebuild();
    });
  }
  if (validation_) {
    holding_ = validation_->signalHolding().connect([this, alive] {
      if (!alive.lock()) return;
      if (validation_->holdsTyping()) {
        rebuild();
        return;
      }
      // A write that just reached the record is told to the form a moment later: Save waits for that, rather
      // than going unavailable under a pointer that is about to release it.
      Glib::signal_idle().connect_once([this, alive] {
        if (alive.lock()) rebuild();
      });
    });
  }
  rebuild();
  formStates_ = context_.form->stream().listen([this, alive](FormState) {
    if (alive.lock()) rebuild();
  });
  areaStates_ = context_.workingArea->stream().listen([this, alive](WorkingAreaState) {
    if (alive.lock()) rebuild();
  });
  if (context_.header.broker) {
    keyboard_.listenToKeyboardEvents(context_.header.broker, *this, [this, alive](std::type_index intent) {
      if (alive.lock()) onIntent(intent);
    });
  }
  show_all();
}

FormRecordHeader::~FormRecordHeader() {
  *alive_ = false;
  holding_.disconnect();
  formStates_.cancel().ignore();
  areaStates_.cancel().ignore();
  clear();
  retired_.clear();
}

FormRecordHeader::Look FormRecordHeader::lookNow() const {
  const auto& form = context_.form->state();
  const auto& area = context_.workingArea->state();
  Look l;
  l.presentation = form.mode == FormMode::presentation;
  l.preview = area.isPreview;
  l.recordMode = form.recordMode;
  l.index = form.currentFormRecordIndex;
  l.total = form.totalRecords;
  l.saveEnabled = form.saveButtonEnabled || (validation_ && validation_->holdsTyping());
  if (area.stored) l.structure = area.stored->structure;
  l.importing = importing_;
  if (form.graph) {
    std::vector<std::string> tables;
    for (const auto& path : form.graph->vertices())
      if (path.table) tables.push_back(path.table->name());
    l.importOffered = formTakesGpsSessions(tables);
  }
  l.mayWrite = mayWrite_;
  return l;
}

void FormRecordHeader::clear() {
  clearLeft();
  clearRight();
}

void FormRecordHeader::retire(Gtk::Box& box) {
  for (Gtk::Widget* child : box.get_children()) {
    box.remove(*child);
    retired_.emplace_back(child);
  }
  // A button may be running its own click: it goes once that is over.
  if (!retired_.empty()) {
    std::weak_ptr<bool> alive = alive_;
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock()) retired_.clear();
    });
  }
}

void FormRecordHeader::clearLeft() {
  retire(left_);
  structure_ = position_ = nullptr;
  first_ = previous_ = next_ = last_ = back_ = nullptr;
  ways_ = {};
}

void FormRecordHeader::clearRight() {
  retire(right_);
  delete_ = duplicate_ = edit_ = create_ = nullptr;
  revert_ = cancel_ = import_ = save_ = nullptr;
}

Gtk::Button* FormRecordHeader::button(const std::string& label, const char* style, const std::string& key) {
  auto* b = new Gtk::Button(label);
  b->get_style_context()->add_class(style);
  if (std::string(style) == "text-button") b->set_relief(Gtk::RELIEF_NONE);
  // Transient forms' controls carry fixed names for automation; stored forms' stay unnamed.
  if (isTransient_ && !key.empty()) b->set_name(key);
  right_.pack_start(*b, false, false);
  return b;
}

Gtk::Button* FormRecordHeader::iconButton(std::uint32_t icon, const char* name, NavigationOperation operation) {
  auto* b = new Gtk::Button();
  b->add(*Gtk::make_managed<core::IconLabel>(icon, 20));
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_size_request(32, 32);
  b->set_name(name);
  b->signal_clicked().connect([this, operation] { context_.form->add<NavigateToFormRecord>(operation); });
  left_.pack_start(*b, false, false);
  return b;
}

bool FormRecordHeader::sameLeft(const Look& a, const Look& b) {
  return a.presentation == b.presentation && a.preview == b.preview && a.recordMode == b.recordMode &&
         a.index == b.index && a.total == b.total && a.structure == b.structure;
}

bool FormRecordHeader::sameRight(const Look& a, const Look& b) {
  return a.presentation == b.presentation && a.preview == b.preview && a.recordMode == b.recordMode &&
         (a.total > 0) == (b.total > 0) && a.saveEnabled == b.saveEnabled && a.importing == b.importing &&
         a.importOffered == b.importOffered && a.mayWrite == b.mayWrite;
}

void FormRecordHeader::rebuild() {
  const Look look = lookNow();
  if (shown_ == look) return;
  // Each side is built again only when what it shows changed: moving to another record leaves the record's
  // actions as they are.
  bool keepLeft = shown_ && sameLeft(*shown_, look);
  const bool keepRight = shown_ && sameRight(*shown_, look);
  // Another record: the position's text changes, and which of the ways to move show.
  if (!keepLeft && shown_ && position_) {
    Look moved = *shown_;
    moved.index = look.index;
    moved.total = look.total;
    const auto before = recordNavigationLook(shown_->index, shown_->total, portuguese_);
    const auto now = recordNavigationLook(look.index, look.total, portuguese_);
    if (sameLeft(moved, look) && before.shown && now.shown) {
      position_->set_text(now.position);
      position_->set_width_chars(static_cast<int>(
          g_utf8_strlen(recordNavigationLook(look.total - 1, look.total, portuguese_).position.c_str(), -1)));
      showWays(now);
      keepLeft = true;
    }
  }
  shown_ = look;
  if (!keepLeft) buildLeft(look);
  if (!keepRight) buildRight(look);
}

void FormRecordHeader::buildLeft(const Look& look) {
  clearLeft();
  const bool pt = portuguese_;
  // Left: the structure while laid out; the record's place while shown; the way out of a transient form.
  if (!look.preview) {
    if (!look.presentation) {
      if (!look.structure) {
        throw std::logic_error("Invalid state: " + context_.workingArea->state().typeName());
      }
      auto texts = lookupDocumentManagerLocalizations(core::Locale(pt ? "pt" : "en"));
      structure_ = new Gtk::Label(std::string(pt ? "Estrutura" : "Structure") + " " +
                                  structureValueName(*look.structure, *texts));
      structure_->set_name("dm_form_structure");
      left_.pack_start(*structure_, false, false);
    } else if (isTransient_) {
      back_ = new Gtk::Button();
      back_->add(*Gtk::make_managed<core::IconLabel>(kHeaderBackIcon, 20));
      back_->set_relief(Gtk::RELIEF_NONE);
      back_->set_name("ddm_back");
      back_->signal_clicked().connect([this, pt] {
        if (!context_.header.back) return;
        // A record half written is left only once the user says so.
        const auto& form = context_.form->state();
        if (form.recordMode == RecordMode::view || !form.saveButtonEnabled) {
          context_.header.back();
          return;
        }
        confirmThen(leaveRecordQuestion(pt), [this] { context_.header.back(); }).ignore();
      });
      left_.pack_start(*back_, false, false);
    } else if (look.recordMode == RecordMode::view) {
      const auto nav = recordNavigationLook(look.index, look.total, pt);
      if (nav.shown) {
        // Every way to move is built once; another record only shows or hides them.
        ways_[0] = iconButton(kSkipPreviousIcon, "dm_record_first", NavigationOperation::first);
        ways_[1] = iconButton(kChevronLeftIcon, "dm_record_previous", NavigationOperation::previous);
        position_ = new Gtk::Label(nav.position);
        position_->set_name("dm_record_position");
        // As wide as the last record's text, so that moving on keeps the buttons where they are.
        position_->set_width_chars(static_cast<int>(
            g_utf8_strlen(recordNavigationLook(look.total - 1, look.total, pt).position.c_str(), -1)));
        left_.pack_start(*position_, false, false);
        ways_[2] = iconButton(kChevronRightIcon, "dm_record_next", NavigationOperation::next);
        ways_[3] = iconButton(kSkipNextIcon, "dm_record_last", NavigationOperation::last);
        left_.show_all();
        showWays(nav);
        return;
      }
    }
  }
  left_.show_all();
}

void FormRecordHeader::showWays(const RecordNavigationLook& nav) {
  const std::array<bool, 4> offered{nav.first, nav.previous, nav.next, nav.last};
  const std::array<Gtk::Button**, 4> shown{&first_, &previous_, &next_, &last_};
  for (std::size_t i = 0; i < ways_.size(); ++i) {
    if (!ways_[i]) continue;
    // A way not offered keeps its place, unmapped, so the others never move under the pointer.
    ways_[i]->set_visible(true);
    ways_[i]->set_child_visible(offered[i]);
    *shown[i] = offered[i] ? ways_[i] : nullptr;
  }
}

void FormRecordHeader::buildRight(const Look& look) {
  clearRight();
  const bool pt = portuguese_;
  // Right: nothing while laid out; the record's actions while shown.
  if (!look.presentation) {
    auto* space = new Gtk::Box();
    space->set_size_request(-1, 40);
    right_.pack_start(*space, false, false);
  } else if (look.recordMode == RecordMode::view && !look.mayWrite) {
    // A reader moves through the records and changes none.
  } else if (look.recordMode == RecordMode::view) {
    delete_ = button(pt ? "Eliminar" : "Delete", "text-button", "ddm_detail_delete");
    delete_->signal_clicked().connect([this, pt] {
      core::ConfirmDialogOptions o;
      o.title = pt ? "Tem a certeza que quer apagar o registo?" : "Are you sure you want to delete the record?";
      o.message = pt ? "Ao apagar, todos os dados serão permanentemente removidos e não poderão ser recuperados.\n"
                       "Quer continuar?"
                     : "When you delete, all data will be permanently removed and cannot be recovered.\n"
                       "Do you want to continue?";
      o.cancelLabel = pt ? "Cancelar" : "Cancel";
      o.confirmLabel = pt ? "Confirmar" : "Confirm";
      o.isDanger = true;
      confirmThen(std::move(o), [this] { context_.form->add<DeleteCurrentRecord>(); }).ignore();
    });
    duplicate_ = button(pt ? "Duplicar" : "Duplicate", "outlined", "ddm_detail_duplicate");
    duplicate_->signal_clicked().connect([this] { context_.form->add<CloneCurrentRecord>(); });
    edit_ = button(pt ? "Editar" : "Edit", "outlined", "ddm_detail_edit");
    edit_->signal_clicked().connect([this] { context_.form->add<StartEditRecord>(); });
    create_ = button(pt ? "Criar" : "Create", "suggested-action", "");
    create_->signal_clicked().connect([this] { context_.form->add<StartNewRecordCreation>(); });
  } else {
    if (look.total > 0) {
      const bool editing = look.recordMode == RecordMode::edit;
      revert_ = button(editing ? (pt ? "Descartar alterações" : "Discard changes") : (pt ? "Limpar campos" : "Clear fields"),
                       "text-button", "ddm_edit_discard");
      revert_->signal_clicked().connect([this] { context_.form->add<RevertUnsavedChanges>(); });
      cancel_ = button(pt ? "Cancelar" : "Cancel", "outlined", "ddm_edit_cancel");
      cancel_->signal_clicked().connect([this, pt] {
        core::ConfirmDialogOptions o;
        o.title = pt ? "Tem a certeza que pretende cancelar?" : "Are you sure you want to cancel?";
        o.message = pt ? "Qualquer alteração não guardada será perdida." : "Any unsaved changes will be lost.";
        o.cancelLabel = pt ? "Agora não" : "Not now";
        o.confirmLabel = pt ? "Cancelar" : "Cancel";
        o.isDanger = true;
        if (isTransient_) {
          o.cancelButtonKey = "ddm_cancel_dialog_dismiss";
          o.confirmButtonKey = "ddm_cancel_dialog_confirm";
        }
        confirmThen(std::move(o), [this] { context_.form->add<CancelRecordWrite>(); }).ignore();
      });
    }
    // Only a form with the players, their training loads and GPS data can take a session file in.
    if (look.importOffered) {
      import_ = button(pt ? "Importar GPS" : "Import GPS", "outlined", "ddm_import_gps");
      // Busy while the file is being picked, so a second click starts nothing.
      import_->set_sensitive(!look.importing);
      import_->signal_clicked().connect([this] { importGps().ignore(); });
    }
    save_ = button(pt ? "Guardar" : "Save", "suggested-action", "ddm_edit_save");
    save_->set_sensitive(!look.preview && look.saveEnabled);
    save_->signal_clicked().connect([this] { save(); });
  }
  right_.show_all();
}

void FormRecordHeader::save() { saveWritten().ignore(); }

Future<void> FormRecordHeader::saveWritten() {
  // A second click while the inputs write starts nothing.
  if (saving_ || !validation_) co_return;
  saving_ = true;
  std::weak_ptr<bool> alive = alive_;
  auto validation = validation_;
  try {
    auto writing = validation->flush();
    co_await writing;
  } catch (...) {
    // A write that failed says so itself; Save stays there to try again.
    if (alive.lock()) saving_ = false;
    throw;
  }
  if (!alive.lock()) co_return;
  saving_ = false;
  if (!validation_->validate()) co_return;
  // Cancelled or saved meanwhile: nothing is being written any more.
  if (context_.form->state().recordMode == RecordMode::view) co_return;
  context_.form->add<EndRecordWrite>();
}

Future<void> FormRecordHeader::confirmThen(core::ConfirmDialogOptions options, std::function<void()> then) {
  std::weak_ptr<bool> alive = alive_;
  std::optional<bool> answer;
  if (context_.header.confirm) {
    auto asking = context_.header.confirm(*this, std::move(options));
    answer = co_await asking;
  } else {
    auto asking = core::showConfirmDialog(*this, std::move(options));
    answer = co_await asking;
  }
  if (!alive.lock() || answer != true) co_return;
  then();
}

Future<void> FormRecordHeader::importGps() {
  if (importing_) co_return;
  std::weak_ptr<bool> alive = alive_;
  importing_ = true;
  rebuild();
  std::optional<std::string> path;
  try {
    if (context_.header.pickJsonFile) {
      auto picking = context_.header.pickJsonFile(*this);
      path = co_await picking;
    } else {
      auto picking = chooseJsonFile(*this);
      path = co_await picking;
    }
  } catch (const std::exception&) {
    // A chooser that could not open picked nothing: the button is offered again, not left busy.
    path.reset();
  }
  if (!alive.lock()) co_return;
  importing_ = false;
  rebuild();
  if (path) context_.form->add<ImportJsonData>(std::filesystem::path(*path));
}

void FormRecordHeader::onIntent(std::type_index intent) {
  // Only while the record's own actions are on the bar, which a reader is not offered.
  if (intent == std::type_index(typeid(core::DuplicateIntent)) && duplicate_) context_.form->add<CloneCurrentRecord>();
}

}  // namespace veltra::document_manager
