#include "veltra/document_manager/document/panel_inputs.h"

#include <cctype>
#include <charconv>
#include <climits>

#include "veltra/platform/intl/intl.h"

namespace veltra::document_manager {

namespace {

// A whole number, or none for empty text, other characters or a number past int.
std::optional<long long> wholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  long long number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (end != text.data() + text.size()) return std::nullopt;
  // Too many digits is still a number, past every bound.
  if (error == std::errc::result_out_of_range) return text[0] == '-' ? LLONG_MIN : LLONG_MAX;
  if (error != std::errc()) return std::nullopt;
  return number;
}

}  // namespace

std::string unitName(persistence::Units units) { return units == persistence::Units::mm ? "mm" : "px"; }

std::optional<std::string> sizeBoundMessage(const std::string& text, int minimum, int maximum,
                                            persistence::Units units, const std::string& locale) {
  auto number = wholeNumber(text);
  if (!number) return std::nullopt;
  const bool portuguese = locale.rfind("pt", 0) == 0;
  auto compact = platform::intl::NumberFormat::compact(portuguese ? "pt" : "en");
  if (*number < minimum)
    return std::string(portuguese ? "Valor mínimo " : "Minimum value ") + compact.format(minimum) + unitName(units);
  if (*number > maximum)
    return std::string(portuguese ? "Valor máximo " : "Maximum value ") + compact.format(maximum) + unitName(units);
  return std::nullopt;
}

int submittedSize(const std::string& text, int current, int minimum, int maximum) {
  auto number = wholeNumber(text);
  long long size = number ? *number : current;
  if (size < minimum) size = minimum;
  if (size > maximum) size = maximum;
  return static_cast<int>(size);
}

SizeDefinition::SizeDefinition(int value, persistence::Units units, std::function<void(int)> onChanged, int minimum,
                               int maximum, std::string key, std::string locale)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2),
      value_(value),
      units_(units),
      onChanged_(std::move(onChanged)),
      minimum_(minimum),
      maximum_(maximum),
      key_(std::move(key)),
      locale_(std::move(locale)) {
  set_name(key_);
  entry_.set_name(key_);
  entry_.set_width_chars(6);
  entry_.set_size_request(86 - 40, -1);
  entry_.set_alignment(1.0f);
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  entry_.set_text(std::to_string(value_));
  suffix_.set_text(unitName(units_));
  suffix_.set_size_request(-1, -1);
  suffix_.set_max_width_chars(4);
  error_.set_halign(Gtk::ALIGN_START);
  error_.set_line_wrap(true);
  error_.set_lines(2);
  error_.set_max_width_chars(14);
  error_.get_style_context()->add_class("error");
  row_.pack_start(entry_, Gtk::PACK_SHRINK);
  row_.pack_start(suffix_, Gtk::PACK_SHRINK);
  pack_start(row_, Gtk::PACK_SHRINK);
  pack_start(error_, Gtk::PACK_SHRINK);
  set_size_request(86, -1);

  // Digits only: anything else typed or pasted is dropped.
  entry_.signal_insert_text().connect(
      [this](const Glib::ustring& text, int*) {
        for (char c : text.raw())
          if (!std::isdigit(static_cast<unsigned char>(c))) {
            entry_.signal_insert_text().emission_stop();
            return;
          }
      },
      false);
  changed_ = entry_.signal_changed().connect([this] { showMessage(sizeBoundMessage(entry_.get_text(), minimum_, maximum_, units_, locale_)); });
  entry_.signal_activate().connect([this] { submit(); });
  focusOut_ = entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    submit();
    return false;
  });
  show_all_children();
  error_.set_visible(false);
  error_.set_no_show_all(true);
}

SizeDefinition::~SizeDefinition() {
  focusOut_.disconnect();
  changed_.disconnect();
}

void SizeDefinition::setValue(int value) {
  value_ = value;
  entry_.set_text(std::to_string(value));
}

void SizeDefinition::showMessage(const std::optional<std::string>& message) {
  error_.set_text(message.value_or(""));
  error_.set_visible(message.has_value());
}

void SizeDefinition::submit() {
  const std::string text = entry_.get_text();
  const int size = submittedSize(text, value_, minimum_, maximum_);
  auto message = sizeBoundMessage(text, minimum_, maximum_, units_, locale_);
  showMessage(message);
  if (!message && onChanged_) onChanged_(size);
}

}  // namespace veltra::document_manager

namespace veltra::document_manager {

TemplateTextField::TemplateTextField(TemplateTextFieldOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), options_(std::move(options)) {
  label_.set_halign(Gtk::ALIGN_START);
  label_.get_style_context()->add_class("dim-label");
  error_.set_halign(Gtk::ALIGN_START);
  error_.set_ellipsize(Pango::ELLIPSIZE_END);
  error_.get_style_context()->add_class("error");
  help_.set_halign(Gtk::ALIGN_START);
  help_.get_style_context()->add_class("dim-label");
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(entry_, Gtk::PACK_SHRINK);
  pack_start(error_, Gtk::PACK_SHRINK);
  pack_start(help_, Gtk::PACK_SHRINK);
  label_.set_text(options_.label);
  help_.set_text(options_.helpLine);
  settingText_ = true;
  entry_.set_text(options_.initialValue.value_or(""));
  settingText_ = false;
  entry_.set_sensitive(!options_.disabled);

  entry_.signal_insert_text().connect(
      [this](const Glib::ustring& text, int*) {
        if (options_.inputFilter && !options_.inputFilter(text.raw())) entry_.signal_insert_text().emission_stop();
      },
      false);
  changed_ = entry_.signal_changed().connect([this] {
    validate();
    if (!settingText_) pendingUpdate_ = false;
  });
  focusOut_ = entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    if (options_.onFocusLost) options_.onFocusLost();
    const std::string initial = options_.initialValue.value_or("");
    if (pendingUpdate_ && entry_.get_text() != initial) {
      pendingUpdate_ = false;
      settingText_ = true;
      entry_.set_text(initial);
      settingText_ = false;
    }
    return false;
  });
  show_all_children();
  error_.set_no_show_all(true);
  help_.set_no_show_all(true);
  help_.set_visible(!options_.helpLine.empty());
  validate();
}

TemplateTextField::~TemplateTextField() {
  focusOut_.disconnect();
  changed_.disconnect();
}

void TemplateTextField::applyHeight() {
  set_size_request(-1, options_.height ? *options_.height : height_);
}

void TemplateTextField::validate() {
  std::optional<std::string> error;
  if (!options_.disabled && options_.validator) error = options_.validator(entry_.get_text());
  height_ = error ? 76 : 56;
  error_.set_text(error.value_or(""));
  error_.set_visible(error.has_value());
  applyHeight();
}

void TemplateTextField::update(TemplateTextFieldOptions options) {
  const bool nowDisabled = options.disabled && !options_.disabled;
  const bool initialChanged = options.initialValue != options_.initialValue;
  options_ = std::move(options);
  label_.set_text(options_.label);
  help_.set_text(options_.helpLine);
  help_.set_visible(!options_.helpLine.empty());
  entry_.set_sensitive(!options_.disabled);
  if (nowDisabled) height_ = 56;
  if (initialChanged) {
    if (entry_.has_focus()) {
      pendingUpdate_ = true;
    } else {
      settingText_ = true;
      entry_.set_text(options_.initialValue.value_or(""));
      settingText_ = false;
    }
  }
  validate();
}

}  // namespace veltra::document_manager
