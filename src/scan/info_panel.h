// The drive's identity on rows 1 to 4 of the scan screen: model, serial number, geometry and
// LBA capacity. Sets cap1 to the capacity.
#pragma once

#include <cstdint>

namespace scan {

void showideinfo(const int16_t* dinfo);

}  // namespace scan
