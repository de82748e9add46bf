#include "emu/identify_data.h"

#include <algorithm>
#include <string_view>

namespace emu {

namespace {

// A text field: two characters a word, the first in the high byte, blank padded; a text
// longer than the field is cut.
void put_text(IdentifyData& words, int first, int count, std::string_view text) {
    for (int i = 0; i < count; ++i) {
        auto at = [&](std::size_t k) -> uint16_t {
            return k < text.size() ? static_cast<unsigned char>(text[k]) : uint16_t{' '};
        };
        words[first + i] = static_cast<uint16_t>(at(2 * i) << 8 | at(2 * i + 1));
    }
}

// The number of words from `first` to `last`.
constexpr int words_from(int first, int last) { return last - first + 1; }

void put_dword(IdentifyData& words, int first, uint32_t value) {
    words[first] = static_cast<uint16_t>(value & 0xFFFF);
    words[first + 1] = static_cast<uint16_t>(value >> 16);
}

// Word 255: signature 0xA5 in the low byte, and in the high byte the value that makes all
// 512 bytes sum to 0 modulo 256.
void put_integrity_word(IdentifyData& words) {
    unsigned sum = 0xA5;
    for (int i = 0; i < 255; ++i) sum += (words[i] & 0xFF) + (words[i] >> 8);
    uint8_t checksum = static_cast<uint8_t>(-sum);
    words[identify_word::integrity] = static_cast<uint16_t>(checksum << 8 | 0xA5);
}

}  // namespace

Geometry geometry_of(const DriveConfig& drive) {
    if (drive.cylinders && drive.heads && drive.sectors_per_track)
        return {*drive.cylinders, *drive.heads, *drive.sectors_per_track};
    uint32_t cylinders = std::min<uint32_t>(16383, drive.sectors / (16 * 63));
    return {static_cast<uint16_t>(cylinders), 16, 63};
}

IdentifyData identify_data(const DriveConfig& drive) {
    namespace w = identify_word;
    IdentifyData words{};
    Geometry chs = geometry_of(drive);
    uint32_t chs_capacity = uint32_t{chs.cylinders} * chs.heads * chs.sectors_per_track;

    words[0] = 0x0040;  // fixed, non-removable ATA device
    words[ata::kIdCylinders] = chs.cylinders;
    words[ata::kIdHeads] = chs.heads;
    words[ata::kIdSectorsPerTrack] = chs.sectors_per_track;
    put_text(words, ata::kIdSerialFirst, words_from(ata::kIdSerialFirst, ata::kIdSerialLast), drive.serial);
    words[20] = 0x0003;  // buffer type (obsolete): dual ported with read cache
    words[21] = 0x0800;  // buffer size in 512-byte units: 1 MiB
    words[22] = 0x0004;  // ECC bytes on READ/WRITE LONG (obsolete)
    put_text(words, w::firmware_first, w::firmware_words, drive.firmware);
    put_text(words, ata::kIdModelFirst, words_from(ata::kIdModelFirst, ata::kIdModelLast), drive.model);
    words[47] = 0x8010;  // READ/WRITE MULTIPLE: up to 16 sectors
    words[w::capabilities] = 0x0200;  // LBA supported; no DMA
    words[50] = 0x4000;
    words[51] = 0x0200;  // PIO timing mode 2 (obsolete)
    words[53] = 0x0003;  // words 54-58 and 64-70 are valid
    words[54] = chs.cylinders;  // current translation = the default one
    words[55] = chs.heads;
    words[56] = chs.sectors_per_track;
    put_dword(words, 57, chs_capacity);
    put_dword(words, ata::kIdCapacityLow, drive.sectors);
    words[64] = 0x0003;  // PIO modes 3 and 4
    words[65] = 120;     // cycle times in ns
    words[66] = 120;
    words[67] = 240;
    words[68] = 120;
    words[80] = 0x003E;  // ATA-1 to ATA-5
    words[83] = 0x4000;  // command set words valid
    words[84] = 0x4000;
    words[87] = 0x4000;
    put_integrity_word(words);
    return words;
}

}  // namespace emu
