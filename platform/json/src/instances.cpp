// The one copy of the JSON value kinds, parser, lexer and serializer that the declarations in instances.h promise.
#include "veltra/platform/json/instances.h"

VELTRA_JSON_INSTANCES(template)
