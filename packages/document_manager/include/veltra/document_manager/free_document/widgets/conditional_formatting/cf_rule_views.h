#pragma once
// The small views that describe rules: the scope chip, the format preview swatch, the warning icon and badge, the
// read warning an element carries when some of its stored rules could not be read, and the host that keeps a
// formula cell's diagnostics for its tooltip.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "veltra/core/shared/widgets/icons.h"
#include "veltra/document_manager/free_document/conditional_formatting/cf_evaluator.h"
#include "veltra/document_manager/free_document/models/conditional_formatting.h"
#include "veltra/platform/tsid/tsid.h"

namespace veltra::platform::locator {
class Locator;
}

namespace veltra::document_manager {

class ExportPdfService;

class CfScopeChip : public Gtk::Box {
 public:
  CfScopeChip(ConditionalFormattingScope scope, bool portuguese);
  std::string text() const;

 private:
  Gtk::Label* label_ = nullptr;
};

// A box with a sample text in a rule's look; in the editor, a look without colours shows on the theme's surface.
class CfFormatPreviewSwatch : public Gtk::DrawingArea {
 public:
  CfFormatPreviewSwatch(ConditionalFormattingFormat format, int width, int height, std::string sample,
                        bool editorPreview, bool portuguese);
  void setFormat(ConditionalFormattingFormat format);
  const ConditionalFormattingFormat& format() const { return format_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  ConditionalFormattingFormat format_;
  std::string sample_;
  bool editorPreview_;
};

class ConditionalFormattingWarningIcon : public core::IconLabel {
 public:
  ConditionalFormattingWarningIcon();
};

class ConditionalFormattingWarningBadge : public Gtk::EventBox {
 public:
  explicit ConditionalFormattingWarningBadge(const std::string& message);
};

// The badge of an element whose stored rules had entries that could not be read; nothing while a PDF is exported.
Gtk::Widget* conditionalFormattingReadWarning(platform::locator::Locator& locator, Tsid elementId, bool portuguese);

// A formula cell's latest diagnostics; listeners hear of each change.
class CfDiagnosticsList {
 public:
  const std::vector<CfDiagnostic>& value() const { return value_; }
  // False, and nobody told, when the list is the one held.
  bool set(std::vector<CfDiagnostic> diagnostics);
  std::uint64_t addListener(std::function<void()> listener);
  void removeListener(std::uint64_t id);

 private:
  std::vector<CfDiagnostic> value_;
  std::map<std::uint64_t, std::function<void()>> listeners_;
  std::uint64_t next_ = 1;
};

// Publishes a cell's diagnostics once the frame that evaluated them is drawn, never inside the draw.
void cfPublishDiagnosticsAfterFrame(const std::shared_ptr<CfDiagnosticsList>& list, std::vector<CfDiagnostic> diagnostics);

// Holds one list for as long as it lives (a new formula source gets a new host, so a new empty list) and shows
// what the builder makes of it, with the diagnostics as its tooltip except while a PDF is exported.
class CfDiagnosticsHost : public Gtk::EventBox {
 public:
  using Builder = std::function<Gtk::Widget*(const std::shared_ptr<CfDiagnosticsList>&)>;
  CfDiagnosticsHost(Builder builder, platform::locator::Locator* locator, bool portuguese);
  ~CfDiagnosticsHost() override;

  const std::shared_ptr<CfDiagnosticsList>& diagnostics() const { return list_; }
  std::string tooltipShown() const;

 private:
  void showTooltip();

  std::shared_ptr<CfDiagnosticsList> list_ = std::make_shared<CfDiagnosticsList>();
  std::shared_ptr<ExportPdfService> export_;
  std::uint64_t listListener_ = 0;
  std::uint64_t exportListener_ = 0;
  bool pt_;
};

}  // namespace veltra::document_manager
