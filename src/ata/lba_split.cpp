#include "ata/protocol.h"

namespace ata {

// Signed 32-bit arithmetic, as the split has always been done; every LBA it gets is 28 bits.
void split_lba(int32_t lba) {
    d = static_cast<uint32_t>(lba / 16777216);
    temp = lba % 16777216;
    c = static_cast<uint32_t>(temp / 65536);
    temp = temp % 65536;
    b = static_cast<uint32_t>(temp / 256);
    a = static_cast<uint32_t>(temp % 256);
}

}  // namespace ata
