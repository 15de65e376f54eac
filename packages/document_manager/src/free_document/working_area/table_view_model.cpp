#include "veltra/document_manager/free_document/working_area/table_view_model.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "veltra/document_manager/free_document/models/stored_rich_text.h"

namespace veltra::document_manager::working_area {

namespace {

constexpr Color kRelationPalette[15] = {
    Color(0xFF1F4FD8), Color(0xFF0F6CBD), Color(0xFF2C5F7A), Color(0xFF0B5D5B), Color(0xFF1B2F6B),
    Color(0xFF1E6F4D), Color(0xFF145A3A), Color(0xFF4F6B2F), Color(0xFFA24B2A), Color(0xFF7C3F1D),
    Color(0xFFC30000), Color(0xFF3F3C73), Color(0xFF2D2A6E), Color(0xFF3A4A5E), Color(0xFF2F3B46)};

constexpr Color kWhite{0xFFFFFFFF};

const TableElement* tableOf(const Shared<TemplateElement>& element) {
  return element.ptr && element->kind() == ElementKind::table ? static_cast<const TableElement*>(element.ptr.get())
                                                              : nullptr;
}

std::string_view reasonText(CfFailureKind kind, bool pt) {
  switch (kind) {
    case CfFailureKind::formulaMissing: return pt ? "a sua fórmula não foi encontrada." : "its formula cannot be found.";
    case CfFailureKind::formulaUnparseable:
      return pt ? "a sua fórmula tem um erro de sintaxe." : "its formula has a syntax error.";
    case CfFailureKind::unreadableInput:
      return pt ? "não foi possível ler o conteúdo da célula." : "the cell's content cannot be read.";
    case CfFailureKind::invalidRuleValue:
      return pt ? "um valor guardado na regra não é válido para o seu tipo."
                : "a value saved on the rule is not valid for its type.";
    case CfFailureKind::notTrueOrFalse:
      return pt ? "a sua fórmula não resulta em verdadeiro/falso." : "its formula does not result in true/false.";
    case CfFailureKind::engineError: return "";
    case CfFailureKind::evaluationFailed: break;
    case CfFailureKind::comparisonNotOffered:
      return pt ? "a comparação da regra não é compatível com o tipo da caixa."
                : "its comparison does not fit the box's type.";
  }
  return pt ? "não foi possível avaliá-la." : "it could not be evaluated.";
}

std::string columnDeletedText(bool pt) {
  return pt ? "A coluna foi eliminada da fonte de dados" : "The column has been deleted from the data source";
}

double channel(std::uint8_t c) {
  const double v = c / 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

Color blend(Color top, Color below) {
  const double a = top.alpha() / 255.0;
  auto mix = [a](std::uint8_t t, std::uint8_t b) {
    return static_cast<std::uint32_t>(std::lround(t * a + b * (1 - a))) & 0xFF;
  };
  return Color(0xFF000000u | mix(top.red(), below.red()) << 16 | mix(top.green(), below.green()) << 8 |
               mix(top.blue(), below.blue()));
}

Color towards(Color from, Color to, double share) {
  auto mix = [share](std::uint8_t f, std::uint8_t t) {
    return static_cast<std::uint32_t>(std::lround(f + (t - f) * share)) & 0xFF;
  };
  return Color(static_cast<std::uint32_t>(from.alpha()) << 24 | mix(from.red(), to.red()) << 16 |
               mix(from.green(), to.green()) << 8 | mix(from.blue(), to.blue()));
}

}  // namespace

PageExtent tableGridExtent(const TableElement& table, bool selected, bool instance) {
  double width = std::max(table.rect.width(), 20.0);
  double height = std::max(table.rect.height(), 20.0);
  if (table.showScrollWhenSelected(instance) && selected) width += kGridScrollBar;
  if (table.rows.empty()) height += kEmptyTableHeight;
  if (selected) {
    const bool dataView = table.dmDataViewId().has_value();
    const bool readOnly = table.configs.readOnly;
    if (!dataView || (instance && !readOnly)) width += 2 * kActionColumnWidth;
    else if (instance && readOnly) width += kActionColumnWidth;
  }
  return {width, height};
}

RowsOnPage rowsOnPage(const TableElement& table, double pageHeight, bool placeholders) {
  RowsOnPage out;
  const auto shown = static_cast<std::size_t>(std::max<std::int64_t>(0, table.numVisibleRows()));
  out.rows = placeholders ? std::min(table.rows.size(), shown) : table.rows.size();
  out.drawn = std::min(out.rows, shown);
  out.shown = shown;
  if (out.rows == 0) return out;
  out.byListing = true;
  if (shown == 0) return out;
  // The grid's bands as the view lays them out: the header of a bound table, then the rows sharing the rest.
  const double header = table.dmDataViewId().has_value()
                            ? std::max(0.0, table.heightForGridTable() - table.lineHeight() * static_cast<double>(shown))
                            : 0;
  const double row = (table.rect.height() - header) / static_cast<double>(shown);
  const double firstRow = table.rect.top + header;
  // Whole rows above `limit`, of those the table shows; a hair's rounding does not lose one.
  auto wholeAbove = [&](double limit) -> std::size_t {
    if (row <= 0) return 0;
    const double fit = std::floor((limit - firstRow) / row + 1e-6);
    return fit <= 0 ? 0 : std::min(shown, static_cast<std::size_t>(fit));
  };
  if (std::min(out.rows, wholeAbove(pageHeight)) == out.rows) return out;
  if (table.rect.bottom + kLeftOutNoteHeight <= pageHeight) {
    out.drawn = std::min(out.rows, shown);
    out.noteTop = table.rect.bottom;
  } else {
    out.noteTop = std::max(0.0, pageHeight - kLeftOutNoteHeight);
    out.drawn = std::min(out.rows, wholeAbove(out.noteTop));
    // Nothing of the table below its last whole row: no row hangs past the sheet or half under the note.
    out.drawnBottom = std::clamp(firstRow + row * static_cast<double>(out.drawn), table.rect.top,
                                 std::max(table.rect.top, out.noteTop));
  }
  out.byListing = out.drawn == std::min(out.rows, shown);
  return out;
}

Rect deletedTableNotePlace(const Rect& table, PageExtent page, const RowsOnPage& rows) {
  const double h = kDeletedTableNoteHeight;
  const double width = std::min(std::max(table.width(), kDeletedTableNoteMinimumWidth), std::max(0.0, page.width));
  const double left = std::clamp(table.left, 0.0, std::max(0.0, page.width - width));
  double top = table.top - kDeletedTableNoteGap - h;
  if (top < 0) {
    const bool leftOutUnder = rows.leftOut() > 0 && rows.noteTop >= table.bottom;
    top = (leftOutUnder ? rows.noteTop + kLeftOutNoteHeight : table.bottom) + kDeletedTableNoteGap;
    // A table reaching the page's foot: the note keeps to the page, above the note of rows left out there.
    const double floor = rows.leftOut() > 0 && !leftOutUnder ? rows.noteTop : page.height;
    top = std::max(0.0, std::min(top, floor - h));
  }
  return Rect::fromLTWH(left, top, width, h);
}

std::string leftOutNoteText(const RowsOnPage& rows, bool portuguese) {
  const std::string left = std::to_string(rows.leftOut()), all = std::to_string(rows.rows);
  const bool one = rows.leftOut() == 1;
  if (rows.byListing) {
    const std::string shown = std::to_string(rows.shown);
    if (portuguese)
      return left + " de " + all + (rows.rows == 1 ? " linha" : " linhas") +
             (one ? " não é mostrada" : " não são mostradas") + ": a tabela mostra no máximo " + shown;
    return left + " of " + all + (rows.rows == 1 ? " row" : " rows") + (one ? " is" : " are") +
           " not shown: the table shows at most " + shown;
  }
  if (portuguese)
    return left + " de " + all + (rows.rows == 1 ? " linha" : " linhas") + (one ? " não cabe" : " não cabem") +
           " na página";
  return left + " of " + all + (rows.rows == 1 ? " row" : " rows") + (one ? " does" : " do") + " not fit on the page";
}

bool relationBarShown(const TableElement& table, const TopLevelElements& elements, const std::vector<Tsid>& selected) {
  if (!table.relationIndicatorColorIndex || !table.relationGroupId) return false;
  int inGroup = 0;
  std::set<Tsid> groupTables;
  for (const auto& element : elements.values()) {
    if (const auto* other = tableOf(element); other && other->relationGroupId == table.relationGroupId) {
      ++inGroup;
      groupTables.insert(other->id);
    }
  }
  if (inGroup < 2) return false;
  return std::any_of(selected.begin(), selected.end(), [&](Tsid id) { return groupTables.count(id) > 0; });
}

FrameExtras tableFrameExtras(const TableElement& table, bool presentation, bool relationShown) {
  const bool bound = table.dmDataViewId().has_value();
  const bool readOnly = table.configs.readOnly;
  FrameExtras extras;
  extras.wide100 = !bound || (presentation && !readOnly);
  extras.wide50 = bound && presentation && readOnly;
  extras.extraWidth = table.showScrollWhenSelected(presentation);
  extras.extraHeight = (relationShown ? kRelationBarHeight : 0) + (table.rows.empty() ? kEmptyTableHeight : 0);
  return extras;
}

Color relationColor(std::int64_t index) {
  const std::int64_t i = ((index % 15) + 15) % 15;
  return kRelationPalette[i];
}

RelationBarText relationBarText(const std::optional<std::string>& dataViewName,
                                const std::optional<std::string>& sourceTableName, bool relationMissing,
                                bool portuguese) {
  if (relationMissing)
    return {std::nullopt, portuguese ? "Já não existe relação para esta tabela."
                                     : "The relation to this table no longer exists."};
  RelationBarText text;
  if (dataViewName) {
    text.name = *dataViewName;
    if (sourceTableName) text.rest += ": " + *sourceTableName;
    text.rest += " - ";
  }
  text.rest += portuguese ? "Tabela relacionada" : "Related table";
  return text;
}

const TableControlTexts& tableControlTexts(bool portuguese) {
  static const TableControlTexts english{"Delete column", "Select a column", "No data"};
  static const TableControlTexts portugueseTexts{"Eliminar coluna", "Selecionar coluna", "Sem dados"};
  return portuguese ? portugueseTexts : english;
}

bool isMissing(const std::optional<ReadOnlyReason>& reason) {
  return reason == ReadOnlyReason::missingColumn || reason == ReadOnlyReason::missingTable ||
         reason == ReadOnlyReason::missingRelation;
}

std::vector<std::string> GridPlan::fields() const {
  std::vector<std::string> out;
  if (rowSelect) out.emplace_back(kRowSelectField);
  for (const auto& c : columns) out.push_back(c.field);
  if (deleteColumn) out.emplace_back(kDeleteField);
  return out;
}

GridPlan gridPlanOf(const TableElement& table, const NestedElements& nested, GridFacts facts) {
  GridPlan plan;
  const bool dataView = table.dmDataViewId().has_value();
  plan.showVerticalScroll = facts.selected && table.showScrollWhenSelected(facts.rowActions);
  plan.scrollable = dataView && !facts.isTemplate;
  plan.rowHeight = table.lineHeight();
  plan.headerHeight =
      dataView ? std::max(0.0, table.heightForGridTable() - plan.rowHeight * static_cast<double>(table.numVisibleRows()))
               : 0;
  plan.deleteColumn = facts.selected && facts.rowActions && !table.configs.readOnly &&
                      !(!dataView && table.rows.size() == 1 && facts.layoutLocked);
  plan.rowSelect = facts.selected && facts.rowActions;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Tsid id = table.columns[i];
    const auto* found = nested.find(id);
    const CellElement* header = found && found->get() ? found->get().get() : nullptr;
    GridColumnPlan column;
    column.columnId = id;
    column.field = id.toString();
    column.hasHeader = header != nullptr;
    const bool missing = header && isMissing(header->readOnlyReason);
    column.movable = facts.isTemplate && !missing;
    std::string text = header ? extractStoredDeltaPlainText(header->configs.quillController, "table header").value_or("")
                              : std::string();
    column.title = text.empty() ? "Column " + std::to_string(i + 1) : text;
    if (header && header->readOnlyReason == ReadOnlyReason::missingColumn) column.databaseTooltip = true;
    if (header && header->dataViewDetails && header->overridden) {
      column.databaseTooltip = true;
      column.overriddenLabel = text;
    }
    // The model's converter gives every column a width; a damaged one still shows at the minimum.
    column.width = std::max(widthOf(table.headersWidths, id).value_or(kGridMinimumColumn), kGridMinimumColumn);
    plan.columns.push_back(std::move(column));
  }
  return plan;
}

std::optional<WidthMap> widthsToSend(const WidthMap& gridWidths, double rectWidth, const WidthMap& stored) {
  if (gridWidths.empty()) return std::nullopt;
  double sum = 0;
  for (const auto& [id, w] : gridWidths) sum += w;
  WidthMap out = gridWidths;
  if (std::abs(sum - rectWidth) > 0.5 && sum > 0)
    for (auto& [id, w] : out) w = w * rectWidth / sum;
  for (auto& [id, w] : out) w = std::round(w);
  bool same = out.size() == stored.size();
  for (const auto& [id, w] : out) {
    auto before = widthOf(stored, id);
    if (!before || std::round(*before) != w) same = false;
  }
  if (same) return std::nullopt;
  return out;
}

Color darkened(std::optional<Color> color) {
  const Color c = color.value_or(kWhite);
  const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double h = 0, s = 0;
  double l = (mx + mn) / 2;
  const double d = mx - mn;
  if (d > 0) {
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r) h = std::fmod((g - b) / d + 6, 6);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
  }
  l = std::clamp(l * 0.9, 0.0, 1.0);
  const double chroma = (1 - std::abs(2 * l - 1)) * s;
  const double x = chroma * (1 - std::abs(std::fmod(h / 60, 2) - 1));
  const double m = l - chroma / 2;
  double rr = 0, gg = 0, bb = 0;
  if (h < 60) rr = chroma, gg = x;
  else if (h < 120) rr = x, gg = chroma;
  else if (h < 180) gg = chroma, bb = x;
  else if (h < 240) gg = x, bb = chroma;
  else if (h < 300) rr = x, bb = chroma;
  else rr = chroma, bb = x;
  auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return Color(static_cast<std::uint32_t>(c.alpha()) << 24 | byte(rr + m) << 16 | byte(gg + m) << 8 | byte(bb + m));
}

