/*
 * Writes and reads whole files with POSIX calls. A write first goes to a uniquely named temporary
 * file beside the target, is flushed with fsync and closed, and is then renamed over the target,
 * so the old file stays whole until that rename. set_error fills the caller's optional message,
 * and every failed write removes its temporary file.
 */
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

void set_error(std::string* error, const std::string& what, const std::string& path, int err)
{
    if (error)
        *error = what + " \"" + path + "\": " + std::strerror(err);
}

bool write_all(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

int create_temporary_beside(const std::string& native_path, std::string& temp_path, unsigned mode)
{
    std::string name = native_path + ".XXXXXX.tmp";
    // The suffix length 4 keeps ".tmp" at the end while mkostemps replaces the six X characters.
    int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        // Even on failure temp_path gets a name, so the caller's error message has a file to name.
        temp_path = native_path + ".tmp";
        return -1;
    }
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        // errno is saved because close and unlink may overwrite it before the caller reads it.
        const int err = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = err;
        temp_path = native_path + ".tmp";
        return -1;
    }
    temp_path = std::move(name);
    return fd;
}

bool write_file_atomic(const std::string& native_path, const void* data, std::size_t size,
                       std::string* error, const Fault* fault)
{
    std::string tmp;
    int fd = create_temporary_beside(native_path, tmp, 0644);
    if (fd < 0) {
        set_error(error, "cannot create", tmp, errno);
        return false;
    }
    bool ok = write_all(fd, static_cast<const std::uint8_t*>(data), size);
    // errno is captured right after the writes, before fsync or close can change it.
    int err = errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // The descriptor is closed on every path, but a close error counts only when nothing failed
    // earlier, so the first cause is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        set_error(error, "cannot write", tmp, err);
        ::unlink(tmp.c_str());
        return false;
    }
    // The fault fires after the data is on disk but before the rename, so the target keeps its old
    // contents.
    if (fault && take_fault(*fault)) {
        set_error(error, "write interrupted before replacing", native_path, EIO);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), native_path.c_str()) != 0) {
        err = errno;
        set_error(error, "cannot replace", native_path, err);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool read_file_whole(const std::string& native_path, std::vector<std::uint8_t>& out, std::string* error)
{
    out.clear();
    int fd = ::open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, "cannot open", native_path, errno);
        return false;
    }
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            set_error(error, "cannot read", native_path, errno);
            ::close(fd);
            // On a read error the output is emptied again, so no partial file is handed back.
            out.clear();
            return false;
        }
        if (r == 0)
            break;
        out.insert(out.end(), buf, buf + r);
    }
    ::close(fd);
    return true;
}

} // namespace platform
