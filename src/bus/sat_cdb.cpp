#include "bus/sat_cdb.h"

#include "ata/registers.h"

namespace bus {

namespace {

constexpr uint8_t opcode_16 = 0x85;
constexpr uint8_t opcode_12 = 0xA1;

// CDB byte 2.
constexpr uint8_t ck_cond = 0x20;       // return the ATA registers in sense data even on success
constexpr uint8_t t_dir_in = 0x08;      // data from the device
constexpr uint8_t byt_blok = 0x04;      // transfer length counted in blocks...
constexpr uint8_t t_length_count = 0x02;  // ...given by the Sector Count field

uint8_t flags_for(AtaProtocol protocol) {
    switch (protocol) {
    case AtaProtocol::pio_data_in:
        // No ck_cond: some translators (QEMU's AHCI under Linux among them) abort a data-in
        // command that asks for the registers, although the data arrived. GOOD is success.
        return t_dir_in | byt_blok | t_length_count;
    case AtaProtocol::non_data:
    case AtaProtocol::pio_data_out:
        break;
    }
    return ck_cond | byt_blok | t_length_count;
}

}  // namespace

std::optional<AtaProtocol> protocol_of(uint8_t command) {
    switch (command) {
    case ata::kIdleImmediate:
    case ata::kReadVerifySectors:
        return AtaProtocol::non_data;
    case ata::kIdentifyDevice:
        return AtaProtocol::pio_data_in;
    case ata::kWriteSectors:
        return AtaProtocol::pio_data_out;
    default:
        return std::nullopt;
    }
}

PassThroughCdb build_pass_through(CdbForm form, AtaProtocol protocol, const TaskFile& task) {
    PassThroughCdb cdb;
    auto& b = cdb.bytes;
    const uint8_t protocol_field = static_cast<uint8_t>(static_cast<uint8_t>(protocol) << 1);
    if (form == CdbForm::pass_through_16) {
        // 0 opcode, 1 protocol (extend 0), 2 flags, 3/4 features 15:8/7:0, 5/6 count,
        // 7/8 LBA low, 9/10 LBA mid, 11/12 LBA high (high byte of each pair 0: 28-bit),
        // 13 device, 14 command, 15 control.
        cdb.length = 16;
        b[0] = opcode_16;
        b[1] = protocol_field;
        b[2] = flags_for(protocol);
        b[4] = task.features;
        b[6] = task.count;
        b[8] = task.lba_low;
        b[10] = task.lba_mid;
        b[12] = task.lba_high;
        b[13] = task.device;
        b[14] = task.command;
    } else {
        // 0 opcode, 1 protocol, 2 flags, 3 features, 4 count, 5/6/7 LBA low/mid/high,
        // 8 device, 9 command, 10 reserved, 11 control.
        cdb.length = 12;
        b[0] = opcode_12;
        b[1] = protocol_field;
        b[2] = flags_for(protocol);
        b[3] = task.features;
        b[4] = task.count;
        b[5] = task.lba_low;
        b[6] = task.lba_mid;
        b[7] = task.lba_high;
        b[8] = task.device;
        b[9] = task.command;
    }
    return cdb;
}

}  // namespace bus