CellLook dataCellLook(const DataCellFacts& f) {
  std::optional<Color> base = f.matchedBackground;
  if (!base) base = f.cellBackground;
  if (!base) base = f.rowBackground;
  if (f.isTemplate && f.missing) base = kThemeError;
  CellLook look;
  look.fill = base;
  // A row or cell under emphasis shows its own colour (else the table's) darkened.
  if (f.inSelectedRow || f.rowHovered || f.cellHovered) {
    const auto under = base ? base : f.tableBackground;
    look.fill = under ? std::optional<Color>(darkened(under)) : std::nullopt;
  }
  if (f.selectedCell) look.border = CellBorder::all;
  else if (f.inSelectedRow) look.border = CellBorder::topBottomRight;
  else if (look.fill) look.border = CellBorder::right;
  return look;
}

CellLook headerLook(const HeaderFacts& f) {
  const std::optional<Color> base = f.isTemplate && f.missing ? std::optional<Color>(kThemeError) : f.headerBackground;
  const std::optional<Color> fallback = base ? base : f.tableBackground;
  CellLook look;
  look.fill = f.hovered && !f.selected && fallback ? std::optional<Color>(darkened(fallback)) : base;
  look.border = f.selected ? CellBorder::all : CellBorder::right;
  return look;
}

