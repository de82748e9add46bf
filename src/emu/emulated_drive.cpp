#include "emu/emulated_drive.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace emu {

using namespace emu::ata;

namespace {

double ns_per_sector_at(double media_mb_s) {
    return media_mb_s > 0 ? 512.0 * 1000.0 / media_mb_s : 0.0;  // 10^6 bytes a second
}

}  // namespace

const std::array<EmulatedDrive::Handler, 256> EmulatedDrive::opcode_table = [] {
    std::array<Handler, 256> table;
    table.fill(&EmulatedDrive::abort_command);
    table[cmd_write_sectors] = &EmulatedDrive::write_sectors;
    table[cmd_read_verify_sectors] = &EmulatedDrive::read_verify_sectors;
    table[cmd_idle_immediate] = &EmulatedDrive::idle_immediate;
    table[cmd_identify_device] = &EmulatedDrive::identify_device;
    return table;
}();

EmulatedDrive::EmulatedDrive(const DriveConfig& config, CommandLog& log)
    : log_(log),
      position_(config.position),
      capacity_(config.sectors),
      busy_reads_(config.busy_reads),
      ready_bits_(config.dsc ? status_drdy | status_dsc : status_drdy),
      ns_per_sector_(ns_per_sector_at(config.media_mb_s)),
      geometry_(geometry_of(config)),
      identify_(identify_data(config)),
      defects_(config.defects),
      status_(ready_bits_) {
    if (config.sectors > max_lba28_sectors)
        throw std::invalid_argument("drive at position " + std::to_string(position_) + " is larger than 28-bit LBA");
    for (const Fault& f : config.faults) {
        switch (f.kind) {
        case FaultKind::Hang:
        case FaultKind::DeviceFault: stop_faults_.push_back({f.lba, f.kind}); break;
        case FaultKind::RefuseWrite: refused_writes_.push_back(f.lba); break;
        case FaultKind::Vanish: vanish_after_ = f.after_commands; break;
        }
    }
    std::sort(stop_faults_.begin(), stop_faults_.end(),
              [](const StopFault& x, const StopFault& y) { return x.lba < y.lba; });
    std::sort(refused_writes_.begin(), refused_writes_.end());
}

// The one place where Status changes. Ready, Failed and Faulted end the command.
void EmulatedDrive::set_state(State state, uint8_t error) {
    state_ = state;
    switch (state) {
    case State::Ready: status_ = ready_bits_; break;
    case State::Failed:
        status_ = ready_bits_ | status_err;
        error_ = error;
        break;
    case State::Faulted:
        status_ = ready_bits_ | status_df | status_err;
        error_ = error_abrt;
        break;
    case State::Busy:
    case State::Hung: status_ = status_bsy | ready_bits_; break;
    case State::DataIn:
    case State::DataOut:
        status_ = ready_bits_ | status_drq;
        word_index_ = 0;
        data_or_ = 0;
        break;
    }
    log_.update(record_, status_, error_);
    if (state == State::Ready || state == State::Failed || state == State::Faulted) record_ = {};
}

// BSY for the drive's number of Status reads, and with pacing until the media would have
// passed `paced_sectors` sectors; then `next`.
void EmulatedDrive::begin_busy(State next, uint8_t error, uint32_t paced_sectors) {
    pending_state_ = next;
    pending_error_ = error;
    busy_reads_left_ = busy_reads_;
    deadline_pending_ = paced_ && paced_sectors > 0;
    if (deadline_pending_)
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::nanoseconds(static_cast<int64_t>(ns_per_sector_ * paced_sectors));
    set_state(State::Busy);
}

uint8_t EmulatedDrive::poll_busy() {
    if (busy_reads_left_ > 0) {
        --busy_reads_left_;
        return status_;
    }
    if (deadline_pending_) {
        if (std::chrono::steady_clock::now() < deadline_) return status_;
        deadline_pending_ = false;
    }
    set_state(pending_state_, pending_error_);
    return status_;
}

uint8_t EmulatedDrive::read_register(uint8_t offset) const {
    switch (offset) {
    case reg_error: return error_;
    case reg_count: return regs_.count;
    case reg_lba_low: return regs_.lba_low;
    case reg_lba_mid: return regs_.lba_mid;
    case reg_lba_high: return regs_.lba_high;
    case reg_device: return regs_.device;
    default: return 0xFF;
    }
}

void EmulatedDrive::write_command(uint8_t code) {
    if (status_ & (status_bsy | status_drq)) return;
    if (vanish_after_ && commands_taken_ >= *vanish_after_) {
        vanished_ = true;
        return;
    }
    ++commands_taken_;
    record_ = log_.open({position_, code, register_lba(), regs_.count, status_, error_});
    (this->*opcode_table[code])();
}

uint16_t EmulatedDrive::read_data() {
    if (state_ != State::DataIn) return 0;
    uint16_t word = identify_[word_index_];
    if (++word_index_ == words_per_sector) set_state(State::Ready);
    return word;
}

void EmulatedDrive::write_data(uint16_t word) {
    if (state_ != State::DataOut) return;
    data_or_ |= word;
    if (++word_index_ == words_per_sector) sector_received();
}

uint32_t EmulatedDrive::register_lba() const {
    return uint32_t{regs_.device & 0x0Fu} << 24 | uint32_t{regs_.lba_high} << 16 |
           uint32_t{regs_.lba_mid} << 8 | regs_.lba_low;
}

