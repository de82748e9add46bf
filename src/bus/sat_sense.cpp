#include "bus/sat_sense.h"

#include <scsi/sg_lib.h>

namespace bus {

namespace {

constexpr int ata_status_return_descriptor = 0x09;
constexpr int ata_status_return_length = 0x0C;

// Descriptor format (response code 0x72/0x73): the ATA Status Return descriptor.
//   2 extend, 3 error, 5 count 7:0, 7 LBA 7:0, 9 LBA 15:8, 11 LBA 23:16, 12 device, 13 status.
std::optional<AtaRegisters> from_descriptor(const uint8_t* sense, int len) {
    const uint8_t* d = sg_scsi_sense_desc_find(sense, len, ata_status_return_descriptor);
    if (!d || d[1] < ata_status_return_length || d + 2 + ata_status_return_length > sense + len) return std::nullopt;
    return AtaRegisters{.error = d[3], .status = d[13], .count = d[5], .lba_low = d[7], .lba_mid = d[9],
                        .lba_high = d[11], .device = d[12]};
}

// Fixed format (0x70/0x71). With VALID set, the INFORMATION field (bytes 3-6) holds error,
// status, device, count 7:0 and the command-specific field LBA 7:0, 15:8, 23:16 in bytes 9-11.
// Linux before 2024 leaves VALID clear and puts error, status, device, count in bytes 8-11,
// without the LBA; a zero status byte there means nothing was put there.
std::optional<AtaRegisters> from_fixed(const uint8_t* sense, int len) {
    const bool valid = sense[0] & 0x80;
    if (valid && len >= 12)
        return AtaRegisters{.error = sense[3], .status = sense[4], .count = sense[6], .lba_low = sense[9],
                            .lba_mid = sense[10], .lba_high = sense[11], .device = sense[5]};
    if (!valid && len >= 12 && sense[9] != 0)
        return AtaRegisters{.error = sense[8], .status = sense[9], .count = sense[11], .device = sense[10],
                            .lba_known = false};
    return std::nullopt;
}

}  // namespace

std::optional<SenseReport> decode_sense(const uint8_t* sense, int len) {
    sg_scsi_sense_hdr header{};
    if (len <= 0 || !sg_scsi_normalize_sense(sense, len, &header)) return std::nullopt;
    SenseReport report{.key = header.sense_key, .asc = header.asc, .ascq = header.ascq, .ata = std::nullopt};
    const uint8_t code = header.response_code & 0x7F;
    if (code == 0x72 || code == 0x73)
        report.ata = from_descriptor(sense, len);
    else if (code == 0x70 || code == 0x71)
        report.ata = from_fixed(sense, len);
    return report;
}

}  // namespace bus
