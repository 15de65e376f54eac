#pragma once
// The documents module: free and form documents, their pages, elements, tables and data bindings.

namespace veltra::document_manager {

// The module's name in logs and in the package registry.
inline constexpr const char* kModuleName = "document_manager";

const char* moduleName();

}  // namespace veltra::document_manager
