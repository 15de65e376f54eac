#include "veltra/document_manager/document_service/document_service.h"

#include <stdexcept>

namespace veltra::document_manager {

DocumentNameCheck checkDocumentName(const std::string& typed) {
  std::string flat;
  flat.reserve(typed.size());
  // A pasted line break would end up inside a one-line name.
  for (char c : typed) {
    if (c == '\n' || c == '\r') continue;
    flat += c == '\t' ? ' ' : c;
  }
  const auto first = flat.find_first_not_of(' ');
  const auto last = flat.find_last_not_of(' ');
  DocumentNameCheck check;
  check.name = first == std::string::npos ? std::string() : flat.substr(first, last - first + 1);
  // Characters, not bytes: "Ção" is three.
  std::size_t characters = 0;
  for (unsigned char c : check.name) {
    if ((c & 0xC0) != 0x80) ++characters;
  }
  check.tooShort = characters < kDocumentNameMinimum;
  return check;
}

platform::async::Future<bool> DocumentService::updateDocumentName(Tsid id, DocumentType type, std::string name) const {
  auto check = checkDocumentName(name);
  if (check.tooShort) {
    return platform::async::Future<bool>::error(
        std::make_exception_ptr(std::invalid_argument("Minimum 3 characters")));
  }
  if (!rename_) return platform::async::Future<bool>::value(false);
  return rename_(id, type, std::move(check.name));
}

}  // namespace veltra::document_manager
