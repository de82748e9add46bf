/*
 * Keeps one process-wide callback, which long_wait_tick() runs if it is set.
 */
#include "platform/long_wait.h"

namespace platform {

namespace {
LongWaitHook current_hook = nullptr;
}

void set_long_wait_hook(LongWaitHook hook) { current_hook = hook; }

void long_wait_tick() {
    if (current_hook) current_hook();
}

}  // namespace platform
