// The log is opened without following a symbolic link and only as a regular file: the program
// runs as root on real drives, and a link planted under this name must not redirect its writes.
#include "scan/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/format.h"
#include "scan/state.h"

namespace scan {

namespace {

constexpr int kOpenFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Opens the log for writing; -1 when it cannot be opened or is not a regular file.
int open_log(int extra_flags) {
    int fd = ::open(kErrorLogName, kOpenFlags | extra_flags, 0644);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether all of `data` was written.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void empty_error_log() {
    stream = open_log(0);
    if (stream < 0) return;
    (void)::ftruncate(stream, 0);
    ::close(stream);
    stream = -1;
}

void file() {
    stream = open_log(O_APPEND);
    if (stream < 0) return;
    // The record goes out in one write so that it is never split by another writer.
    char record[2 + sizeof ch + 128];
    std::size_t n = 0;
    record[n++] = '\r';
    record[n++] = '\n';
    std::size_t digits = platform::format_decimal(ch, static_cast<uint32_t>(am));
    ch[digits] = '\0';
    std::memcpy(record + n, ch, digits);
    n += digits;
    std::size_t text = msg ? std::strlen(msg) + 1 : 1;
    if (text > sizeof record - n) text = sizeof record - n;
    if (msg)
        std::memcpy(record + n, msg, text);
    else
        record[n] = '\0';
    n += text;
    // On a full medium only part of the record may fit: that part is taken back, so the log
    // holds whole records only.
    const off_t before = ::lseek(stream, 0, SEEK_END);
    if (!write_all(stream, record, n) && before >= 0) (void)::ftruncate(stream, before);
    (void)::fdatasync(stream);
    ::close(stream);
    stream = -1;
}

}  // namespace scan
