#pragma once
// Path helpers shared by the document and text-box resolvers.

#include <memory>
#include <optional>
#include <string>

#include "veltra/document_manager/free_document/service/document_data_reference_resolver.h"

namespace veltra::document_manager::resolver_support {

const core::NamedPathComponent* asNamed(const core::PathComponentPtr& c);
// Either kind of id component.
const core::TsidPathComponent* asAnyTsid(const core::PathComponentPtr& c);
const core::ArtifactCoordinatePathComponent* asCoordinate(const core::PathComponentPtr& c);
// An id component that is not an artifact coordinate.
const core::TsidPathComponent* asPlainTsid(const core::PathComponentPtr& c);

core::PathComponentPtr namedPart(std::string name);
core::PathComponentPtr coordinatePart(Tsid id);
core::PathComponentPtr tsidPart(Tsid id);

// The path without any "Document"/"Documento" name, wherever it stands.
FormulaPath withoutDocumentPrefixes(const FormulaPath& path);
FormulaPath tail(const FormulaPath& path, std::size_t from);
std::string pathText(const FormulaPath& path);
bool startsWithNormalized(const std::string& text, const std::string& typed);

DocumentPathArgumentError argumentError(const std::string& message, const FormulaPath& path);

// An element that formulas may name as a text box: bound to nothing and named.
bool isNamedTextBox(const persistence::FreeDocElement& element);

}  // namespace veltra::document_manager::resolver_support
