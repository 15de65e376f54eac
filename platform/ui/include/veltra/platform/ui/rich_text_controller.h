#pragma once

// The headless model of a rich-text editor: its document, its selection and whether it is read-only. Every edit
// of the text goes through replaceText and every style change through formatText, so a subclass can filter or
// reshape edits before the document takes them; an editor on screen only mirrors what the controller holds.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veltra/platform/ui/rich_text_delta.h"

namespace veltra::platform::ui::rich_text {

// Offsets count as the document does. base == extent is a caret.
struct TextSelection {
  std::size_t base = 0;
  std::size_t extent = 0;

  static TextSelection caret(std::size_t at) { return {at, at}; }
  std::size_t start() const { return base < extent ? base : extent; }
  std::size_t end() const { return base < extent ? extent : base; }
  bool isCaret() const { return base == extent; }
  bool operator==(const TextSelection&) const = default;
};

struct ControllerChange {
  enum class Kind {
    edit,       // `delta` changed the previous document into the current one
    document,   // the whole document was replaced
    selection,  // only the selection moved
    readOnly,   // the read-only flag changed
    none,       // an edit was refused: nothing changed, views show the current state again
  };
  Kind kind = Kind::none;
  Delta delta;
};

class RichTextController {
 public:
  using Listener = std::function<void(const ControllerChange&)>;

  // An empty document is one line break. Throws DeltaFormatError for a delta that holds more than inserts.
  explicit RichTextController(Delta document = Delta().insert("\n"), bool readOnly = false);
  virtual ~RichTextController() = default;
  RichTextController(const RichTextController&) = delete;
  RichTextController& operator=(const RichTextController&) = delete;

  const Delta& document() const { return document_; }
  // Replaces the document (made to end with a line break) and puts the caret at its start; throws
  // DeltaFormatError, changing nothing, for a delta that holds more than inserts.
  void setDocument(Delta document);
  std::size_t length() const { return document_.length(); }
  std::string plainText() const { return document_.plainText(); }

  const TextSelection& selection() const { return selection_; }
  void updateSelection(TextSelection selection);

  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);

  // Replaces `length` characters at `index` by `data`. The final line break always stays; inserted text takes the
  // inline attributes of the character before it (none after a line break). Without a selection the current one
  // moves with the text.
  virtual void replaceText(std::size_t index, std::size_t length, const InsertData& data,
                           std::optional<TextSelection> selection = std::nullopt);
  // Sets `key` to `value` over the range; a null value removes the attribute.
  virtual void formatText(std::size_t index, std::size_t length, const std::string& key,
                          const nlohmann::ordered_json& value);

  // The inline attributes that text typed at `index` would take.
  Attributes styleAt(std::size_t index) const;

  std::size_t addListener(Listener listener);
  void removeListener(std::size_t id);

 protected:
  void notifyListeners(const ControllerChange& change);
  // Composes the change into the document, sets the selection and tells the listeners.
  void applyChange(const Delta& change, std::optional<TextSelection> selection);

 private:
  TextSelection clamped(TextSelection selection) const;

  Delta document_;
  TextSelection selection_;
  bool readOnly_;
  std::size_t nextListener_ = 1;
  std::vector<std::pair<std::size_t, Listener>> listeners_;
};

// The text an insertion carries: the text itself, the texts of a delta's inserts, nothing for an embed.
std::string insertedText(const InsertData& data);

}  // namespace veltra::platform::ui::rich_text
