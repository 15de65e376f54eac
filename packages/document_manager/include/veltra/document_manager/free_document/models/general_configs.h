#pragma once
// The look of every free-document element: its stored rich text, the plain text style derived from it, border,
// corner radius, background, vertical alignment and read-only flag; and the text style the toolbar shows.

#include <optional>
#include <string>

#include "veltra/core/shared/models/wrapped.h"
#include "veltra/document_manager/utils/json_converters.h"

namespace veltra::document_manager {

using core::Wrapped;

// How a text style is drawn.
struct DisplayTextStyle {
  std::string fontFamily;
  double size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool lineThrough = false;
  Color color{0xFF000000};
  friend bool operator==(const DisplayTextStyle&, const DisplayTextStyle&) = default;
};

struct ElementTextStyle {
  std::optional<std::string> font;
  std::optional<double> size;
  std::optional<std::string> align;
  std::optional<bool> bold, italic, underline, strikethrough;
  std::optional<std::string> colorHex;

  // Font "inter", size 12, centred.
  static ElementTextStyle defaultStyle();
  // The style of one rich-text operation's attributes; a value of the wrong kind throws DocumentJsonError.
  static ElementTextStyle fromAttributes(const Json& attributes);
  // Never changes strikethrough.
  ElementTextStyle copyWith(std::optional<std::string> align = {}, std::optional<bool> bold = {},
                            std::optional<std::string> colorHex = {}, std::optional<std::string> font = {},
                            std::optional<bool> italic = {}, std::optional<double> size = {},
                            std::optional<bool> underline = {}) const;
  DisplayTextStyle toTextStyle() const;
  Json toJson() const;
  static ElementTextStyle fromJson(const Json& json);
  friend bool operator==(const ElementTextStyle&, const ElementTextStyle&) = default;
};

// The most a text box's stored rich text may hold, in bytes of its delta: the editor stops typing and pasting at
// it, the service refuses more, and a stored one past it is set aside when read.
inline constexpr std::size_t kMaxStoredTextBytes = 1 << 20;

struct GeneralConfigs {
  std::optional<std::string> quillController;
  std::optional<ElementTextStyle> textStyle;
  BorderSide border;
  BorderRadius borderRadius;
  std::optional<Color> backgroundColor;
  VerticalAlignment vAlignment = VerticalAlignment::center;
  bool readOnly = false;

  // The configs with the text style derived from the rich text (none without rich text or operations).
  static GeneralConfigs make(std::optional<std::string> quillController, BorderSide border, BorderRadius borderRadius,
                             std::optional<Color> backgroundColor, VerticalAlignment vAlignment, bool readOnly);

  // A new text box reading "Texto".
  static GeneralConfigs init();
  // A table's own configs, reading "Tabela".
  static GeneralConfigs table(bool readOnly);
  static GeneralConfigs tableCells(bool readOnly, std::optional<std::string> text = std::nullopt);
  static GeneralConfigs dvCell(std::optional<std::string> quillController, bool readOnly);
  static GeneralConfigs dataRowLabel(const std::string& text);

  GeneralConfigs copyWith(std::optional<Wrapped<Color>> backgroundColor = {}, std::optional<Color> borderColor = {},
                          std::optional<BorderRadius> borderRadius = {}, std::optional<double> borderWidth = {},
                          std::optional<std::string> quillController = {}, std::optional<bool> readOnly = {},
                          std::optional<Wrapped<ElementTextStyle>> textStyle = {},
                          std::optional<VerticalAlignment> vAlignment = {}) const;
  GeneralConfigs replaceAllTextInController(const std::string& text) const;

  Json toJson() const;
  static GeneralConfigs fromJson(const Json& json);
  friend bool operator==(const GeneralConfigs&, const GeneralConfigs&) = default;
};

// The JSON form as one text; none for none.
std::optional<std::string> generalConfigsToString(const std::optional<GeneralConfigs>& configs);
// The reverse, for configs kept as text in table metadata.
GeneralConfigs generalConfigsFromString(std::string_view text);

}  // namespace veltra::document_manager
