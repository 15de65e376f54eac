#pragma once
// The plug-in's channel handling and logger set-up, apart from the registration entry point.

#include <memory>
#include <string>

#include "merovan_logger.h"

namespace veltra::platform::messaging {
struct MethodCall;
class MethodResult;
}  // namespace veltra::platform::messaging

namespace orvix::vesk::plugin {

// The channel over which the application library logs and configures the logger.
inline constexpr const char* kChannelName = "vesk";

// Answers one call of the channel "vesk".
void handleCall(const veltra::platform::messaging::MethodCall& call, veltra::platform::messaging::MethodResult& result);

// Sets the logger up from "merovan.properties" in the folder (which ends with "/"), unless it is set up already.
// An empty folder (the executable could not be located) fails: the file is never looked for elsewhere.
// Returns whether the logger is set up afterwards.
bool setUpLogger(const std::string& folder, const std::string& buildApplicationId,
                 const std::string& buildApplicationVersion, orvix::merovan::MerovanHooks hooks = {});

// The plug-in's own reference to its logger (empty before a successful set-up).
std::shared_ptr<orvix::merovan::MerovanLogger> currentLogger();
bool applicationInfoFromBuild();

// The folder of the running executable with its trailing "/", or empty when /proc/self/exe cannot be read.
std::string executableFolder();

}  // namespace orvix::vesk::plugin
