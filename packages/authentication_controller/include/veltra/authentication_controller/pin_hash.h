#pragma once
// The offline PIN's bcrypt hash ("$2a", cost 10, 16 random bytes of salt), through the system's crypt library.

#include <string>
#include <string_view>

namespace veltra::authentication_controller {

// A new hash of the PIN, with a new salt: 60 characters.
std::string hashPinCode(std::string_view pin);
// Whether the PIN hashes to the stored hash (made here or elsewhere); false for a text that is no bcrypt hash.
bool verifyPinCode(std::string_view pin, const std::string& hash);

}  // namespace veltra::authentication_controller
