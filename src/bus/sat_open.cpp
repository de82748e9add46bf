// Opening the SAT backend: each named device read-write and exclusively, so that nothing else
// (a mounted file system, RAID, LVM, another program) uses a drive while it is scanned.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bus/backend.h"
#include "bus/sat_backend.h"
#include "bus/sat_devices.h"
#include "bus/sat_sg_pt.h"

namespace bus {

namespace {

void require_raw_io() {
    std::ifstream file("/proc/self/status");
    std::ostringstream text;
    text << '\n' << file.rdbuf();
    if (!has_raw_io_capability(text.str()))
        throw BackendError("surfscan: ATA pass-through needs root (CAP_SYS_RAWIO): run as root");
}

std::string where(const std::string& path, int position) {
    return path + " (position " + std::to_string(position) + ")";
}

// The open device, or -1 when it is in use (a notice is added); throws for everything else.
int open_device(const std::string& path, int position, std::vector<std::string>& notices) {
    const int fd = open(path.c_str(), O_RDWR | O_EXCL | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EBUSY) {
            notices.push_back("surfscan: " + where(path, position) +
                              " is in use (mounted, or held by RAID, LVM or another program); its position is left empty");
            return -1;
        }
        std::string fix = "check SURFSCAN_DEVICES";
        if (err == EACCES || err == EPERM || err == EROFS) fix = "run as root, or give this user read-write access to it";
        throw BackendError("surfscan: cannot open " + where(path, position) + ": " + std::strerror(err) + "; " + fix);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !(S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode))) {
        close(fd);
        throw BackendError("surfscan: " + where(path, position) + " is not a device; check SURFSCAN_DEVICES");
    }
    return fd;
}

}  // namespace

OpenedBackend open_sat(std::string_view devices_list) {
    const std::vector<std::string> devices = parse_device_list(devices_list);
    require_raw_io();
    OpenedBackend opened;
    std::array<std::unique_ptr<SatTransport>, position_count> transports;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].empty()) continue;
        const int fd = open_device(devices[i], static_cast<int>(i) + 1, opened.notices);
        if (fd >= 0) transports[i] = std::make_unique<SgPtTransport>(fd);
    }
    opened.backend = std::make_unique<SatBackend>(std::move(transports));
    return opened;
}

}  // namespace bus
