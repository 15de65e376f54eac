#pragma once
#include "veltra/platform/async/future.h"
#include "veltra/platform/async/lock.h"
#include "veltra/platform/async/loop.h"
#include "veltra/platform/async/stream.h"
#include "veltra/platform/async/timer.h"
#include "veltra/platform/async/worker.h"
#include "veltra/platform/async/zone.h"
