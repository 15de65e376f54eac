#pragma once
// A column's label in a table's header or over an entry: its text, with "*" for a mandatory column, cut where it
// does not fit (the whole text in its tooltip). With a change action a press edits it in place: Enter or leaving
// the field commits, Escape cancels, a label of blanks is refused and the label stays as it was. The label never
// changes its own text: the owner passes the stored one back.

#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "veltra/document_manager/models/element_container.h"

namespace veltra::document_manager {

// The longest tooltip a label shows; a longer label's tooltip ends with an ellipsis.
inline constexpr std::size_t kColumnLabelTooltipLimit = 1000;
std::string columnLabelTooltip(const std::string& text);

class FormColumnLabel : public Gtk::EventBox {
 public:
  using Changed = std::function<void(const std::string& label)>;
  // No `onChanged`: the label cannot be edited.
  FormColumnLabel(std::string text, bool mandatory, Changed onChanged, std::function<void()> onStartEditing = {});
  ~FormColumnLabel() override;

  void setText(std::string text);
  const std::string& text() const { return text_; }
  Gtk::Label& label() { return label_; }
  Gtk::Entry& field() { return field_; }
  bool editing() const { return editing_; }
  bool editable() const { return static_cast<bool>(onChanged_); }

  // The table's header settings: size, weight, slant, underline and alignment of the text, in the labels' own
  // face (Montserrat, tight letters, lines 1.5 high, the theme's muted text colour).
  void setLook(const ElementContainerHeadersConfig& headers);

  // Room before and after the text, inside the label's own width.
  void indent(int pixels);
  // Room after the text (and the field), inside the label's own width, for what lies over its end.
  void reserveEnd(int pixels) { stack_.set_margin_end(pixels > 0 ? pixels : 0); }

  void startEditing();
  void commit();
  void cancel();

 private:
  void leave();

  std::string text_;
  bool mandatory_;
  Changed onChanged_;
  std::function<void()> onStartEditing_;
  bool editing_ = false;
  Gtk::Stack stack_;
  Gtk::Label label_;
  Gtk::Entry field_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
