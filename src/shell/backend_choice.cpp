/*
 * Turns the environment into a ready port backend plus the notices to show before the menu.
 * SURFSCAN_BUS picks the branch, and each branch reads only the variable that concerns it. Errors
 * from loading a drive set or opening a bus are caught here and rethrown as BackendChoiceError, so
 * the caller has one type to handle and one line to print.
 */
#include "shell/backend_choice.h"

#include <string_view>

#include "bus/backend.h"
#include "emu/drive_set.h"
#include "emu/emulated_bus.h"

namespace shell {

namespace {

// The message lines of the real backends already start with the program's name; these are
// made the same way, so that every line the user sees names the program once.
[[noreturn]] void refuse(const std::string& what) { throw BackendChoiceError("surfscan: " + what); }

ChosenBackend emulated(GetEnv getenv_fn) {
    const char* file = getenv_fn("SURFSCAN_DRIVES");
    // Declared outside the try block because the bus is built from it after loading has succeeded.
    emu::DriveSet drives;
    try {
        // An empty SURFSCAN_DRIVES counts as unset and gives the built-in set.
        drives = file && *file ? emu::load_drive_set_file(file) : emu::builtin_drive_set();
    } catch (const emu::DriveSetError& e) {
        refuse(e.what());
    }
    auto bus = std::make_unique<emu::EmulatedBus>(drives);
    bus->set_pacing(true);
    bus->set_recording(false);
    return {std::move(bus), {}};
}

// The backend is held by a unique_ptr, so it has to be moved out and the opened value is spent
// afterwards.
ChosenBackend opened(bus::OpenedBackend&& b) { return {std::move(b.backend), std::move(b.notices)}; }

}  // namespace

ChosenBackend choose_backend(GetEnv getenv_fn) {
    const char* value = getenv_fn("SURFSCAN_BUS");
    // A string_view must not be built from a null pointer, so an unset variable becomes empty text
    // and selects the emulated drives.
    std::string_view kind = value ? value : "";
    try {
        if (kind.empty() || kind == "emulated") return emulated(getenv_fn);
        if (kind == "ports") return opened(bus::open_direct_ports());
        if (kind == "sat") {
            const char* devices = getenv_fn("SURFSCAN_DEVICES");
            if (!devices || !*devices)
                refuse("SURFSCAN_BUS=sat needs SURFSCAN_DEVICES, e.g. SURFSCAN_DEVICES=/dev/sdb");
            return opened(bus::open_sat(devices));
        }
    } catch (const bus::BackendError& e) {
        // Passed on without refuse, which would put the program's name in front a second time.
        throw BackendChoiceError(e.what());
    }
    // Reached for a value that matched no branch. The comparison is exact, so "SAT" ends here too.
    // Since refuse does not return, no return statement is needed.
    refuse("SURFSCAN_BUS='" + std::string(kind) + "' is not one of: emulated, ports, sat (see surfscan --help)");
}

const char* usage_text() {
    return R"(Usage: surfscan
Surface scanner and defect repairer for ATA hard disks. It takes no arguments; the drives it
talks to are chosen with these environment variables:

  SURFSCAN_BUS      emulated (default): a built-in set of emulated drives, no disk is touched
                    ports: direct port I/O on the legacy IDE channels 0x1F0, 0x170, 0x100
                           (x86 Linux, root; channels held by a kernel driver are left alone)
                    sat: ATA pass-through (SG_IO) to the block devices in SURFSCAN_DEVICES
  SURFSCAN_DRIVES   with emulated: a drive-set file (TOML) to use instead of the built-in set
  SURFSCAN_DEVICES  with sat: block devices for menu positions 1, 2, ... separated by commas;
                    an empty entry leaves a position empty (e.g. /dev/sdb,,/dev/sdc)

A scan overwrites each sector that fails verification with zeros. Real drives are reached only
with SURFSCAN_BUS=ports or sat. Keys: Up/Down choose a drive, Enter scans it, Esc quits;
on the range prompts Up/Down step 100 Mb, Left/Right 1 Mb, Enter accepts, Esc cancels.
)";
}

}  // namespace shell