// The sector the task file addresses: the LBA, or in CHS mode the cylinder, head and sector
// translated through the drive's geometry; nullopt for a CHS address outside it.
std::optional<uint32_t> EmulatedDrive::addressed_sector() const {
    if (regs_.device & device_lba) return register_lba();
    unsigned cylinder = regs_.lba_mid | unsigned{regs_.lba_high} << 8;
    unsigned head = regs_.device & 0x0F;
    unsigned sector = regs_.lba_low;
    const Geometry& g = geometry_;
    if (sector == 0 || sector > g.sectors_per_track || head >= g.heads) return std::nullopt;
    return (uint32_t{cylinder} * g.heads + head) * g.sectors_per_track + sector - 1;
}

// Puts the address of the sector where a command stopped into the task file.
void EmulatedDrive::report_sector(uint32_t sector) {
    if (regs_.device & device_lba) {
        regs_.lba_low = static_cast<uint8_t>(sector);
        regs_.lba_mid = static_cast<uint8_t>(sector >> 8);
        regs_.lba_high = static_cast<uint8_t>(sector >> 16);
        regs_.device = static_cast<uint8_t>((regs_.device & 0xF0) | ((sector >> 24) & 0x0F));
        return;
    }
    const Geometry& g = geometry_;
    uint32_t per_cylinder = uint32_t{g.heads} * g.sectors_per_track;
    uint32_t cylinder = sector / per_cylinder;
    regs_.lba_low = static_cast<uint8_t>(sector % g.sectors_per_track + 1);
    regs_.lba_mid = static_cast<uint8_t>(cylinder);
    regs_.lba_high = static_cast<uint8_t>(cylinder >> 8);
    regs_.device = static_cast<uint8_t>((regs_.device & 0xF0) | ((sector / g.sectors_per_track) % g.heads));
}

void EmulatedDrive::fail_at(uint32_t sector, uint8_t error) {
    report_sector(sector);
    begin_busy(State::Failed, error);
}

const EmulatedDrive::StopFault* EmulatedDrive::stop_fault_in(uint32_t first, uint64_t end) const {
    auto f = std::partition_point(stop_faults_.begin(), stop_faults_.end(),
                                  [first](const StopFault& s) { return s.lba < first; });
    return f != stop_faults_.end() && f->lba < end ? &*f : nullptr;
}

bool EmulatedDrive::write_refused_in(uint32_t first, uint64_t end) const {
    auto r = std::lower_bound(refused_writes_.begin(), refused_writes_.end(), first);
    return r != refused_writes_.end() && *r < end;
}

void EmulatedDrive::idle_immediate() { begin_busy(State::Ready); }

void EmulatedDrive::identify_device() { begin_busy(State::DataIn); }

void EmulatedDrive::abort_command() { begin_busy(State::Failed, error_abrt); }

// Checks the sectors in order and stops at the first that fails: a defect, a fault, or the
// first sector past the capacity (IDNF).
void EmulatedDrive::read_verify_sectors() {
    auto start = addressed_sector();
    if (!start) return begin_busy(State::Failed, error_idnf);
    uint32_t first = *start;
    uint64_t end = uint64_t{first} + sector_count();

    uint64_t stop = end;
    uint8_t error = 0;
    if (end > capacity_) {
        stop = std::max(first, capacity_);
        error = error_idnf;
    }
    if (auto bad = defects_.first_at_or_after(first); bad && bad->lba < stop) {
        stop = bad->lba;
        error = bad->error;
    }
    uint64_t reached = stop < end ? stop + 1 : end;  // sectors the media passes, up to the stop
    if (const StopFault* f = stop_fault_in(first, reached)) {
        if (f->kind == FaultKind::Hang) return set_state(State::Hung);
        report_sector(f->lba);
        return begin_busy(State::Faulted, 0, static_cast<uint32_t>(f->lba - first + 1));
    }
    uint32_t paced = static_cast<uint32_t>(reached - first);
    if (stop == end) return begin_busy(State::Ready, 0, paced);
    report_sector(static_cast<uint32_t>(stop));
    begin_busy(State::Failed, error, paced);
}

// Checks the command's sectors against the faults, then asks for the first sector's data.
void EmulatedDrive::write_sectors() {
    auto start = addressed_sector();
    if (!start) return begin_busy(State::Failed, error_idnf);
    if (*start >= capacity_) return fail_at(*start, error_idnf);
    uint64_t end = std::min<uint64_t>(uint64_t{*start} + sector_count(), capacity_);
    if (const StopFault* f = stop_fault_in(*start, end)) {
        if (f->kind == FaultKind::Hang) return set_state(State::Hung);
        report_sector(f->lba);
        return begin_busy(State::Faulted);
    }
    if (write_refused_in(*start, end)) return fail_at(*start, error_abrt);
    write_lba_ = *start;
    write_left_ = sector_count();
    begin_busy(State::DataOut);
}

// A sector of write data has arrived: a repairable bad sector becomes good (reallocated), an
// unrepairable one ends the command with its own error.
void EmulatedDrive::sector_received() {
    log_.sector_written({position_, write_lba_, data_or_ == 0});
    if (auto bad = defects_.at(write_lba_)) {
        if (!bad->repairable) return fail_at(write_lba_, bad->error);
        defects_.repair(write_lba_);
    }
    ++write_lba_;
    if (--write_left_ == 0) return begin_busy(State::Ready);
    if (write_lba_ >= capacity_) return fail_at(write_lba_, error_idnf);
    begin_busy(State::DataOut);
}

}  // namespace emu
