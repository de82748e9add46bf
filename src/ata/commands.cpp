// The command sequences, port access by port access.
#include "ata/protocol.h"
#include "ata/status_waits.h"
#include "platform/port_bus.h"

namespace ata {

namespace {

constexpr uint16_t kBoundedWaitReadings = 0xFFFF;

uint16_t reg(int16_t base, uint16_t offset) { return static_cast<uint16_t>(base + offset); }

// Reads Status on `drive` up to 65,535 times until it equals `value`; false when it never did.
bool bounded_wait(int16_t drive, uint8_t value) {
    const uint16_t port = reg(drive, kStatus);
    retry = kBoundedWaitReadings;
    for (;;) {
        if (status_matches(port_in8(port), value)) return true;
        if (--retry == 0) return false;
    }
}

// Sector Count, the LBA bytes and the Device byte of a media command at the split LBA.
void write_task_file(uint8_t count) {
    port_out8(reg(Hard1, kSectorCount), count);
    port_out8(reg(Hard1, kLbaLow), static_cast<uint8_t>(a));
    port_out8(reg(Hard1, kLbaMid), static_cast<uint8_t>(b));
    port_out8(reg(Hard1, kLbaHigh), static_cast<uint8_t>(c));
    port_out8(reg(Hard1, kDevice), static_cast<uint8_t>(static_cast<uint8_t>(Num1) + static_cast<uint8_t>(d)));
}

// READ VERIFY SECTORS after its leading wait: the task file, the command, the final wait.
uint8_t issue_verify(uint8_t count) {
    write_task_file(count);
    port_out8(reg(Hard1, kCommand), kReadVerifySectors);
    return wait_status(kReady, kReadyError);
}

}  // namespace

void start(int16_t drive, int16_t num) {
    bounded_wait(drive, kReady);
    port_out8(reg(drive, kDevice), static_cast<uint8_t>(num));
    port_out8(reg(drive, kCommand), kIdleImmediate);
    bounded_wait(drive, kReady);
}

int16_t getideinfo(int16_t drive, int16_t* info, int16_t Number) {
    if (!bounded_wait(drive, kReady)) return 1;
    port_out8(reg(drive, kDevice), static_cast<uint8_t>(Number));
    port_out8(reg(drive, kCommand), kIdentifyDevice);
    if (!bounded_wait(drive, kDataRequest)) return 1;
    for (wordno = 0; wordno < kIdentifyWords; ++wordno)
        info[wordno] = static_cast<int16_t>(port_in16(reg(drive, kData)));
    Num1 = Number;
    Hard1 = drive;
    return 0;
}

uint8_t verify_sectors(uint8_t count) {
    if (drive_stopped()) return 0;
    wait_status(kReady, kReadyError);
    if (drive_stopped()) return 0;
    return issue_verify(count);
}

void write_sector() {
    if (drive_stopped()) return;
    wait_status(kReady, kReadyError);
    if (drive_stopped()) return;
    write_task_file(1);
    port_out8(reg(Hard1, kCommand), kWriteSectors);
    DataPhase phase = wait_data_request();
    if (phase == DataPhase::TimedOut) return;
    if (phase == DataPhase::Ready) {
        for (wordno = 0; wordno < 256; ++wordno) port_out16(reg(Hard1, kData), talvo[wordno]);
    }
    wait_status(kReady, kReadyError);
}

uint8_t verify_after_write(uint8_t count) {
    if (drive_stopped()) return 0;
    return issue_verify(count);
}

bool error_register_is(uint8_t value) { return port_in8(reg(Hard1, kError)) == value; }

int error_test() {
    for (int i = 0; i < kErrorCodeCount; ++i)
        if (error_register_is(kErrorValues[i])) return i;
    return kNoErrorCode;
}

}  // namespace ata
