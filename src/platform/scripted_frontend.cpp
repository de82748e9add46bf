/*
 * Plays scripted keys strictly in order: key_ready() looks only at the front entry, and wait_key()
 * takes that entry whatever its kind.
 */
#include "platform/scripted_frontend.h"

namespace platform {

void ScriptedFrontend::push_keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t c : codes) push_key(c);
}

void ScriptedFrontend::push_key_after_polls(uint16_t code, unsigned polls) {
    script_.push_back({code, polls, false});
}

bool ScriptedFrontend::key_ready() {
    ++polls_;
    if (script_.empty()) return false;
    Entry& next = script_.front();
    // A key meant for a blocking read also hides the polled keys behind it until it is taken.
    if (next.only_when_waiting) return false;
    if (next.polls_before > 0) {
        --next.polls_before;
        return false;
    }
    return true;
}

uint16_t ScriptedFrontend::wait_key(const Screen& screen) {
    if (on_wait_key) on_wait_key(screen);
    if (script_.empty()) throw ScriptExhausted{};
    uint16_t code = script_.front().code;
    script_.pop_front();
    return code;
}

}  // namespace platform
