#pragma once
// The program's lines on standard output and standard error. Each print is
// written at once, whole, straight to the stream (nothing is buffered, so
// the lines of both streams come out in the order they were printed). A
// print that cannot be written (a full disk, a file-size limit, a closed
// stream, a pipe nobody reads any more) is lost, and the program goes on.

#include <fmt/core.h>

#include <string_view>
#include <utility>

namespace torvane {

// Opens /dev/null on standard input, output and error where the program was
// started with them closed (`>&-`, `2>&-`), before it opens anything else:
// a file, folder or socket the program opens later would otherwise take
// their place and receive its prints.
void keep_standard_streams_open();

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

template <typename... T>
void print_out(fmt::format_string<T...> format, T&&... args) {
  write_stdout(fmt::format(format, std::forward<T>(args)...));
}

template <typename... T>
void print_err(fmt::format_string<T...> format, T&&... args) {
  write_stderr(fmt::format(format, std::forward<T>(args)...));
}

}  // namespace torvane
