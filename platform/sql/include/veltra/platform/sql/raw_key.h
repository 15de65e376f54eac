#pragma once
// The key a passphrase derives for one encrypted file, in the engine's raw-key form. Deriving it costs the
// engine's full key derivation; a file opened by several connections derives it once and hands this form to
// each, which then skip the derivation. The file and its key setting stay as they are.

#include <optional>
#include <string>

namespace veltra::platform::sql {

// "x'<key><salt>'" for the file at `path` with `passphrase`, derived as the engine does by default (its default
// derivation and number of rounds, the file's own salt). None when the file is missing, holds no salt yet
// (empty), is a plaintext database, or the engine's default derivation is not one this computes. A wrong
// passphrase gives a key that the file refuses, as the passphrase itself would be refused.
std::optional<std::string> derivedRawKey(const std::string& path, const std::string& passphrase);

}  // namespace veltra::platform::sql
