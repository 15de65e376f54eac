#include <charconv>

#include "antlr/parsing.h"
#include "veltra/flows/formulas/formula_text.h"

namespace veltra::flows::detail {
namespace {

core::PathComponentPtr namedComponent(FlowParser::ReferencePartWithNamesContext* ctx) {
  std::string text = ctx->getText();
  if (!text.empty() && text.front() == '\'') text = unquoteReferencePart(text);
  return std::make_shared<const core::NamedPathComponent>(std::move(text));
}

core::PathComponentPtr tsidComponent(FlowParser::ReferencePartWithTsidsContext* ctx) {
  const auto ns = core::pathNamespaceFromString(ctx->IDENTIFIER() ? ctx->IDENTIFIER()->getText() : std::string());
  const std::string digits = ctx->NUMBER() ? ctx->NUMBER()->getText() : std::string();
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    throw std::logic_error("Path component only support TSIDs");
  }
  switch (ns) {
    case core::PathNamespace::internalId:
      return std::make_shared<const core::TsidPathComponent>(Tsid(number));
    case core::PathNamespace::index:
      return std::make_shared<const core::IndexPathComponent>(number);
    case core::PathNamespace::artifactCoordinateId:
      break;
  }
  return std::make_shared<const core::ArtifactCoordinatePathComponent>(Tsid(number));
}

}  // namespace

DataReference parseDataReference(FlowParser::ReferenceContext* ctx) {
  DataReference reference;
  auto* head = ctx->referencePartWithNames();
  if (!head) throw std::logic_error("A reference without a first part");
  reference.path.push_back(namedComponent(head));
  bool sawNamed = false, sawTsid = false;
  bool first = true;
  for (auto* child : ctx->children) {
    if (dynamic_cast<antlr4::tree::TerminalNode*>(child)) continue;
    if (first) {
      first = false;
      continue;
    }
    if (auto* index = dynamic_cast<FlowParser::ReferencePartWithIndexContext*>(child)) {
      const std::string digits = index->NUMBER() ? index->NUMBER()->getText() : std::string();
      std::int64_t number = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        throw std::invalid_argument("Invalid index " + digits);
      }
      reference.path.push_back(std::make_shared<const core::IndexPathComponent>(number));
    } else if (auto* rest = dynamic_cast<FlowParser::ReferenceRestContext*>(child)) {
      if (auto* named = rest->referencePartWithNames()) {
        sawNamed = true;
        reference.path.push_back(namedComponent(named));
      } else if (auto* tsid = rest->referencePartWithTsids()) {
        sawTsid = true;
        reference.path.push_back(tsidComponent(tsid));
      } else {
        throw std::logic_error("Expected ReferenceRestContext, got an empty part");
      }
    } else {
      throw std::logic_error("Expected ReferenceRestContext, got " + std::string(typeid(*child).name()));
    }
  }
  if (sawNamed && sawTsid) throw std::logic_error("Path cannot have both named and TSID components");
  return reference;
}

}  // namespace veltra::flows::detail