CellLook actionCellLook(std::optional<Color> rowBackground, std::optional<Color> tableBackground, bool hovered,
                        bool selected) {
  CellLook look;
  if (hovered || selected) look.fill = darkened(rowBackground ? rowBackground : tableBackground);
  if (selected) look.border = CellBorder::topBottom;
  return look;
}

std::optional<Color> rowColour(const TableElement& table, std::size_t row, std::optional<std::size_t> hovered,
                               std::optional<std::size_t> selected) {
  if (row >= table.rows.size()) return table.configs.backgroundColor;
  std::optional<Color> colour =
      table.rows[row].configs ? table.rows[row].configs->backgroundColor : std::optional<Color>();
  if (!colour) colour = table.configs.backgroundColor;
  if (hovered == row || selected == row) return darkened(colour);
  return colour;
}

bool deleteDisabled(const TableElement& table, std::size_t row) {
  if (!table.dmDataViewId() || table.rows.empty() || row + 1 != table.rows.size()) return false;
  const auto& dataRow = table.rows[row].dataViewRow;
  return dataRow && dataRow->transient();
}

std::vector<TooltipLine> databaseTooltip(bool columnMissing, const std::optional<std::string>& databaseName,
                                         const std::string& tableLabel, const std::vector<CfDiagnostic>& diagnostics,
                                         bool pt) {
  if (!diagnostics.empty())
    throw std::logic_error("CellTooltipWidget.build: a header showing its database carries no rule diagnostics");
  std::vector<TooltipLine> lines;
  if (columnMissing) lines.push_back({columnDeletedText(pt) + "\n\n", TooltipLine::Tone::error});
  lines.push_back({pt ? "Base de dados   " : "Database   ", TooltipLine::Tone::outline});
  lines.push_back({databaseName.value_or("") + "\n\n", TooltipLine::Tone::label});
  lines.push_back({pt ? "Tabela   " : "Table   ", TooltipLine::Tone::outline});
  lines.push_back({tableLabel, TooltipLine::Tone::body});
  return lines;
}

