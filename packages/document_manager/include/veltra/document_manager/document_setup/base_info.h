#pragma once
// The template's base information: name, kind, page format, size and unit. The rules are plain values
// (`BaseInfoValues`) so that they are checked without a display; `BaseInfoForm` shows them and sends every
// change to the setup container.

#include <gtkmm/box.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "veltra/document_manager/document_setup/document_setup_bloc.h"

namespace veltra::document_manager {

inline constexpr std::size_t kTemplateNameMaxLength = 70;
inline constexpr std::size_t kTemplateNameMinLength = 3;

struct BaseInfoValues {
  DraftDocument document;
  std::optional<DocumentType> type;
  std::optional<FormatType> format;
  std::string widthText, heightText;
  std::optional<Units> units;
  bool disable = true;  // size and unit not editable: every format but custom
  std::string name;
  friend bool operator==(const BaseInfoValues&, const BaseInfoValues&) = default;
};

// The draft with the missing values given their defaults (free, A4, 210 x 297, mm); `defaultsApplied` tells
// whether the container is to hear of them.
struct BaseInfoStart {
  BaseInfoValues values;
  bool defaultsApplied = false;
};
BaseInfoStart initializeBaseInfo(const DraftDocument& draft, const std::string& name);
BaseInfoValues chooseTemplateType(BaseInfoValues values, DocumentType type);
BaseInfoValues chooseTemplateFormat(BaseInfoValues values, FormatType format);
// Unchanged values when the unit is the one set.
BaseInfoValues chooseTemplateUnits(BaseInfoValues values, Units units);

// A field's value taken into the draft, and the message the field shows (none when valid).
struct BaseInfoCheck {
  BaseInfoValues values;
  std::optional<std::string> error;
};
BaseInfoCheck checkTemplateName(BaseInfoValues values, const std::string& name, const DocumentSetupTexts& texts);
// The width (or height) text within the unit's bounds, or absent with the bounds as the message.
BaseInfoCheck checkTemplateSize(BaseInfoValues values, bool width, const std::string& text);

// Inclusive bounds of a size: 50..500 mm, 300..3000 px.
std::pair<int, int> templateSizeBounds(Units units);
// The typed name without line breaks, cut at 70 characters.
std::string sanitizedTemplateName(const std::string& typed);
// Whether a stored template may take the name: at least 3 characters after trimming nothing.
bool storableTemplateName(const std::string& name);
std::size_t characterCount(const std::string& utf8);

class BaseInfoForm : public Gtk::Box {
 public:
  BaseInfoForm(std::shared_ptr<DocumentSetupBloc> bloc, DraftDocument draft, std::string name, int width);
  ~BaseInfoForm() override;

  const BaseInfoValues& values() const { return values_; }
  bool editMode() const { return editMode_; }
  Gtk::Entry* nameEntry() const;
  Gtk::Entry* widthEntry() const;
  Gtk::Entry* heightEntry() const;
  std::string nameError() const;
  std::string widthError() const;
  std::string heightError() const;

  struct Parts;

 protected:
  // Its width where there is room; less, down to what its controls need, where there is not.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  void build();
  void rebuildChoices();
  void send();
  void onStateChanged(const DocumentSetupState& state);
  void storeName();

  std::shared_ptr<DocumentSetupBloc> bloc_;
  BaseInfoValues values_;
  std::string storedName_;  // edit mode: the name as stored, given back when a refused one is left
  DraftDocument seen_;  // the container's draft last taken
  bool editMode_ = false;
  int width_;
  std::unique_ptr<Parts> parts_;
  platform::async::StreamSubscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace veltra::document_manager
