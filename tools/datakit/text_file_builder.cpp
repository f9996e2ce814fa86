/*
 * Gathers text lines in memory, joins them with the chosen line end, and hands the result to an
 * atomic file write after creating any missing folders above the target. Free helpers print
 * numbers so they read back to the same value. They also reject any word that a blank-separated
 * text format could not hold.
 */
#include "tools/datakit/text_file_builder.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/atomic_file.h"

namespace datakit {

std::string TextFileBuilder::text() const
{
    // The end goes after every line, the last one included: an empty builder gives an empty
    // string, and lines "a" and "b" with CrLf give "a\r\nb\r\n".
    const char* end = line_end_ == LineEnd::CrLf ? "\r\n" : "\n";
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += end;
    }
    return out;
}

bool TextFileBuilder::write(const std::filesystem::path& path, std::string& error) const
{
    return write_text_file(path, text(), error);
}

std::string format_float(float value)
{
    // The shortest of %.6g .. %.9g that reads back to the same float.
    char text[64];
    // Six digits are tried first, then more up to nine, which always reads back to the same float,
    // so the last text printed is usable even without a break; 0.1f already reads back from "0.1"
    // at six digits and stops there.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    return text;
}

std::string format_double(double value)
{
    char text[64];
    // Seventeen significant digits are enough for any double to read back unchanged.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string format_hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

void require_word(std::string_view word, std::string_view kind)
{
    // Only space, tab, CR and LF count as blanks here; other control characters pass.
    if (word.empty() || word.find_first_of(" \t\r\n") != std::string_view::npos) {
        throw std::invalid_argument("a word of " + std::string(kind) + " is not empty and holds no blanks: \"" +
                                    std::string(word) + "\"");
    }
}

bool create_folders(const std::filesystem::path& folder, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot create \"" + folder.string() + "\": " + ec.message();
        return false;
    }
    return true;
}

bool write_text_file(const std::filesystem::path& path, std::string_view text, std::string& error)
{
    // A bare file name has no parent path, so no folder is made; a failed folder creation returns
    // before any write, with `error` already set.
    if (path.has_parent_path() && !create_folders(path.parent_path(), error))
        return false;
    return platform::write_file_atomic(path.string(), text.data(), text.size(), &error);
}

} // namespace datakit
