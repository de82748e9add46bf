// "ERROR.FIL" in the current directory: one record per sector whose repair failed (CR LF, the
// LBA in decimal, the 47-byte error text, a zero byte). Emptied when a scan opens.
#pragma once

namespace scan {

inline constexpr const char* kErrorLogName = "ERROR.FIL";

// Truncates the log to 0 bytes, creating it if needed. When it cannot, nothing else happens.
void empty_error_log();
// Appends the record of sector am with the text msg. The record is on disk when it returns.
void file();

}  // namespace scan
