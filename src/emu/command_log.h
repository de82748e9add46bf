// What the emulated drives were asked to do: every command with its outcome and every sector
// written. Tests read it; with recording off nothing is stored and nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

struct CommandRecord {
    int position;
    uint8_t command;
    uint32_t lba;    // the 28-bit LBA in the task file when the command was written
    uint16_t count;  // Sector Count as written: 0 (meaning 256) is kept as 0
    uint8_t status;  // Status once the command ended (BSY for a command that never ends)
    uint8_t error;   // Error register at that time
};

struct SectorWrite {
    int position;
    uint32_t lba;
    bool all_zero;
};

class CommandLog {
public:
    // Names one stored command; a handle from before clear() names nothing.
    struct Handle {
        std::size_t index = static_cast<std::size_t>(-1);
        uint64_t generation = 0;
        bool names_a_record() const { return index != static_cast<std::size_t>(-1); }
    };

    bool recording() const { return recording_; }
    void set_recording(bool on) { recording_ = on; }

    // Stores a new command; the handle names nothing while recording is off.
    Handle open(const CommandRecord& record) {
        if (!recording_) return {};
        commands_.push_back(record);
        return {commands_.size() - 1, generation_};
    }
    void update(Handle handle, uint8_t status, uint8_t error) {
        if (handle.generation != generation_ || handle.index >= commands_.size()) return;
        commands_[handle.index].status = status;
        commands_[handle.index].error = error;
    }
    void sector_written(const SectorWrite& write) {
        if (recording_) writes_.push_back(write);
    }

    const std::vector<CommandRecord>& commands() const { return commands_; }
    const std::vector<SectorWrite>& writes() const { return writes_; }
    void clear() {
        ++generation_;
        commands_.clear();
        writes_.clear();
    }

private:
    bool recording_ = true;
    uint64_t generation_ = 1;
    std::vector<CommandRecord> commands_;
    std::vector<SectorWrite> writes_;
};

}  // namespace emu
