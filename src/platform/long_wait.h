// A waiting loop on a drive calls long_wait_tick() now and then once the wait turns long, so
// that the screen can catch up with what was written before the wait began.
#pragma once

namespace platform {

using LongWaitHook = void (*)();

// nullptr: nothing happens on a tick.
void set_long_wait_hook(LongWaitHook hook);
void long_wait_tick();

}  // namespace platform
