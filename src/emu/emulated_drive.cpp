/*
 * Acts out an ATA drive as a state machine driven by register traffic. A command goes from
 * write_command through opcode_table to its handler, which decides the outcome at once and in most
 * cases hands it to begin_busy as the state to enter after BSY. Data phases then run through
 * read_data or write_data word by word, and a write returns to BSY after each sector. Faults are
 * sorted once at construction, whereas the defect map changes as sectors are written.
 */
#include "emu/emulated_drive.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace emu {

using namespace ::ata;

namespace {

// One sector is 512 bytes, so 100 MB/s gives 5120 ns. A rate of 0 gives 0 and avoids the division.
double ns_per_sector_at(double media_mb_s) {
    return media_mb_s > 0 ? 512.0 * 1000.0 / media_mb_s : 0.0;  // 10^6 bytes a second
}

// Status in each State: Ready, Failed, Faulted, Busy, Hung, DataIn, DataOut.
std::array<uint8_t, 7> status_table(uint8_t ready) {
    // The positions must follow the order of State. With ready at 0x50, Failed is 0x51, Faulted
    // 0x71, Busy 0xD0 and DataIn 0x58.
    std::array<uint8_t, 7> t{};
    t[0] = ready;                                 // Ready
    t[1] = ready | kErr;                    // Failed
    t[2] = ready | kDf | kErr;        // Faulted
    t[3] = t[4] = kBsy | ready;             // Busy, Hung
    t[5] = t[6] = ready | kDrq;             // DataIn, DataOut
    return t;
}

}  // namespace

const std::array<EmulatedDrive::Handler, 256> EmulatedDrive::opcode_table = [] {
    std::array<Handler, 256> table;
    // Fills the table first, so an opcode without an entry below ends with ABRT and no slot is
    // left unset.
    table.fill(&EmulatedDrive::abort_command);
    table[kWriteSectors] = &EmulatedDrive::write_sectors;
    table[kReadVerifySectors] = &EmulatedDrive::read_verify_sectors;
    table[kIdleImmediate] = &EmulatedDrive::idle_immediate;
    table[kIdentifyDevice] = &EmulatedDrive::identify_device;
    return table;
}();

// status_of_ and status_ are computed from ready_bits_. Members are initialised in the order the
// class declares them, so ready_bits_ has to be declared before both.
EmulatedDrive::EmulatedDrive(const DriveConfig& config, CommandLog& log)
    : log_(log),
      position_(config.position),
      capacity_(config.sectors),
      busy_reads_(config.busy_reads),
      ready_bits_(config.dsc ? kDrdy | kDsc : kDrdy),
      status_of_(status_table(ready_bits_)),
      ns_per_sector_(ns_per_sector_at(config.media_mb_s)),
      geometry_(geometry_of(config)),
      identify_(identify_data(config)),
      defects_(config.defects),
      status_(ready_bits_) {
    if (config.sectors > max_lba28_sectors)
        throw std::invalid_argument("drive at position " + std::to_string(position_) + " is larger than 28-bit LBA");
    // Hang and device-fault stop reads and writes alike and share a list; refused writes concern
    // write_sectors alone.
    for (const Fault& f : config.faults) {
        switch (f.kind) {
        case FaultKind::Hang:
        case FaultKind::DeviceFault: stop_faults_.push_back({f.lba, f.kind}); break;
        case FaultKind::RefuseWrite: refused_writes_.push_back(f.lba); break;
        case FaultKind::Vanish: vanish_after_ = f.after_commands; break;
        }
    }
    // stop_fault_in and write_refused_in search by bisection and need both lists in order.
    std::sort(stop_faults_.begin(), stop_faults_.end(),
              [](const StopFault& x, const StopFault& y) { return x.lba < y.lba; });
    std::sort(refused_writes_.begin(), refused_writes_.end());
}

void EmulatedDrive::update_record(State state) {
    log_.update(record_, status_, error_);
    // The command is over in these three states, so later changes no longer touch its record. The
    // busy, hung and data states keep it.
    if (state == State::Ready || state == State::Failed || state == State::Faulted) record_ = {};
}

// BSY for the drive's number of Status reads, and with pacing until the media would have
// passed `paced_sectors` sectors; then `next`.
void EmulatedDrive::begin_busy(State next, uint8_t error, uint32_t paced_sectors) {
    pending_state_ = next;
    pending_error_ = error;
    busy_reads_left_ = busy_reads_;
    deadline_pending_ = paced_ && paced_sectors > 0;
    // 256 sectors at 5120 ns each set the deadline about 1.3 ms ahead.
    if (deadline_pending_)
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::nanoseconds(static_cast<int64_t>(ns_per_sector_ * paced_sectors));
    set_state(State::Busy);
}

bool EmulatedDrive::deadline_passed() {
    if (std::chrono::steady_clock::now() < deadline_) return false;
    deadline_pending_ = false;
    return true;
}

void EmulatedDrive::write_command(uint8_t code) {
    // A command sent during BSY or a data phase is dropped without being logged or counted. A hung
    // drive, which shows BSY, ignores commands for the same reason.
    if (status_ & (kBsy | kDrq)) return;
    // With a limit of 2, two commands run and the third makes the drive vanish. That third one is
    // neither counted nor logged.
    if (vanish_after_ && commands_taken_ >= *vanish_after_) {
        vanished_ = true;
        return;
    }
    ++commands_taken_;
    // Opened before the handler runs, because report_sector may overwrite the address registers
    // that the record should show.
    record_ = log_.open({position_, code, register_lba(), regs_[kSectorCount], status_, error_});
    (this->*opcode_table[code])();
}

