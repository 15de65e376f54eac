// The one copy of the instances that instances.h declares.
#include "veltra/platform/tsid/instances.h"

VELTRA_TSID_INSTANCES(template)
