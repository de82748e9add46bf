// The drives a new user meets with no settings, written as a drive-set file so that it goes
// through the same checks as one and can serve as a model for one's own.

#include "emu/drive_set.h"

namespace emu {

namespace {

// TOML attaches each [[drive.defect]] or [[drive.fault]] to the last [[drive]] above it, so moving
// one past a [[drive]] header gives it to another drive. On position 1 the cell is the LBA divided
// by 13,200: 494400 gives 37, remainder 6,000. Changing that drive's sectors can therefore make
// the cell numbers noted here wrong. Its 1,520 cells of 13,200 cover 20,064,000 sectors, so LBA
// 20064230 falls among the 240 left over. The repairable setting covers a whole entry, which is
// why cell 1100 takes two: 14526000 to 14526001, and 14526002.
constexpr std::string_view builtin_text = R"toml(# surfscan built-in drive set
#
# Positions 1-4 hold four drives; positions 5 and 6 (base port 0x100) are empty.

# Position 1: a 10 GB drive paced at 171 MB/s, so that a full scan takes about a minute.
# Its 20,064,240 sectors make 13,200 sectors (66 blocks) a map cell; every cluster below sits
# 6,000 sectors into its cell, so each lands in a cell of its own and the map shows R (all
# repaired), B (some left bad) and a plain block for the cell whose error names no code.
[[drive]]
position = 1
model = "EMU-1030 ATA 10.3GB"
serial = "EMU1030-00001"
firmware = "1.03"
sectors = 20064240
media_mb_s = 171

[[drive.defect]]      # cells 37-39: R R R
lba = 494400
count = 3
error = "UNC"
[[drive.defect]]
lba = 507600
count = 2
error = "UNC"
[[drive.defect]]
lba = 520800
error = "UNC"

[[drive.defect]]      # cell 120: R
lba = 1590000
count = 2
error = "MED"

[[drive.defect]]      # cells 250-252: B B B
lba = 3306000
count = 2
error = "UNC"
repairable = false
[[drive.defect]]
lba = 3319200
error = "UNC"
repairable = false
[[drive.defect]]
lba = 3332400
count = 3
error = "UNC"
repairable = false

[[drive.defect]]      # cell 333: ERR with 0x41 names no error, the cell stays a plain block
lba = 4401600
count = 4
error = 0x41

[[drive.defect]]      # cell 420: R
lba = 5550000
error = "IDNF"

[[drive.defect]]      # cell 505: B
lba = 6672000
error = "ABRT"
repairable = false

[[drive.defect]]      # cell 640: R
lba = 8454000
error = "ICRC"

[[drive.defect]]      # cell 777: B
lba = 10262400
error = "NM"
repairable = false

[[drive.defect]]      # cell 860: R
lba = 11358000
error = "MCR"

[[drive.defect]]      # cell 950: B
lba = 12546000
error = "MC"
repairable = false

[[drive.defect]]      # cell 1100: B (one of three stays bad); cell 1101: R
lba = 14526000
count = 2
error = "UNC"
[[drive.defect]]
lba = 14526002
error = "UNC"
repairable = false
[[drive.defect]]
lba = 14539200
error = "MED"

[[drive.defect]]      # cell 1300: R, 41 sectors across a block boundary
lba = 17165990
count = 41
error = "UNC"

[[drive.defect]]      # the last sectors: repaired by the tail rescan
lba = 20064230
error = "UNC"

# Position 2: a 20 GB drive that ends its commands without DSC (0x40/0x41), as many drives
# do, and stays busy for two Status reads after each command.
[[drive]]
position = 2
model = "EMU-2040 ATA 20.4GB"
serial = "EMU2040-00002"
firmware = "2.04"
sectors = 39876480
dsc = false
busy_reads = 2

[[drive.defect]]
lba = 10000000
count = 4
error = "UNC"
[[drive.defect]]
lba = 30000000
error = "MED"
repairable = false

# Position 3: a tiny drive for quick looks, with a geometry of its own. Below 1,520 sectors
# every block completes a map cell.
[[drive]]
position = 3
model = "EMU-MICRO 0.5MB"
serial = "EMUMICRO-0003"
firmware = "0.5"
sectors = 1000
cylinders = 20
heads = 2
sectors_per_track = 25

[[drive.defect]]
lba = 500
error = "UNC"
[[drive.defect]]
lba = 998
error = "MED"
repairable = false

# Position 4: a 40 GB drive that hangs (BSY for ever) when a command reaches sector
# 20,000,000, a quarter of the way in: choose it to see how a scan ends when the drive stops
# answering. The drive then stays hung for the rest of the run.
[[drive]]
position = 4
model = "EMU-4000 ATA 40.0GB"
serial = "EMU4000-00004"
firmware = "4.00A"
sectors = 78165360

[[drive.defect]]
lba = 1000000
count = 2
error = "UNC"

[[drive.fault]]
kind = "hang"
lba = 20000000
)toml";

}  // namespace

// Parses the text at run time on each call and keeps no result here, so the compiler does not
// catch a slip in the TOML; it shows only once this function runs. Some values in the text depend
// on each other and need changing together: position 3 has 20 cylinders x 2 heads x 25 sectors =
// 1,000, equal to its sectors, and position 1 has 20,064,240 sectors of 512 bytes, about 10.27 GB,
// which 171 MB/s covers in about 60 seconds.
DriveSet builtin_drive_set() { return parse_drive_set(builtin_text, "<built-in drive set>"); }

}  // namespace emu
