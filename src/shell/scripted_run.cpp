/*
 * Turns both endings of a scripted menu run, program exit and exhausted key script, into a return
 * value.
 */
#include "shell/scripted_run.h"

#include "platform/scripted_frontend.h"
#include "shell/menu.h"

namespace shell {

int run_menu_until_exit() {
    try {
        run_menu();
    } catch (const platform::ProgramExit& e) {
        return e.status;
    } catch (const platform::ScriptExhausted&) {
    }
    return -1;
}

}  // namespace shell
