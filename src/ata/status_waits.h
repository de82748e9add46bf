// The data-request wait of WRITE SECTORS, which also recognises a write the drive refused.
#pragma once

namespace ata {

enum class DataPhase { Ready, Refused, TimedOut };

// Waits for 0x58 (first reading) or 0x59 (second reading) on Hard1. A drive that ended the
// command at once with an error and no data request gives Refused instead of holding the wait
// until its time limit.
DataPhase wait_data_request();

}  // namespace ata
