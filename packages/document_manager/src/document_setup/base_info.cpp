#include "veltra/document_manager/document_setup/base_info.h"

#include <algorithm>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <charconv>

#include "veltra/document_manager/document/panel_inputs.h"

namespace veltra::document_manager {

namespace {

std::optional<std::int64_t> templateWholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int64_t out = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::string templateNumberText(std::optional<std::int64_t> value) { return value ? std::to_string(*value) : ""; }

DraftDocument templateWithSize(const DraftDocument& d, std::optional<std::int64_t> width, std::optional<std::int64_t> height,
                       std::optional<Units> units) {
  return d.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, Wrapped<std::int64_t>(height),
                    Wrapped<std::int64_t>(width), Wrapped<Units>(units));
}

}  // namespace

std::size_t characterCount(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string sanitizedTemplateName(const std::string& typed) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(typed[i]);
    if (c == '\n' || c == '\r') continue;
    if ((c & 0xC0) != 0x80) {
      if (characters == kTemplateNameMaxLength) break;
      ++characters;
    }
    out.push_back(typed[i]);
  }
  return out;
}

bool storableTemplateName(const std::string& name) { return characterCount(name) >= kTemplateNameMinLength; }

std::pair<int, int> templateSizeBounds(Units units) {
  return units == Units::px ? std::pair<int, int>{300, 3000} : std::pair<int, int>{50, 500};
}

BaseInfoStart initializeBaseInfo(const DraftDocument& draft, const std::string& name) {
  BaseInfoStart out;
  auto& v = out.values;
  v.document = draft;
  if (!v.document.type) {
    v.document.type = DocumentType::free;
    out.defaultsApplied = true;
  }
  if (!v.document.format) {
    v.document.format = FormatType::a4;
    out.defaultsApplied = true;
  }
  // Each missing size on its own: a custom draft keeps the side it has.
  if (!v.document.width) {
    v.document.width = 210;
    out.defaultsApplied = true;
  }
  if (!v.document.height) {
    v.document.height = 297;
    out.defaultsApplied = true;
  }
  if (!v.document.units) {
    v.document.units = Units::mm;
    out.defaultsApplied = true;
  }
  v.type = v.document.type;
  v.format = v.document.format;
  v.units = v.document.units;
  v.widthText = templateNumberText(v.document.width);
  v.heightText = templateNumberText(v.document.height);
  v.disable = v.format != FormatType::custom;
  v.name = name;
  return out;
}

BaseInfoValues chooseTemplateType(BaseInfoValues v, DocumentType type) {
  v.type = type;
  bool reset = false;
  if (v.format) {
    const auto offered = availableFormatsByDocumentType(type);
    if (std::find(offered.begin(), offered.end(), *v.format) == offered.end()) {
      v.format.reset();
      v.widthText.clear();
      v.heightText.clear();
      v.units.reset();
      v.disable = true;
      reset = true;
    }
  }
  v.document.type = type;
  // A format the kind does not offer does not stay on the draft.
  if (reset) v.document = templateWithSize(v.document, std::nullopt, std::nullopt, std::nullopt);
  if (reset) v.document.format.reset();
  return v;
}

BaseInfoValues chooseTemplateFormat(BaseInfoValues v, FormatType format) {
  v.format = format;
  if (format != FormatType::custom) {
    const auto d = formatDimensions(format);
    v.units = d.units;
    v.widthText = templateNumberText(static_cast<std::int64_t>(d.width));
    v.heightText = templateNumberText(static_cast<std::int64_t>(d.height));
    v.disable = true;
  } else if (v.disable) {
    v.disable = false;
    v.widthText.clear();
    v.heightText.clear();
  }
  v.document = templateWithSize(v.document, templateWholeNumber(v.widthText), templateWholeNumber(v.heightText), v.units);
  v.document.format = format;
  return v;
}

BaseInfoValues chooseTemplateUnits(BaseInfoValues v, Units units) {
  if (v.units == units) return v;
  v.units = units;
  v.document.units = units;
  // Both sizes are checked again under the new bounds.
  const std::string widthText = v.widthText, heightText = v.heightText;
  v = checkTemplateSize(std::move(v), true, widthText).values;
  v = checkTemplateSize(std::move(v), false, heightText).values;
  return v;
}

BaseInfoCheck checkTemplateName(BaseInfoValues v, const std::string& name, const DocumentSetupTexts& texts) {
  v.document = v.document.updateName(name);
  v.name = name;
  BaseInfoCheck out{std::move(v), std::nullopt};
  if (!storableTemplateName(name)) out.error = texts.nameTooShort;
  return out;
}

BaseInfoCheck checkTemplateSize(BaseInfoValues v, bool width, const std::string& text) {
  (width ? v.widthText : v.heightText) = text;
  const auto [low, high] = templateSizeBounds(v.units.value_or(Units::mm));
  const auto value = templateWholeNumber(text);
  const bool valid = value && *value >= low && *value <= high;
  if (width) {
    v.document.width = valid ? value : std::nullopt;
  } else {
    v.document.height = valid ? value : std::nullopt;
  }
  BaseInfoCheck out{std::move(v), std::nullopt};
  if (!valid) out.error = std::to_string(low) + " - " + std::to_string(high);
  return out;
}