std::string diagnosticsTooltip(bool columnMissing, const std::vector<CfDiagnostic>& diagnostics, bool pt) {
  std::vector<std::string> lines;
  if (columnMissing || diagnostics.empty()) lines.push_back(columnDeletedText(pt));
  for (const auto& d : diagnostics) {
    std::string reason;
    if (d.kind == CfFailureKind::engineError) {
      std::vector<std::string> seen;
      for (const auto& e : d.details)
        if (std::find(seen.begin(), seen.end(), e.message) == seen.end()) seen.push_back(e.message);
      for (const auto& m : seen) reason += (reason.empty() ? "" : " ") + m;
    } else {
      reason = std::string(reasonText(d.kind, pt));
    }
    const std::string number = std::to_string(d.ruleNumber);
    lines.push_back(pt ? "A regra " + number + " não é aplicada: " + reason
                       : "Rule " + number + " is not applied: " + reason);
  }
  std::string out;
  for (const auto& l : lines) out += (out.empty() ? "" : "\n\n") + l;
  return out;
}

namespace {

std::string escapedMarkup(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = escaped;
  g_free(escaped);
  return out;
}

std::string markupColour(Color c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.red(), c.green(), c.blue());
  return hex;
}

// 12 pixels at 96 dots an inch, in Pango's thousandths of a point.
constexpr const char* kSmallBodySize = "9216";

