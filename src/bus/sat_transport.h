// The one operation the SAT register file needs from the operating system: send a SCSI CDB to
// a device and get back its SCSI status and sense data. Tests put a scripted fake behind it.
#pragma once

#include <cstdint>

namespace bus {

enum class DataDirection { none, from_device, to_device };

struct TransportResult {
    enum class Outcome {
        good,             // SCSI status GOOD
        check_condition,  // CHECK CONDITION; sense_len bytes of sense data came back
        failed,           // the command did not complete: OS, host or driver error, timeout, other status
    };
    Outcome outcome = Outcome::failed;
    int sense_len = 0;
};

class SatTransport {
public:
    virtual ~SatTransport() = default;
    virtual TransportResult execute(const uint8_t* cdb, int cdb_len, DataDirection direction, uint8_t* data,
                                    int data_len, uint8_t* sense, int sense_capacity) = 0;
};

}  // namespace bus
