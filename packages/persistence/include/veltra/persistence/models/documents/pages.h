#pragma once
// The page setup of a free document: per page its orientation and structure, and the document's layout lock.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "veltra/core/shared/models/enum_members.h"

namespace veltra::persistence {

// Stored in JSON under its own name ("fixed", "adjustable").
enum class StructureValue { fixed, adjustable };
// Where an element container shows the headers of its entries; JSON texts "top" and "side".
enum class HeaderPosition { top, side };
// The two kinds of form document; never stored, the kind follows from the table.
enum class FormDocumentArtifactType { template_, instance };

// "form_template" for a template, "form_instance" for an instance.
std::string_view artifactTypeName(FormDocumentArtifactType type);

struct Pages {
  std::vector<bool> portrait;
  std::vector<StructureValue> structure;
  bool locked = false;

  static Pages fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::string toString() const;
  friend bool operator==(const Pages&, const Pages&) = default;
};

}  // namespace veltra::persistence

template <>
struct veltra::core::EnumMembers<veltra::persistence::StructureValue> {
  static constexpr std::string_view name = "StructureValue";
  static constexpr std::array<std::pair<veltra::persistence::StructureValue, std::string_view>, 2> members = {{
      {veltra::persistence::StructureValue::fixed, "fixed"},
      {veltra::persistence::StructureValue::adjustable, "adjustable"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::persistence::HeaderPosition> {
  static constexpr std::string_view name = "HeaderPosition";
  static constexpr std::array<std::pair<veltra::persistence::HeaderPosition, std::string_view>, 2> members = {{
      {veltra::persistence::HeaderPosition::top, "top"},
      {veltra::persistence::HeaderPosition::side, "side"},
  }};
};

template <>
struct veltra::core::EnumMembers<veltra::persistence::FormDocumentArtifactType> {
  static constexpr std::string_view name = "FormDocumentArtifactType";
  static constexpr std::array<std::pair<veltra::persistence::FormDocumentArtifactType, std::string_view>, 2> members = {{
      {veltra::persistence::FormDocumentArtifactType::template_, "template"},
      {veltra::persistence::FormDocumentArtifactType::instance, "instance"},
  }};
};
