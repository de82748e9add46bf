// The ATA task-file protocol on one channel: status waits, device selection, IDLE IMMEDIATE,
// IDENTIFY DEVICE, READ VERIFY SECTORS, WRITE SECTORS, the LBA split and the Error register
// test. Everything goes through the port bus; nothing here knows which backend answers.
#pragma once

#include <chrono>
#include <cstdint>

#include "ata/registers.h"

namespace ata {

// The channel and device of the scan, from the latest successful getideinfo (0 at start).
extern int16_t Hard1;
extern int16_t Num1;
// Countdown of the bounded wait.
extern uint16_t retry;
// Word counter of the 256-word transfers.
extern int16_t wordno;
// The IDENTIFY buffer: word k of the device's IDENTIFY data.
extern int16_t dinfo[kIdentifyWords];
// The LBA split: bits 0-7, 8-15, 16-23 and 24-27 of the sector or block being addressed.
extern uint32_t a, b, c, d;
// The start value while range entry's first prompt is open; then the split's scratch.
extern int32_t temp;
// The repair data: one sector of zeros.
extern uint16_t talvo[256];

// Selects device `num` on channel `drive` and sends IDLE IMMEDIATE, with bounded waits.
void start(int16_t drive, int16_t num);
// IDENTIFY DEVICE into `dinfo`: 0 on success (and Hard1/Num1 become drive/Number), 1 when the
// device did not answer within the bounded waits (then nothing is changed).
int16_t getideinfo(int16_t drive, int16_t* dinfo, int16_t Number);
// The characters of IDENTIFY words `start` to `end`, two a word, high byte first, ending in a
// zero byte. The text lives in one buffer that each call overwrites.
const char* totext(const int16_t* data, int16_t start, int16_t end);

// Waits on Hard1's Status register until a first reading equals `first` or a second reading
// equals `second`, and returns that value. It gives up after the wait limit; then it returns 0,
// the drive counts as stopped (drive_stopped()), and no further command is sent to it.
uint8_t wait_status(uint8_t first, uint8_t second);
// Sets a, b, c, d from an LBA.
void split_lba(int32_t lba);
// READ VERIFY SECTORS of `count` sectors at the split LBA; returns the final status.
uint8_t verify_sectors(uint8_t count);
// WRITE SECTORS of talvo to the one sector at the split LBA.
void write_sector();
// The verification that follows a repair write: the write's last wait is its leading wait.
uint8_t verify_after_write(uint8_t count);

// Whether the Error register of Hard1, read anew, equals `value`.
bool error_register_is(uint8_t value);
// The Error register test: the index (0-7) of the first kErrorValues entry equal to the whole
// register, reading it anew for each comparison; kNoErrorCode when none is.
int error_test();
// The error code of a verification that ended with `status`: error_test() when it ended with
// 0x51, else kNoErrorCode without a look at the register.
inline int named_error(uint8_t status) { return status == kReadyError ? error_test() : kNoErrorCode; }

// The bound on wait_status (30 s by default, the time Linux allows an ATA command).
void set_wait_limit(std::chrono::milliseconds limit);
// Whether a wait ran out since the last clear_drive_stopped().
bool drive_stopped();
void clear_drive_stopped();

// Puts every protocol variable back to its value at program start.
void reset_protocol_state();

}  // namespace ata
