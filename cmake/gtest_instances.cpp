// The one copy of GoogleTest's helpers that the declarations in gtest_instances.h promise.
#include "gtest_instances.h"

VELTRA_GTEST_INSTANCES(template)
