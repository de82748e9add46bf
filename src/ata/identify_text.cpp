/*
 * Unpacks 16-bit words into text held in one static buffer.
 */
#include "ata/protocol.h"

namespace ata {

namespace {
char dest[512];
}

const char* totext(const int16_t* data, int16_t start, int16_t end) {
    int ctr2 = 0;
    // The bound stops after 255 words, which leaves dest[510] for the zero byte.
    for (int16_t ctr1 = start; ctr1 <= end && ctr2 + 2 < static_cast<int>(sizeof dest); ++ctr1) {
        const uint16_t word = static_cast<uint16_t>(data[ctr1]);
        dest[ctr2] = static_cast<char>(word >> 8);
        dest[ctr2 + 1] = static_cast<char>(word & 0xFF);
        ctr2 += 2;
    }
    dest[ctr2] = '\0';
    return dest;
}

}  // namespace ata
