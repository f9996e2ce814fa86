/*
 * Reads and writes files through a POSIX descriptor, with its own read buffer, write buffer and
 * logical position instead of C stdio streams. Reads pass through byte_ahead, which refills a 64
 * KiB buffer with pread at the position. Writes gather in out_ from out_start_ and are flushed
 * with pwrite, or with write in append mode. start_reading and start_writing switch direction by
 * flushing pending writes or dropping the read buffer, so reads and writes can be mixed without a
 * seek. "w" modes write to a temporary file that close() syncs and renames over the target, and
 * the free functions read or write whole files by program path.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/fault_seam.h"
#include "platform/path_resolver.h"

namespace platform {
namespace {

// Used both as the read buffer's size and as the amount of pending output at which write()
// flushes.
constexpr std::size_t kBufferSize = 64 * 1024;
// In text mode, peek() returns -1 here without moving the position, so every later read stops at
// the same byte until a seek.
constexpr int kEndOfText = 0x1A;

struct OpenMode {
    char kind = 0;   // 'r', 'w' or 'a'
    bool plus = false;
    bool text = true;
};

// Accepts the mode letter, then each of '+', 'b' and 't' at most once. For example, "r+b" gives
// kind 'r', plus and binary. "rbb", "rbt", "wx" and "" are refused.
bool parse_mode(std::string_view mode, OpenMode& out)
{
    if (mode.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a'))
        return false;
    out.kind = mode[0];
    bool seen_plus = false, seen_b = false, seen_t = false;
    for (char c : mode.substr(1)) {
        // Picks the flag for this character; an unknown character gives null and fails the parse.
        bool* seen = c == '+' ? &seen_plus : c == 'b' ? &seen_b : c == 't' ? &seen_t : nullptr;
        if (!seen || *seen)
            return false;
        *seen = true;
    }
    if (seen_b && seen_t)
        return false;
    out.plus = seen_plus;
    out.text = !seen_b;
    return true;
}

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Builds text of the form `cannot open "path": ` followed by the C library's message for err.
std::string describe(const std::string& what, std::string_view path, int err)
{
    return what + " \"" + std::string(path) + "\": " + std::strerror(err);
}

} // namespace

File::~File()
{
    if (!is_open())
        return;
    // A "w" file is dropped only when more exceptions are in flight than when it was opened,
    // meaning unwinding began after open(). Otherwise it is closed, and close()'s result is lost.
    if (!temp_path_.empty() && std::uncaught_exceptions() > exceptions_at_open_)
        discard();
    else
        close();
}

// Members start at their defaults, so the assignment finds nothing open to close.
File::File(File&& other) noexcept
{
    *this = std::move(other);
}

File& File::operator=(File&& other) noexcept
{
    if (this == &other)
        return *this;
    // The file already held here is finished first, so its pending bytes and temporary file are
    // not lost when it is overwritten.
    if (is_open())
        close();
    fd_ = std::exchange(other.fd_, -1);
    readable_ = other.readable_;
    writable_ = other.writable_;
    append_ = other.append_;
    text_ = other.text_;
    at_end_ = other.at_end_;
    write_failed_ = other.write_failed_;
    exceptions_at_open_ = other.exceptions_at_open_;
    position_ = other.position_;
    native_path_ = std::move(other.native_path_);
    temp_path_ = std::move(other.temp_path_);
    error_ = std::move(other.error_);
    in_ = std::move(other.in_);
    in_start_ = other.in_start_;
    in_length_ = other.in_length_;
    out_ = std::move(other.out_);
    out_start_ = other.out_start_;
    // Leaves the source closed, so its destructor does nothing.
    other.reset();
    return *this;
}

// native_path_ and error_ are kept, so native_path() and error_text() still describe the file
// after a close or a failed open.
void File::reset()
{
    fd_ = -1;
    readable_ = writable_ = append_ = text_ = at_end_ = write_failed_ = false;
    position_ = 0;
    temp_path_.clear();
    in_.clear();
    in_start_ = 0;
    in_length_ = 0;
    out_.clear();
    out_start_ = 0;
}

void File::fail(const std::string& what, int err)
{
    error_ = describe(what, native_path_, err);
}

bool File::open(std::string_view program_path, std::string_view mode)
{
    if (is_open())
        close();
    // Set before parsing, so errors up to resolution name the program path as given.
    native_path_.assign(program_path);
    OpenMode m;
    if (!parse_mode(mode, m)) {
        error_ = "invalid open mode \"" + std::string(mode) + "\" for \"" + native_path_ + "\"";
        return false;
    }
    if (take_fault(Fault::FileOpen)) {
        fail("cannot open", EIO);
        return false;
    }
    // "r" needs an existing file; "w" and "a" resolve a path where one may be created.
    if (m.kind == 'r') {
        auto found = resolve_existing(program_path);
        if (!found) {
            fail("cannot open", ENOENT);
            return false;
        }
        native_path_ = std::move(*found);
    } else {
        native_path_ = resolve_for_create(program_path);
    }
    text_ = m.text;
    // Snapshot that the destructor compares against to tell whether it runs during unwinding.
    exceptions_at_open_ = std::uncaught_exceptions();
    return open_native(native_path_, m.kind, m.plus);
}

bool File::open_native(const std::string& native_path, char kind, bool plus)
{
    struct stat st {};
    // The earlier stat refuses folders and supplies the existing permissions for a temporary file.
    const bool existed = ::stat(native_path.c_str(), &st) == 0;
    if (existed && S_ISDIR(st.st_mode)) {
        fail("cannot open", EISDIR);
        return false;
    }
    const int access_mode = plus ? O_RDWR : (kind == 'r' ? O_RDONLY : O_WRONLY);
    int fd = -1;
    if (kind == 'w') {
        // Write beside the file and rename over it on close; refuse at once
        // what the rename would be refused later.
        if (existed && ::access(native_path.c_str(), W_OK) != 0) {
            fail("cannot open", errno);
            return false;
        }
        // The temporary file takes the old file's mode bits, or 0644 for a new file, so the file
        // renamed over it keeps its permissions.
        fd = create_temporary_beside(native_path, temp_path_, existed ? (st.st_mode & 07777) : 0644);
    } else {
        // 'a' creates the file and uses O_APPEND, so the kernel puts every write at the end. 'r'
        // and "r+" never create.
        const int create = kind == 'a' ? O_CREAT | O_APPEND : 0;
        fd = ::open(native_path.c_str(), access_mode | create | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        fail("cannot open", errno);
        temp_path_.clear();
        return false;
    }
    struct stat opened {};
    // Checks the opened descriptor itself, since the path may have changed after the first stat.
    if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode)) {
        ::close(fd);
        fail("cannot open", EISDIR);
        temp_path_.clear();
        return false;
    }
    fd_ = fd;
    readable_ = kind == 'r' || plus;
    writable_ = kind != 'r' || plus;
    append_ = kind == 'a';
    // Append mode starts tell() at the current end. A new temporary file and read modes start at
    // 0.
    position_ = append_ ? static_cast<std::int64_t>(opened.st_size) : 0;
    error_.clear();
    return true;
}

// Loops over short writes and retries EINTR. On failure, the pending bytes are dropped and
// write_failed_ makes close() report false. position_ is not changed.
bool File::flush_output()
{
    if (out_.empty())
        return true;
    const std::uint8_t* p = out_.data();
    std::size_t left = out_.size();
    std::int64_t at = out_start_;
    while (left > 0) {
        const ssize_t n = append_ ? ::write(fd_, p, left) : ::pwrite(fd_, p, left, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
            write_failed_ = true;
            out_.clear();
            return false;
        }
        p += n;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    out_.clear();
    return true;
}

bool File::start_reading()
{
    if (!is_open() || !readable_)
        return false;
    // Pending writes go out first, and the read buffer is dropped because those bytes may now be
    // stale. A failed flush shows later through write_failed_.
    if (!out_.empty()) {
        flush_output();
        in_length_ = 0;
    }
    return true;
}

bool File::start_writing()
{
    if (!is_open() || !writable_)
        return false;
    in_length_ = 0;   // what is buffered for reading may be overwritten
    // A new run of writes starts at the position. In append mode the position first moves to the
    // file's current end, so tell() matches where the bytes will land.
    if (out_.empty()) {
        if (append_) {
            struct stat st {};
            if (::fstat(fd_, &st) == 0)
                position_ = st.st_size;
        }
        out_start_ = position_;
    }
    return true;
}

int File::byte_ahead(std::size_t ahead)
{
    const std::int64_t want = position_ + static_cast<std::int64_t>(ahead);
    // Refills only when the wanted offset lies outside the buffered range, and refills from
    // position_ rather than from want. Example: with bytes 0..65535 buffered, position 65535 and
    // ahead 1 want offset 65536, so the buffer is reloaded from 65535 and in_[1] is returned.
    if (want < in_start_ || want >= in_start_ + static_cast<std::int64_t>(in_length_)) {
        if (in_.size() < kBufferSize)
            in_.resize(kBufferSize);
        in_start_ = position_;
        in_length_ = 0;
        while (in_length_ < in_.size()) {
            const ssize_t n = ::pread(fd_, in_.data() + in_length_, in_.size() - in_length_,
                                      in_start_ + static_cast<std::int64_t>(in_length_));
            if (n < 0 && errno == EINTR)
                continue;
            // A read error is recorded and then treated like the end of the file.
            if (n < 0)
                fail("cannot read", errno);
            if (n <= 0)
                break;
            in_length_ += static_cast<std::size_t>(n);
        }
        if (want >= in_start_ + static_cast<std::int64_t>(in_length_))
            return -1;
    }
    return in_[static_cast<std::size_t>(want - in_start_)];
}

int File::peek(std::size_t& raw)
{
    raw = 1;
    const int c = byte_ahead(0);
    if (c < 0 || !text_)
        return c;
    if (c == kEndOfText)
        return -1;
    // CR LF counts as one '\n' that is two bytes long. A lone CR, or a CR at the end of the file,
    // is returned as itself.
    if (c == '\r' && byte_ahead(1) == '\n') {
        raw = 2;
        return '\n';
    }
    return c;
}

int File::get_char()
{
    if (!start_reading())
        return -1;
    std::size_t raw = 0;
    const int c = peek(raw);
    if (c < 0) {
        at_end_ = true;
        return -1;
    }
    // Advances by file bytes, so tell() stays a file offset. Reading "a\r\nb" in text mode gives
    // 'a', '\n' and 'b' with tell() at 1, 3 and 4.
    position_ += static_cast<std::int64_t>(raw);
    return c;
}

std::size_t File::read(void* dst, std::size_t count)
{
    if (!start_reading())
        return 0;
    auto* out = static_cast<std::uint8_t*>(dst);
    if (text_) {
        std::size_t done = 0;
        while (done < count) {
            const int c = get_char();
            if (c < 0)
                break;
            out[done++] = static_cast<std::uint8_t>(c);
        }
        return done;
    }
    // Binary mode copies whole buffered runs. byte_ahead(0) makes sure the position lies inside
    // the buffer, and each pass takes at most what is buffered after it.
    std::size_t done = 0;
    while (done < count) {
        const int first = byte_ahead(0);
        if (first < 0) {
            at_end_ = true;
            break;
        }
        const auto offset = static_cast<std::size_t>(position_ - in_start_);
        const std::size_t n = std::min(count - done, in_length_ - offset);
        std::memcpy(out + done, in_.data() + offset, n);
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    return done;
}

char* File::gets(char* buffer, int size)
{
    if (size <= 0 || !start_reading())
        return nullptr;
    int n = 0;
    while (n < size - 1) {
        const int c = get_char();
        if (c < 0)
            break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // With size 1, the loop takes nothing and an empty string is returned even at the end of the
    // file.
    if (n == 0 && size > 1)
        return nullptr;
    buffer[n] = '\0';
    return buffer;
}

// A last line without '\n' still returns true. In binary mode a CR before the LF stays in the
// line.
bool File::read_line(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        const int c = get_char();
        if (c < 0)
            return any;
        any = true;
        if (c == '\n')
            return true;
        line += static_cast<char>(c);
    }
}

bool File::read_word(std::string& word)
{
    word.clear();
    if (!start_reading())
        return false;
    std::size_t raw = 0;
    int c = peek(raw);
    // Advancing by raw consumes CR LF pairs whole. The blank that ends the word is peeked but not
    // taken.
    while (c >= 0 && is_blank(c)) {
        position_ += static_cast<std::int64_t>(raw);
        c = peek(raw);
    }
    while (c >= 0 && !is_blank(c)) {
        word += static_cast<char>(c);
        position_ += static_cast<std::int64_t>(raw);
        c = peek(raw);
    }
    if (c < 0)
        at_end_ = true;
    return !word.empty();
}

std::size_t File::write(const void* src, std::size_t count)
{
    if (!start_writing())
        return 0;
    const auto* in = static_cast<const std::uint8_t*>(src);
    // Each LF adds a CR, so writing "a\nb" buffers 4 bytes, and 3, the count, is returned.
    if (text_) {
        for (std::size_t i = 0; i < count; ++i) {
            if (in[i] == '\n')
                out_.push_back('\r');
            out_.push_back(in[i]);
        }
    } else {
        out_.insert(out_.end(), in, in + count);
    }
    // The position follows the bytes in the file, CRs included.
    position_ = out_start_ + static_cast<std::int64_t>(out_.size());
    if (out_.size() >= kBufferSize)
        flush_output();
    return count;
}

bool File::write_text(std::string_view text)
{
    return write(text.data(), text.size()) == text.size();
}

bool File::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures the output; a va_list can be walked once, hence the copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        va_end(args);
        return false;
    }
    // One extra byte for the terminating zero that vsnprintf writes, removed before the text is
    // written.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.pop_back();
    return write_text(text);
}

bool File::seek(std::int64_t offset, SeekOrigin origin)
{
    if (!is_open())
        return false;
    std::int64_t base = 0;
    if (origin == SeekOrigin::Current)
        base = position_;
    else if (origin == SeekOrigin::End) {
        base = size();
        if (base < 0)
            return false;
    }
    // Pending bytes land at their old offsets before the position moves. The read buffer is kept
    // and is reloaded only when the new position falls outside it.
    flush_output();
    const std::int64_t target = base + offset;
    if (target < 0) {
        error_ = describe("cannot seek in", native_path_, EINVAL);
        return false;
    }
    position_ = target;
    at_end_ = false;
    return true;
}

std::int64_t File::size()
{
    if (!is_open())
        return -1;
    // Flushing first makes buffered bytes count in the size.
    flush_output();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool File::close()
{
    if (!is_open())
        return false;
    // Order matters: flush, fsync the temporary file so its data is on disk before the rename,
    // close, then rename only if every step succeeded. On any failure the temporary file is
    // unlinked and the old file stays.
    bool ok = flush_output() && !write_failed_;
    if (!temp_path_.empty() && ok && ::fsync(fd_) != 0) {
        fail("cannot write", errno);
        ok = false;
    }
    if (::close(fd_) != 0 && ok) {
        fail("cannot write", errno);
        ok = false;
    }
    if (!temp_path_.empty()) {
        if (ok && ::rename(temp_path_.c_str(), native_path_.c_str()) != 0) {
            fail("cannot replace", errno);
            ok = false;
        }
        if (!ok)
            ::unlink(temp_path_.c_str());
    }
    // Runs whatever the outcome, so the File is closed even when false is returned.
    reset();
    return ok;
}

void File::discard()
{
    if (!is_open())
        return;
    // Without a temporary file, close() still writes pending bytes.
    if (temp_path_.empty()) {
        close();
        return;
    }
    ::close(fd_);
    ::unlink(temp_path_.c_str());
    reset();
}

// The fault is checked before resolution. A missing file reports ENOENT and a folder reports
// EISDIR; reading is left to read_file_whole.
bool read_whole_file(std::string_view program_path, std::vector<std::uint8_t>& out, std::string* error)
{
    out.clear();
    if (take_fault(Fault::FileOpen)) {
        if (error)
            *error = describe("cannot open", program_path, EIO);
        return false;
    }
    const auto native = resolve_existing(program_path);
    if (!native) {
        if (error)
            *error = describe("cannot open", program_path, ENOENT);
        return false;
    }
    struct stat st {};
    if (::stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (error)
            *error = describe("cannot open", *native, EISDIR);
        return false;
    }
    return read_file_whole(*native, out, error);
}

bool write_whole_file(std::string_view program_path, const void* data, std::size_t size, std::string* error)
{
    // The armed fault fires before the path is resolved or anything is created.
    if (take_fault(Fault::FileOpen)) {
        if (error)
            *error = describe("cannot create", program_path, EIO);
        return false;
    }
    return write_file_atomic(resolve_for_create(program_path), data, size, error);
}

bool file_exists(std::string_view program_path)
{
    const auto native = resolve_existing(program_path);
    struct stat st {};
    // False for folders and any other file that is not a regular file.
    return native && ::stat(native->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool remove_file(std::string_view program_path)
{
    return remove_resolved_file(program_path);
}

bool make_directory(std::string_view program_path)
{
    // An existing path succeeds only when it is a folder. Otherwise mkdir makes one level with
    // mode 0755, subject to the umask.
    if (const auto native = resolve_existing(program_path)) {
        struct stat st {};
        return ::stat(native->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    const std::string native = resolve_for_create(program_path);
    return ::mkdir(native.c_str(), 0755) == 0;
}

} // namespace platform
