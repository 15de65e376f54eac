#include "video_export/pipeline/exceptions.h"

namespace veltra::match_analysis::video_export {

std::string exportFailureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ExportException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace veltra::match_analysis::video_export
