// The one copy of the instances that instances.h declares, made where their extern declaration is not seen (see
// there); this unit is left out of the unity batches, so no other source includes the header first.
#define VELTRA_TSID_INSTANCES_HERE
#include "veltra/platform/tsid/instances.h"

VELTRA_TSID_INSTANCES(template)
