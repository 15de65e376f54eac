#pragma once
// Failures that decide how a sync run ends.

#include <exception>
#include <stdexcept>
#include <string>

namespace veltra::persistence {

// The offline database's recorded schema version is missing or older than the application's.
class LocalSchemaVersionMismatchAppSchemaVersion : public std::runtime_error {
 public:
  LocalSchemaVersionMismatchAppSchemaVersion()
      : std::runtime_error("LocalSchemaVersionMismatchAppSchemaVersion") {}
};

// The backend's schema version is not the application's.
class BESchemaVersionMismatchAppSchemaVersion : public std::runtime_error {
 public:
  BESchemaVersionMismatchAppSchemaVersion() : std::runtime_error("BESchemaVersionMismatchAppSchemaVersion") {}
};

// Sending the changes made offline failed at the start of the online sync; carries that failure.
class SendOfflineChangesException : public std::runtime_error {
 public:
  SendOfflineChangesException(std::exception_ptr error, std::string errorText, std::string stackTrace = {})
      : std::runtime_error("SendOfflineChangesException: " + errorText),
        error_(std::move(error)),
        errorText_(std::move(errorText)),
        stackTrace_(std::move(stackTrace)) {}
  const std::exception_ptr& error() const { return error_; }
  const std::string& errorText() const { return errorText_; }
  const std::string& stackTrace() const { return stackTrace_; }

 private:
  std::exception_ptr error_;
  std::string errorText_;
  std::string stackTrace_;
};

}  // namespace veltra::persistence
