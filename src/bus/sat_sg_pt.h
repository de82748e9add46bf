// The SAT transport of a Linux block or SCSI generic device, through libsgutils2's sg_pt API
// (SG_IO underneath).
#pragma once

#include "bus/sat_transport.h"

namespace bus {

// How long one command may take before it counts as a transport failure: the bound of the
// protocol's status waits, and what Linux allows an ATA command.
inline constexpr int pass_through_timeout_seconds = 30;

class SgPtTransport final : public SatTransport {
public:
    // Takes ownership of an open file descriptor of the device.
    explicit SgPtTransport(int fd) : fd_(fd) {}
    ~SgPtTransport() override;
    SgPtTransport(const SgPtTransport&) = delete;
    SgPtTransport& operator=(const SgPtTransport&) = delete;

    TransportResult execute(const uint8_t* cdb, int cdb_len, DataDirection direction, uint8_t* data, int data_len,
                            uint8_t* sense, int sense_capacity) override;

private:
    int fd_;
};

}  // namespace bus
