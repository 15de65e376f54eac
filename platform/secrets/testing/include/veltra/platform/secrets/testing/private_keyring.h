#pragma once
// Tests never touch the user's keyring: unless the test run provides a keyring of its own (scripts/test starts
// one on its private session bus and sets VELTRA_TEST_SECRET_SERVICE=1), the first call starts a private session
// bus with an unlocked keyring daemon in a temporary folder for this process, and points libsecret at it.

#include <string>

namespace veltra::platform::secrets::testing {

// Call before the first use of the secret store (idempotent). Returns false when no keyring could be started.
bool ensurePrivateKeyring();
// An application name no other test uses, so that test programs running at once do not share entries.
std::string uniqueApplication(const std::string& label);

}  // namespace veltra::platform::secrets::testing
