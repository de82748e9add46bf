// One emulated ATA device: its task-file registers, its state machine and its media.
//
// The device is as strict as a real one. Every change of Status goes through set_state(), the
// one owner of BSY, DRDY, DF, DSC, DRQ and ERR. While busy it shows 0xD0 (0xC0 without DSC):
// BSY with the ready bits, as many drives do, so a host that ignores BSY is caught. Register writes are ignored while the device is
// BSY or has DRQ set; Data words are taken only in a data phase. A Sector Count of 0 means 256.
// A command that ends without error leaves the Error register as it was: its content is defined
// only when ERR is set, so a host that reads it after a clean status sees a stale value.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "ata/registers.h"
#include "emu/command_log.h"
#include "emu/defect_map.h"
#include "emu/drive_set.h"
#include "emu/identify_data.h"

namespace emu {

class EmulatedDrive {
public:
    // Throws std::invalid_argument for a configuration the device cannot hold.
    EmulatedDrive(const DriveConfig& config, CommandLog& log);
    EmulatedDrive(const EmulatedDrive&) = delete;
    EmulatedDrive& operator=(const EmulatedDrive&) = delete;

    int position() const { return position_; }

    // Registers 1-6 (Features, Sector Count, LBA low/mid/high, Device): every device on the
    // channel latches a write, unless it is BSY or has DRQ set.
    void latch_register(uint8_t offset, uint8_t value) {
        if (!(status_ & (ata::kBsy | ata::kDrq))) regs_[offset & 7] = value;
    }
    // Registers 1-6; reading changes nothing.
    uint8_t read_register(uint8_t offset) const { return offset == ata::kError ? error_ : regs_[offset & 7]; }
    uint8_t error() const { return error_; }

    uint8_t read_status() { return state_ == State::Busy ? poll_busy() : status_; }
    uint16_t read_data();
    void write_data(uint16_t word);
    void write_command(uint8_t code);

    // True once the drive has taken its last command before it vanishes from the channel.
    bool vanished() const { return vanished_; }

    void set_pacing(bool on) { paced_ = on && ns_per_sector_ > 0; }
    bool sector_bad(uint32_t lba) const { return defects_.at(lba).has_value(); }

private:
    enum class State : uint8_t {
        Ready,    // DRDY (DSC): idle, the last command ended without error
        Failed,   // DRDY (DSC) ERR: the last command ended with an error
        Faulted,  // DRDY DF (DSC) ERR: device fault
        Busy,     // BSY, for a number of Status reads (and the paced media time)
        Hung,     // BSY for ever
        DataIn,   // DRQ: IDENTIFY data waiting to be read
        DataOut,  // DRQ: waiting for a sector of WRITE SECTORS data
    };
    struct StopFault {
        uint32_t lba;
        FaultKind kind;
    };
    using Handler = void (EmulatedDrive::*)();
    static const std::array<Handler, 256> opcode_table;

    // The one place where Status changes. Ready, Failed and Faulted end the command.
    void set_state(State state, uint8_t error = 0) {
        state_ = state;
        status_ = status_of_[static_cast<int>(state)];
        switch (state) {
        case State::Failed: error_ = error; break;
        case State::Faulted: error_ = ata::kErrorAbrt; break;
        case State::DataIn:
        case State::DataOut:
            word_index_ = 0;
            data_or_ = 0;
            break;
        default: break;
        }
        if (record_.names_a_record()) update_record(state);
    }
    void update_record(State state);
    void begin_busy(State next, uint8_t error = 0, uint32_t paced_sectors = 0);
    uint8_t poll_busy() {
        if (busy_reads_left_ > 0) {
            --busy_reads_left_;
            return status_;
        }
        if (deadline_pending_ && !deadline_passed()) return status_;
        set_state(pending_state_, pending_error_);
        return status_;
    }
    bool deadline_passed();
    void fail_at(uint32_t sector, uint8_t error);

    void idle_immediate();
    void identify_device();
    void read_verify_sectors();
    void write_sectors();
    void abort_command();
    void sector_received();

    unsigned sector_count() const { return regs_[ata::kSectorCount] == 0 ? 256u : regs_[ata::kSectorCount]; }
    uint32_t register_lba() const {
        return uint32_t{regs_[ata::kDevice] & 0x0Fu} << 24 | uint32_t{regs_[ata::kLbaHigh]} << 16 |
               uint32_t{regs_[ata::kLbaMid]} << 8 | regs_[ata::kLbaLow];
    }
    std::optional<uint32_t> addressed_sector() const {
        if (regs_[ata::kDevice] & ata::kDeviceLba) return register_lba();
        return chs_sector();
    }
    std::optional<uint32_t> chs_sector() const;
    void report_sector(uint32_t sector);
    const StopFault* stop_fault_in(uint32_t first, uint64_t end) const;
    bool write_refused_in(uint32_t first, uint64_t end) const;

    CommandLog& log_;
    CommandLog::Handle record_;
    const int position_;
    const uint32_t capacity_;
    const unsigned busy_reads_;
    const uint8_t ready_bits_;
    const std::array<uint8_t, 7> status_of_;  // Status shown in each State
    const double ns_per_sector_;
    const Geometry geometry_;
    const IdentifyData identify_;
    DefectMap defects_;
    std::vector<StopFault> stop_faults_;  // sorted by LBA
    std::vector<uint32_t> refused_writes_;  // sorted
    std::optional<uint32_t> vanish_after_;

    // Latched task file by register offset (1 holds Features); after power-on it holds the
    // device signature: Sector Count 1, LBA low 1, the rest 0.
    std::array<uint8_t, 8> regs_{0, 0, 1, 1, 0, 0, 0, 0};
    uint8_t error_ = 0x01;  // diagnostic code after power-on: no error detected
    uint8_t status_;
    State state_ = State::Ready;

    State pending_state_ = State::Ready;
    uint8_t pending_error_ = 0;
    unsigned busy_reads_left_ = 0;
    bool paced_ = false;
    bool deadline_pending_ = false;
    std::chrono::steady_clock::time_point deadline_{};

    unsigned word_index_ = 0;
    uint16_t data_or_ = 0;  // OR of the words of the sector being received
    uint32_t write_lba_ = 0;
    unsigned write_left_ = 0;

    uint32_t commands_taken_ = 0;
    bool vanished_ = false;
};

}  // namespace emu
