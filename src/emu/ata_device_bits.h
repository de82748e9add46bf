// The ATA register offsets, Status and Error bits and command codes that the emulated device
// implements, seen from the device's side of the task file.
#pragma once

#include <cstdint>

namespace emu::ata {

// Register offsets from a channel's base port.
enum Register : uint8_t {
    reg_data = 0,        // R/W 16-bit: PIO data, one word per access
    reg_error = 1,       // R: Error;  W: Features
    reg_count = 2,       // R/W: Sector Count (0 means 256)
    reg_lba_low = 3,     // R/W: LBA bits 0-7 (CHS: sector number)
    reg_lba_mid = 4,     // R/W: LBA bits 8-15 (CHS: cylinder low)
    reg_lba_high = 5,    // R/W: LBA bits 16-23 (CHS: cylinder high)
    reg_device = 6,      // R/W: Device/Head: bit 6 LBA, bit 4 device, bits 3-0 LBA 24-27 or head
    reg_status = 7,      // R: Status;  W: Command
};

// Status bits.
inline constexpr uint8_t status_bsy = 0x80;   // busy: the other bits are not valid
inline constexpr uint8_t status_drdy = 0x40;  // device ready
inline constexpr uint8_t status_df = 0x20;    // device fault
inline constexpr uint8_t status_dsc = 0x10;   // seek complete
inline constexpr uint8_t status_drq = 0x08;   // data request
inline constexpr uint8_t status_err = 0x01;   // the command ended with an error

// Error bits.
inline constexpr uint8_t error_med = 0x01;
inline constexpr uint8_t error_nm = 0x02;
inline constexpr uint8_t error_abrt = 0x04;
inline constexpr uint8_t error_mcr = 0x08;
inline constexpr uint8_t error_idnf = 0x10;
inline constexpr uint8_t error_mc = 0x20;
inline constexpr uint8_t error_unc = 0x40;
inline constexpr uint8_t error_icrc = 0x80;

// Device register bits.
inline constexpr uint8_t device_lba = 0x40;
inline constexpr uint8_t device_select_1 = 0x10;

// Commands the device carries out; every other code is aborted.
inline constexpr uint8_t cmd_write_sectors = 0x30;
inline constexpr uint8_t cmd_read_verify_sectors = 0x40;
inline constexpr uint8_t cmd_idle_immediate = 0xE1;
inline constexpr uint8_t cmd_identify_device = 0xEC;

inline constexpr unsigned words_per_sector = 256;

}  // namespace emu::ata