std::string span(const std::string& text, Color colour, int alphaPercent = 100, const char* weight = nullptr) {
  std::string out = "<span foreground=\"" + markupColour(colour) + "\"";
  if (alphaPercent < 100) out += " fgalpha=\"" + std::to_string(alphaPercent) + "%\"";
  if (weight) out += std::string(" weight=\"") + weight + "\"";
  return out + ">" + escapedMarkup(text) + "</span>";
}

}  // namespace

std::string databaseTooltipMarkup(const std::vector<TooltipLine>& lines, const core::ColorScheme& scheme) {
  std::string out = std::string("<span size=\"") + kSmallBodySize + "\">";
  for (const auto& line : lines) {
    switch (line.tone) {
      case TooltipLine::Tone::error: out += span(line.text, scheme.error); break;
      case TooltipLine::Tone::outline: out += span(line.text, scheme.outline, 65); break;
      case TooltipLine::Tone::label: out += span(line.text, scheme.onSurfaceVariantOrOnSurface(), 75, "500"); break;
      case TooltipLine::Tone::body: out += span(line.text, scheme.onSurface); break;
    }
  }
  return out + "</span>";
}

std::string diagnosticsTooltipMarkup(const std::string& text, const core::ColorScheme& scheme) {
  return std::string("<span size=\"") + kSmallBodySize + "\">" + span(text, scheme.onSurfaceVariantOrOnSurface()) +
         "</span>";
}

double relativeLuminance(Color c) {
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

TooltipColours tooltipColours(std::optional<Color> base, bool templateMissingColumn, const core::ColorScheme& scheme) {
  if (templateMissingColumn) return {scheme.error, scheme.onError, true};
  const Color resolved = blend(base.value_or(scheme.surfaceContainerHighest), kWhite);
  const Color start = scheme.onSurfaceVariantOrOnSurface().withAlpha(128);
  const Color shown = blend(start, resolved);
  const double l1 = relativeLuminance(resolved), l2 = relativeLuminance(shown);
  const double contrast = (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
  TooltipColours colours{resolved, start};
  if (contrast < 3) colours.icon = l1 > 0.5 ? towards(start, Color(0xFF000000), 0.9) : towards(start, kWhite, 0.9);
  return colours;
}

Point readWarningPlace(const std::vector<double>& widthsWithoutDelete, double outline, double headerHeight) {
  double sum = 0;
  for (double w : widthsWithoutDelete) sum += w;
  return {outline + sum - 18 - 4, headerHeight + 2 * outline + 4};
}

std::optional<ColumnControlsPlace> columnControlsPlace(const TableElement& table, const Rect& tableRect,
                                                       bool layoutLocked) {
  if (layoutLocked || table.dmDataViewId() || !table.selectedColumnIndex) return std::nullopt;
  const auto index = *table.selectedColumnIndex;
  if (index < 0) return std::nullopt;
  double before = 0;
  for (std::int64_t i = 0; i < index && i < static_cast<std::int64_t>(table.columns.size()); ++i)
    before += widthOf(table.headersWidths, table.columns[static_cast<std::size_t>(i)]).value_or(0);
  const double width = index < static_cast<std::int64_t>(table.columns.size())
                           ? widthOf(table.headersWidths, table.columns[static_cast<std::size_t>(index)]).value_or(0)
                           : 0;
  const double left = tableRect.left + before + 32;
  ColumnControlsPlace place;
  place.box = Rect::fromLTWH(left + width / 2 - 15, tableRect.top + 32 - 24 - 30 - 10, 30, 60);
  place.column = Rect::fromLTWH(left, tableRect.top + 32, width, tableRect.height());
  return place;
}

}  // namespace veltra::document_manager::working_area
