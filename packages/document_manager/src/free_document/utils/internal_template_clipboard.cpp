#include "veltra/document_manager/free_document/utils/internal_template_clipboard.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <regex>
#include <utility>

#include "veltra/document_manager/free_document/models/table_element.h"

namespace veltra::document_manager {
namespace {

constexpr double kPasteStep = 20;

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The number of characters of UTF-8 text (continuation bytes do not start one).
std::size_t characterCount(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `count` characters, never ending inside one.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace

void InternalTemplateClipboard::copy(std::vector<TemplateElementPtr> elements) {
  std::erase(elements, nullptr);
  if (elements.empty()) return;
  copiedElements = std::move(elements);
  lastPastePosition.reset();
  pasteRepeatCount = 0;
}

Point InternalTemplateClipboard::nextPasteDrift(std::optional<Point> pointer) {
  if (pointer == lastPastePosition) {
    ++pasteRepeatCount;
  } else {
    pasteRepeatCount = 0;
    lastPastePosition = pointer;
  }
  const double drift = kPasteStep * static_cast<double>(pasteRepeatCount);
  return {drift, drift};
}

FormulaArtifactClaims InternalTemplateClipboard::claims() const {
  std::vector<const CellElement*> cells;
  std::vector<std::optional<persistence::JsonObject>> metadata;
  for (const auto& element : copiedElements) {
    if (element->kind() == ElementKind::cell) {
      const auto& cell = static_cast<const CellElement&>(*element);
      cells.push_back(&cell);
      metadata.push_back(cell.metadata);
    } else if (element->kind() == ElementKind::table) {
      const auto& table = static_cast<const TableElement&>(*element);
      for (const auto* map : {&table.cellMap, &table.headersMap})
        for (const auto& cell : map->values()) cells.push_back(cell.get().get());
      metadata.push_back(table.metadata);
    }
  }
  std::vector<Tsid> references;
  for (const CellElement* cell : cells) {
    if (cell->reference) references.push_back(cell->reference->id);
    metadata.push_back(cell->metadata);
  }
  return FormulaArtifactClaims::collect(metadata, references);
}

std::string uniqueDuplicateReferenceName(const std::string& name, const std::set<std::string>& taken) {
  static const std::regex numbered(R"(^([\s\S]*?)\s*\((\d+)\)$)");
  std::smatch match;
  std::string base = name;
  std::int64_t number = 2;
  if (std::regex_match(name, match, numbered)) {
    base = match[1].str();
    const std::string digits = match[2].str();
    std::int64_t read = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), read);
    // A number too large to count on starts again at 2.
    number = error == std::errc() && end == digits.data() + digits.size() &&
                     read < std::numeric_limits<std::int64_t>::max()
                 ? read + 1
                 : 2;
  }
  base = withoutTrailingBlanks(std::move(base));
  for (;; ++number) {
    const std::string suffix = " (" + std::to_string(number) + ")";
    std::string kept = base;
    if (suffix.size() < kMaxReferenceNameLength) {
      const std::size_t room = kMaxReferenceNameLength - suffix.size();
      if (characterCount(kept) > room) kept = withoutTrailingBlanks(firstCharacters(kept, room));
    }
    std::string candidate = kept + suffix;
    if (!taken.count(candidate)) return candidate;
  }
}

}  // namespace veltra::document_manager
