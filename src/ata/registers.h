// ATA task-file registers, status and error bits, and the commands this program sends.
// Offsets are from a channel's base port.
#pragma once

#include <cstdint>

namespace ata {

// Registers (offset from the base port).
inline constexpr uint16_t kData = 0;          // 16-bit: IDENTIFY data in, sector data out
inline constexpr uint16_t kError = 1;         // read: error bits of the last command
inline constexpr uint16_t kFeatures = 1;      // write: command parameters (same register)
inline constexpr uint16_t kSectorCount = 2;   // write: sectors to transfer (0 means 256)
inline constexpr uint16_t kLbaLow = 3;        // write: LBA bits 0-7
inline constexpr uint16_t kLbaMid = 4;        // write: LBA bits 8-15
inline constexpr uint16_t kLbaHigh = 5;       // write: LBA bits 16-23
inline constexpr uint16_t kDevice = 6;        // write: select byte, LBA bits 24-27 in bits 3-0
inline constexpr uint16_t kStatus = 7;        // read: status
inline constexpr uint16_t kCommand = 7;       // write: command code

// Status bits.
inline constexpr uint8_t kBsy = 0x80;   // busy
inline constexpr uint8_t kDrdy = 0x40;  // ready
inline constexpr uint8_t kDf = 0x20;    // device fault
inline constexpr uint8_t kDsc = 0x10;   // seek complete (obsolete; many drives leave it clear)
inline constexpr uint8_t kDrq = 0x08;   // data request
inline constexpr uint8_t kErr = 0x01;   // the command ended with an error

// The status values the waits await.
inline constexpr uint8_t kReady = 0x50;         // DRDY DSC
inline constexpr uint8_t kReadyError = 0x51;    // DRDY DSC ERR
inline constexpr uint8_t kDataRequest = 0x58;   // DRDY DSC DRQ
inline constexpr uint8_t kDataRequestError = 0x59;

// A reading equals an awaited value when every bit but DSC is the same: drives that leave DSC
// clear end commands with 0x40/0x41 where older ones give 0x50/0x51.
constexpr bool status_matches(uint8_t reading, uint8_t awaited) {
    return ((reading ^ awaited) & static_cast<uint8_t>(~kDsc)) == 0;
}

// What a port reads when nothing drives the bus.
inline constexpr uint8_t kFloatingBus = 0xFF;

// Device/Head register bits.
inline constexpr uint8_t kDeviceLba = 0x40;      // LBA addressing
inline constexpr uint8_t kDeviceSelect1 = 0x10;  // device 1

inline constexpr unsigned kWordsPerSector = 256;

// Commands.
inline constexpr uint8_t kIdleImmediate = 0xE1;
inline constexpr uint8_t kIdentifyDevice = 0xEC;
inline constexpr uint8_t kReadVerifySectors = 0x40;
inline constexpr uint8_t kWriteSectors = 0x30;

// Error register bits.
inline constexpr uint8_t kErrorMed = 0x01;   // media error
inline constexpr uint8_t kErrorNm = 0x02;    // no media
inline constexpr uint8_t kErrorAbrt = 0x04;  // command aborted
inline constexpr uint8_t kErrorMcr = 0x08;   // media change requested
inline constexpr uint8_t kErrorIdnf = 0x10;  // sector address not found
inline constexpr uint8_t kErrorMc = 0x20;    // media changed
inline constexpr uint8_t kErrorUnc = 0x40;   // uncorrectable data error
inline constexpr uint8_t kErrorIcrc = 0x80;  // interface CRC error

// Error register values that name an error, in the order they are tested.
inline constexpr int kErrorCodeCount = 8;
inline constexpr uint8_t kErrorValues[kErrorCodeCount] = {
    kErrorMed, kErrorNm, kErrorAbrt, kErrorMcr, kErrorIdnf, kErrorMc, kErrorUnc, kErrorIcrc,
};
inline constexpr int kNoErrorCode = -1;

// Select bytes: LBA addressing, device 0 or 1.
inline constexpr uint8_t kSelectDevice0 = 0xE0;
inline constexpr uint8_t kSelectDevice1 = 0xF0;

// IDENTIFY DEVICE word indices.
inline constexpr int kIdCylinders = 1;
inline constexpr int kIdHeads = 3;
inline constexpr int kIdSectorsPerTrack = 6;
inline constexpr int kIdSerialFirst = 10, kIdSerialLast = 19;
inline constexpr int kIdModelFirst = 27, kIdModelLast = 46;
inline constexpr int kIdCapacityLow = 60, kIdCapacityHigh = 61;
inline constexpr int kIdentifyWords = 256;

}  // namespace ata
