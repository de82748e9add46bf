// A scripted SAT device for tests: the sense data translators build, and a transport that
// records every CDB it is given and answers from a list.
#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "bus/sat_sense.h"
#include "bus/sat_transport.h"

namespace sat_script {

using bus::AtaRegisters;
using bus::DataDirection;
using bus::TransportResult;
using Outcome = TransportResult::Outcome;
using Bytes = std::vector<uint8_t>;

// ---- sense data as translators build it ----------------------------------------------------

// Descriptor format with an ATA Status Return descriptor.
inline Bytes descriptor_sense(uint8_t key, uint8_t asc, uint8_t ascq, const AtaRegisters& r) {
    return {0x72, key, asc, ascq, 0, 0, 0, 14,
            0x09, 0x0C, 0, r.error, 0, r.count, 0, r.lba_low, 0, r.lba_mid, 0, r.lba_high, r.device, r.status};
}

// Fixed format, VALID set: registers in INFORMATION (3-6), LBA in bytes 9-11.
inline Bytes fixed_sense(uint8_t key, uint8_t asc, uint8_t ascq, const AtaRegisters& r) {
    return {0xF0, 0, key, r.error, r.status, r.device, r.count, 10, 0, r.lba_low, r.lba_mid, r.lba_high,
            asc, ascq, 0, 0, 0, 0};
}

// Fixed format as Linux built it before 2024: VALID clear, registers in bytes 8-11.
inline Bytes old_linux_fixed_sense(uint8_t key, const AtaRegisters& r) {
    return {0x70, 0, key, 0, 0, 0, 0, 10, r.error, r.status, r.device, r.count, 0, 0, 0, 0, 0, 0};
}

// Not an ATA answer at all: the translator does not know the opcode.
inline Bytes invalid_opcode_sense() { return {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 0}; }

inline constexpr uint8_t recovered = 0x01, medium_error = 0x03, aborted = 0x0B;

inline Bytes success_sense(uint8_t status = 0x50) {
    return descriptor_sense(recovered, 0x00, 0x1D, AtaRegisters{.status = status, .device = 0xE0});
}

// ---- a scripted device ---------------------------------------------------------------------

struct Response {
    Outcome outcome = Outcome::check_condition;
    Bytes sense = success_sense();
    Bytes data_in;
};

struct Call {
    Bytes cdb;
    DataDirection direction;
    Bytes data_out;
    int data_len;
};

// What one position's device is told and what it answers; owned by the test, so it stays
// readable after the backend has dropped the transport.
struct Script {
    std::deque<Response> responses;  // empty: every command succeeds
    std::vector<Call> calls;
};

class ScriptedTransport final : public bus::SatTransport {
public:
    explicit ScriptedTransport(Script& script) : script_(script) {}
    TransportResult execute(const uint8_t* cdb, int cdb_len, DataDirection direction, uint8_t* data, int data_len,
                            uint8_t* sense, int sense_capacity) override {
        Call call{Bytes(cdb, cdb + cdb_len), direction, {}, data_len};
        if (direction == DataDirection::to_device) call.data_out.assign(data, data + data_len);
        script_.calls.push_back(call);
        Response r;
        if (!script_.responses.empty()) {
            r = script_.responses.front();
            script_.responses.pop_front();
        }
        if (direction == DataDirection::from_device && r.outcome != Outcome::failed)
            std::copy(r.data_in.begin(), r.data_in.begin() + std::min<size_t>(r.data_in.size(), data_len), data);
        const int n = std::min<int>(static_cast<int>(r.sense.size()), sense_capacity);
        std::copy(r.sense.begin(), r.sense.begin() + n, sense);
        return {r.outcome, r.outcome == Outcome::check_condition ? n : 0};
    }

private:
    Script& script_;
};

inline Response good(Bytes data_in = {}) { return {Outcome::good, {}, std::move(data_in)}; }
inline Response check(Bytes sense) { return {Outcome::check_condition, std::move(sense), {}}; }
inline Response transport_failure() { return {Outcome::failed, {}, {}}; }

}  // namespace sat_script
