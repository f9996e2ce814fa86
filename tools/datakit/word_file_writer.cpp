/*
 * Builds word-file lines on top of TextFileBuilder. Each call adds one line and returns the
 * writer, so calls can be chained; section names, block names and words go through require_word
 * first, so a bad one throws before its line is added.
 */
#include "tools/datakit/word_file_writer.h"

#include <cstdio>

namespace datakit {

namespace {

void check_word(std::string_view word)
{
    require_word(word, "a word file");
}

} // namespace

WordFileWriter& WordFileWriter::comment(std::string_view text)
{
    // The comment's text is not checked, so it may hold blanks.
    add_line("# " + std::string(text));
    return *this;
}

WordFileWriter& WordFileWriter::section(std::string_view name)
{
    check_word(name);
    add_line("[" + std::string(name) + "]");
    return *this;
}

WordFileWriter& WordFileWriter::begin(std::string_view name)
{
    check_word(name);
    add_line("begin " + std::string(name));
    return *this;
}

WordFileWriter& WordFileWriter::line(std::initializer_list<std::string_view> words)
{
    std::string text;
    // Each word is checked as it is reached, so a bad word throws and no line is added at all; an
    // empty list adds an empty line.
    for (std::string_view word : words) {
        check_word(word);
        if (!text.empty()) text += ' ';
        text += word;
    }
    add_line(std::move(text));
    return *this;
}

WordFileWriter& WordFileWriter::word(std::string_view word)
{
    check_word(word);
    add_line(std::string(word));
    return *this;
}

WordFileWriter& WordFileWriter::word(std::int32_t value)
{
    add_line(std::to_string(value));
    return *this;
}

WordFileWriter& WordFileWriter::word(float value)
{
    add_line(format_float(value));
    return *this;
}

WordFileWriter& WordFileWriter::time(std::int32_t minutes, std::int32_t seconds, std::int32_t hundredths)
{
    char text[48];
    // Seconds and hundredths are padded to two digits and minutes are not; out-of-range values are
    // printed as they are.
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(minutes), static_cast<int>(seconds),
                  static_cast<int>(hundredths));
    add_line(text);
    return *this;
}

} // namespace datakit
