#pragma once
// Every helper of tests/support at once, for the tests written before it was split by
// concern. A new test includes only the headers it needs: folders.h, processes.h,
// trace_events.h, sound_devices.h, audio_levels.h, headless_runs.h.

#include "support/audio_levels.h"
#include "support/folders.h"
#include "support/headless_runs.h"
#include "support/processes.h"
#include "support/sound_devices.h"
#include "support/trace_events.h"
