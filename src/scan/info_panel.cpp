/*
 * Prints a drive's identity from its IDENTIFY words and, on the way, sets the global cap1 to the
 * sector count that the scan later uses as its end limit.
 */
#include "scan/info_panel.h"

#include "ata/protocol.h"
#include "platform/console.h"
#include "platform/cp866.h"
#include "scan/state.h"

namespace scan {

namespace {
constexpr auto kModel = cp866::text(u8"Модель: ");
constexpr auto kSerial = cp866::text(u8"Серийный номер: ");
constexpr auto kCylinders = cp866::text(u8"Цилиндpов: ");  // the p is Latin
constexpr auto kHeads = cp866::text(u8"   Головок: ");
constexpr auto kSectorsPerTrack = cp866::text(u8"Секторов на трек: ");
constexpr auto kLba = cp866::text(u8"   LBA: ");

// Words are stored signed; the cast makes 0xFFFF read as 65535, not -1.
uint16_t word(const int16_t* info, int k) { return static_cast<uint16_t>(info[k]); }
}  // namespace

void showideinfo(const int16_t* info) {
    con::printf(kModel.c_str());
    con::printf(" %s\n", ata::totext(info, ata::kIdModelFirst, ata::kIdModelLast));
    con::printf(kSerial.c_str());
    con::printf(" %s\n", ata::totext(info, ata::kIdSerialFirst, ata::kIdSerialLast));
    con::printf(kCylinders.c_str());
    con::printf(" %u", word(info, ata::kIdCylinders));
    con::printf(kHeads.c_str());
    // Only the low byte counts as heads: 0x0110 prints 16.
    con::printf(" %u\n", word(info, ata::kIdHeads) & 0xFF);
    con::printf(kSectorsPerTrack.c_str());
    con::printf(" %u", word(info, ata::kIdSectorsPerTrack));
    con::printf(kLba.c_str());
    // Joins two 16-bit halves, low word first: low 5 and high 2 give 131077. The unsigned factor
    // keeps the largest product within 32 bits.
    cap1 = word(info, ata::kIdCapacityLow) + 65536u * word(info, ata::kIdCapacityHigh);
    con::printf(" %lu\n", cap1);
}

}  // namespace scan
