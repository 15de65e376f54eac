#include "veltra/document_manager/document_manager.h"

namespace veltra::document_manager {

const char* moduleName() { return kModuleName; }

}  // namespace veltra::document_manager
