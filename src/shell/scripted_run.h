// Runs the menu on a scripted front-end (tests, automation, benchmarks) and hands back how the
// program ended instead of leaving the process.
#pragma once

namespace shell {

// The exit status the program asked for, or -1 when the key script ran out first.
int run_menu_until_exit();

}  // namespace shell
