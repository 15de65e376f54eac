#pragma once
// What the free-document editor is asked to do. Events that change the document's layout carry LayoutChange:
// a shown instance whose layout is locked refuses them.

#include <string>

namespace veltra::document_manager {

class TemplateFormatEvent {
 public:
  virtual ~TemplateFormatEvent() = default;
  // The event's name in the log.
  virtual std::string name() const = 0;
};

class LayoutChange {
 public:
  virtual ~LayoutChange() = default;
  virtual bool changesLayout() const { return true; }
};

struct ClearSnackbarMessage final : TemplateFormatEvent {
  std::string name() const override { return "ClearSnackbarMessage"; }
};
// A box closed with typing that could not be stored, the edit right having been taken meanwhile.
struct TellTypingRefused final : TemplateFormatEvent {
  std::string name() const override { return "TellTypingRefused"; }
};

// A deletion that failed before it reached the document: the user is told it did not happen.
struct TellDeletionFailed final : TemplateFormatEvent {
  std::string name() const override { return "TellDeletionFailed"; }
};

// The club's rights changed on this device: the container asks again whether the user may edit the document.
struct EditorRightsChanged final : TemplateFormatEvent {
  std::string name() const override { return "EditorRightsChanged"; }
};

struct Undo final : TemplateFormatEvent {
  std::string name() const override { return "Undo"; }
};

struct Redo final : TemplateFormatEvent {
  std::string name() const override { return "Redo"; }
};

}  // namespace veltra::document_manager