// ---- the form ----------------------------------------------------------------------------------------------------

struct BaseInfoForm::Parts {
  TemplateTextField* name = nullptr;
  Gtk::Box* choices = nullptr;
  TemplateTextField* width = nullptr;
  TemplateTextField* height = nullptr;
};

BaseInfoForm::BaseInfoForm(std::shared_ptr<DocumentSetupBloc> bloc, DraftDocument draft, std::string name, int width)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), bloc_(std::move(bloc)), width_(width), parts_(std::make_unique<Parts>()) {
  set_name("dm_template_base_info");
  editMode_ = bloc_->state().model.documentsMetadata.contains(draft.id);
  seen_ = draft;
  auto start = initializeBaseInfo(draft, name);
  values_ = std::move(start.values);
  storedName_ = values_.document.name.value_or(values_.name);
  build();
  std::weak_ptr<bool> alive = alive_;
  if (start.defaultsApplied && !editMode_) {
    // Told once the first frame is drawn, as the container expects the form's defaults.
    Glib::signal_idle().connect_once([this, alive] {
      if (alive.lock()) send();
    });
  }
  states_ = bloc_->stream().listen([this, alive](DocumentSetupState state) {
    if (alive.lock()) onStateChanged(state);
  });
}

BaseInfoForm::~BaseInfoForm() {
  *alive_ = false;
  states_.cancel().ignore();
}

Gtk::Entry* BaseInfoForm::nameEntry() const { return parts_->name ? &parts_->name->entry() : nullptr; }
Gtk::Entry* BaseInfoForm::widthEntry() const { return parts_->width ? &parts_->width->entry() : nullptr; }
Gtk::Entry* BaseInfoForm::heightEntry() const { return parts_->height ? &parts_->height->entry() : nullptr; }
std::string BaseInfoForm::nameError() const { return parts_->name ? parts_->name->errorText() : ""; }
std::string BaseInfoForm::widthError() const { return parts_->width ? parts_->width->errorText() : ""; }
std::string BaseInfoForm::heightError() const { return parts_->height ? parts_->height->errorText() : ""; }

void BaseInfoForm::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  natural = std::max(natural, width_);
}

void BaseInfoForm::send() {
  if (!bloc_->isClosed() && !editMode_) bloc_->add<UpdateDocumentBeingCreated>(values_.document);
}

void BaseInfoForm::build() {
  const auto& t = bloc_->texts();
  std::weak_ptr<bool> alive = alive_;
  TemplateTextFieldOptions name;
  name.initialValue = values_.name;
  name.label = t.templateName + "*";
  name.validator = [this, alive](const std::string& text) -> std::optional<std::string> {
    if (!alive.lock()) return std::nullopt;
    auto checked = checkTemplateName(values_, text, bloc_->texts());
    const bool changed = checked.values.name != values_.name;
    values_ = std::move(checked.values);
    if (changed && !bloc_->isClosed()) bloc_->add<UpdateDocumentName>(text);
    return checked.error;
  };
  name.onFocusLost = [this, alive] {
    if (alive.lock() && editMode_) storeName();
  };
  parts_->name = Gtk::make_managed<TemplateTextField>(std::move(name));
  parts_->name->set_name("dm_template_name_field");
  auto& entry = parts_->name->entry();
  entry.set_max_length(static_cast<int>(kTemplateNameMaxLength));
  // Line breaks typed or pasted are dropped, the rest kept.
  entry.signal_insert_text().connect(
      [&entry](const Glib::ustring& text, int* position) {
        const std::string raw = text.raw();
        if (raw.find_first_of("\r\n") == std::string::npos) return;
        entry.signal_insert_text().emission_stop();
        std::string kept;
        for (char c : raw)
          if (c != '\n' && c != '\r') kept.push_back(c);
        if (!kept.empty()) entry.insert_text(kept, static_cast<int>(kept.size()), *position);
      },
      false);
  pack_start(*parts_->name, false, false);
  if (!editMode_) {
    parts_->choices = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    pack_start(*parts_->choices, false, false);
    rebuildChoices();
  }
  auto* note = Gtk::make_managed<Gtk::Label>("* " + t.mandatoryFields);
  note->set_xalign(0);
  note->get_style_context()->add_class("dim-label");
  pack_start(*note, false, false);
  show_all();
}