uint16_t EmulatedDrive::read_data() {
    if (state_ != State::DataIn) return 0;
    uint16_t word = identify_[word_index_];
    if (++word_index_ == kWordsPerSector) set_state(State::Ready);
    return word;
}

void EmulatedDrive::write_data(uint16_t word) {
    if (state_ != State::DataOut) return;
    // Collects the bits of all words, so a final 0 tells sector_received that the whole sector was
    // zeros.
    data_or_ |= word;
    if (++word_index_ == kWordsPerSector) sector_received();
}

// A CHS address translated through the drive's geometry; nullopt outside it.
std::optional<uint32_t> EmulatedDrive::chs_sector() const {
    unsigned cylinder = regs_[kLbaMid] | unsigned{regs_[kLbaHigh]} << 8;
    unsigned head = regs_[kDevice] & 0x0F;
    unsigned sector = regs_[kLbaLow];
    const Geometry& g = geometry_;
    // Sectors count from 1 and heads from 0. With 16 heads and 63 sectors per track, cylinder 1,
    // head 0, sector 1 gives (1 * 16 + 0) * 63 + 1 - 1 = 1008.
    if (sector == 0 || sector > g.sectors_per_track || head >= g.heads) return std::nullopt;
    return (uint32_t{cylinder} * g.heads + head) * g.sectors_per_track + sector - 1;
}

// Puts the address of the sector where a command stopped into the task file.
void EmulatedDrive::report_sector(uint32_t sector) {
    // A reference, so the assignments below change the register. They replace its low four bits
    // and keep the upper ones, which hold the LBA flag and the device choice.
    uint8_t& device = regs_[kDevice];
    if (device & kDeviceLba) {
        regs_[kLbaLow] = static_cast<uint8_t>(sector);
        regs_[kLbaMid] = static_cast<uint8_t>(sector >> 8);
        regs_[kLbaHigh] = static_cast<uint8_t>(sector >> 16);
        device = static_cast<uint8_t>((device & 0xF0) | ((sector >> 24) & 0x0F));
        return;
    }
    const Geometry& g = geometry_;
    // The inverse of chs_sector: 1008 with 16 heads and 63 sectors per track gives cylinder 1,
    // head 0, sector 1.
    uint32_t per_cylinder = uint32_t{g.heads} * g.sectors_per_track;
    uint32_t cylinder = sector / per_cylinder;
    regs_[kLbaLow] = static_cast<uint8_t>(sector % g.sectors_per_track + 1);
    regs_[kLbaMid] = static_cast<uint8_t>(cylinder);
    regs_[kLbaHigh] = static_cast<uint8_t>(cylinder >> 8);
    device = static_cast<uint8_t>((device & 0xF0) | ((sector / g.sectors_per_track) % g.heads));
}

void EmulatedDrive::fail_at(uint32_t sector, uint8_t error) {
    report_sector(sector);
    begin_busy(State::Failed, error);
}

// Finds the lowest fault from first up to but not including end. The pointer leads into
// stop_faults_.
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

void EmulatedDrive::abort_command() { begin_busy(State::Failed, kErrorAbrt); }

// Checks the sectors in order and stops at the first that fails: a defect, a fault, or the
// first sector past the capacity (IDNF).
void EmulatedDrive::read_verify_sectors() {
    auto start = addressed_sector();
    if (!start) return begin_busy(State::Failed, kErrorIdnf);
    uint32_t first = *start;
    uint64_t end = uint64_t{first} + sector_count();

    uint64_t stop = end;
    uint8_t error = 0;
    if (end > capacity_) {
        // If the command starts past the capacity, the stop is its own first sector, not the
        // capacity.
        stop = std::max(first, capacity_);
        error = kErrorIdnf;
    }
    // A defect counts only if it lies before the stop found so far; the earliest failure wins.
    if (auto bad = defects_.first_at_or_after(first); bad && bad->lba < stop) {
        stop = bad->lba;
        error = bad->error;
    }
    // For sectors 100 to 109 with a defect at 104, stop is 104 and reached is 105. A fault at 104
    // beats the defect, one at 105 is not met, and pacing covers 5 sectors.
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
    if (!start) return begin_busy(State::Failed, kErrorIdnf);
    if (*start >= capacity_) return fail_at(*start, kErrorIdnf);
    // A write that runs past the capacity is not refused here: the sectors that exist are accepted
    // first, and sector_received reports IDNF after them.
    uint64_t end = std::min<uint64_t>(uint64_t{*start} + sector_count(), capacity_);
    if (const StopFault* f = stop_fault_in(*start, end)) {
        if (f->kind == FaultKind::Hang) return set_state(State::Hung);
        report_sector(f->lba);
        return begin_busy(State::Faulted);
    }
    // The address reported is the command's first sector, even if the refused one comes later.
    if (write_refused_in(*start, end)) return fail_at(*start, kErrorAbrt);
    write_lba_ = *start;
    write_left_ = sector_count();
    begin_busy(State::DataOut);
}

// A sector of write data has arrived: a repairable bad sector becomes good (reallocated), an
// unrepairable one ends the command with its own error.
void EmulatedDrive::sector_received() {
    // Logged before the defect check, so a sector that then fails is on record too.
    log_.sector_written({position_, write_lba_, data_or_ == 0});
    if (auto bad = defects_.at(write_lba_)) {
        if (!bad->repairable) return fail_at(write_lba_, bad->error);
        defects_.repair(write_lba_);
    }
    ++write_lba_;
    // The count is tested before the capacity, so a write ending on the last sector succeeds. With
    // a capacity of 1000, four sectors from 998 take two and then fail at 1000.
    if (--write_left_ == 0) return begin_busy(State::Ready);
    if (write_lba_ >= capacity_) return fail_at(write_lba_, kErrorIdnf);
    begin_busy(State::DataOut);
}

}  // namespace emu
