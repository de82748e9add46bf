/*
 * Defines the globals shared by the protocol calls and zeroes them on reset.
 */
#include <algorithm>

#include "ata/protocol.h"

namespace ata {

int16_t Hard1 = 0;
int16_t Num1 = 0;
uint16_t retry = 0;
int16_t wordno = 0;
int16_t dinfo[kIdentifyWords] = {};
uint32_t a = 0, b = 0, c = 0, d = 0;
int32_t temp = 0;
uint16_t talvo[256] = {};

void reset_protocol_state() {
    Hard1 = 0;
    Num1 = 0;
    retry = 0;
    wordno = 0;
    std::fill(std::begin(dinfo), std::end(dinfo), 0);
    a = b = c = d = 0;
    temp = 0;
    std::fill(std::begin(talvo), std::end(talvo), 0);
    // The stopped flag lives beside the waits; the wait limit keeps its set value.
    clear_drive_stopped();
}

}  // namespace ata