void BaseInfoForm::rebuildChoices() {
  auto* box = parts_->choices;
  for (auto* child : box->get_children()) box->remove(*child);
  parts_->width = parts_->height = nullptr;
  const auto& t = bloc_->texts();
  const auto locale = t.portuguese ? core::Locale("pt", "PT") : core::Locale("en", "GB");
  std::weak_ptr<bool> alive = alive_;
  // Each control as wide as the form is, down to what its text needs: the form keeps inside the information block
  // beside the places however narrow the screen, with nothing to scroll sideways.
  const int full = 0;

  std::vector<DropdownItem<DocumentType>> kinds{{t.formType, DocumentType::form}, {t.documentType, DocumentType::free}};
  auto* type = Gtk::make_managed<TemplateDropdownMenu<DocumentType>>(
      kinds, full, t.templateType,
      [this, alive](const DocumentType& chosen) {
        if (!alive.lock()) return;
        values_ = chooseTemplateType(values_, chosen);
        send();
        Glib::signal_idle().connect_once([this, alive] {
          if (alive.lock()) rebuildChoices();
        });
      },
      values_.type);
  type->set_name("dm_template_type");
  box->pack_start(*type, false, false);

  std::vector<DropdownItem<FormatType>> formats;
  const auto offered = values_.type ? availableFormatsByDocumentType(*values_.type)
                                    : availableFormatsByDocumentType(DocumentType::free);
  for (auto f : offered) formats.push_back({formatLocalizedName(f, locale), f});
  auto* format = Gtk::make_managed<TemplateDropdownMenu<FormatType>>(
      formats, full, t.format,
      [this, alive](const FormatType& chosen) {
        if (!alive.lock()) return;
        values_ = chooseTemplateFormat(values_, chosen);
        send();
        Glib::signal_idle().connect_once([this, alive] {
          if (alive.lock()) rebuildChoices();
        });
      },
      values_.format);
  format->set_name("dm_template_format");
  box->pack_start(*format, false, false);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  const bool readOnly = values_.disable || !values_.units;
  auto sizeField = [&](bool width) {
    TemplateTextFieldOptions o;
    o.initialValue = width ? values_.widthText : values_.heightText;
    o.label = width ? t.length : t.height;
    o.disabled = readOnly;
    o.inputFilter = [](const std::string& s) {
      return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    o.validator = [this, alive, width](const std::string& text) -> std::optional<std::string> {
      if (!alive.lock()) return std::nullopt;
      auto checked = checkTemplateSize(values_, width, text);
      const bool changed = !(checked.values.document == values_.document);
      values_ = std::move(checked.values);
      if (changed) send();
      return checked.error;
    };
    auto* field = Gtk::make_managed<TemplateTextField>(std::move(o));
    field->set_name(width ? "dm_template_width" : "dm_template_height");
    // Four digits at least; otherwise the toolkit's least entry width keeps the row wider than the block.
    field->entry().set_width_chars(4);
    return field;
  };
  parts_->width = sizeField(true);
  parts_->height = sizeField(false);
  row->pack_start(*parts_->width, true, true);
  row->pack_start(*parts_->height, true, true);
  std::vector<DropdownItem<Units>> units{{"px", Units::px}, {"mm", Units::mm}};
  auto* unit = Gtk::make_managed<TemplateDropdownMenu<Units>>(
      units, full, t.unit,
      [this, alive](const Units& chosen) {
        if (!alive.lock() || values_.units == chosen) return;
        values_ = chooseTemplateUnits(values_, chosen);
        send();
        Glib::signal_idle().connect_once([this, alive] {
          if (alive.lock()) rebuildChoices();
        });
      },
      values_.units, values_.disable);
  unit->set_name("dm_template_unit");
  row->pack_start(*unit, true, true);
  box->pack_start(*row, false, false);
  box->show_all();
}

void BaseInfoForm::onStateChanged(const DocumentSetupState& state) {
  const auto current = state.model.currentDocument();
  if (!current || current->id != values_.document.id) return;
  // The container's answer to an edit: its draft is the working copy from now on; the fields keep their text.
  // The draft the form started from is not an answer (the form's defaults are still on their way).
  if (editMode_ || !state.isCreation() || *current == seen_) return;
  seen_ = *current;
  values_.document = *current;
}

void BaseInfoForm::storeName() {
  const std::string name = values_.document.name.value_or(values_.name);
  const auto type = values_.document.type;
  if (!type || bloc_->isClosed()) return;
  if (!storableTemplateName(name)) {
    // A name the field refuses is not stored: the user is told, and the field and the list show the stored name.
    bloc_->add<EmitSnackbarMessage>(SnackbarMessage::now(bloc_->texts().nameTooShort, core::SnackBarType::error));
    if (parts_->name) parts_->name->entry().set_text(storedName_);
    return;
  }
  auto bloc = bloc_;
  std::weak_ptr<bool> alive = alive_;
  bloc_->service()->updateDocumentName(values_.document.id, *type, name).onComplete(
      [this, alive, bloc, name](const platform::async::Future<bool>& f) {
        bool stored = false;
        try {
          stored = f.result();
        } catch (...) {
        }
        if (stored && alive.lock()) storedName_ = name;
        if (!stored && !bloc->isClosed()) {
          bloc->add<EmitSnackbarMessage>(
              SnackbarMessage::now(bloc->texts().operationFailed, core::SnackBarType::error));
        }
      });
}

}  // namespace veltra::document_manager
