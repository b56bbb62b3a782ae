#pragma once
// File access below the game folder and whole-file reads and writes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/byte_buffer.h"

namespace torvane {

// The game folder: the folder that holds "spel.dat". A plain path.
using GameFiles = std::string;

// Resolves `relative` (split at "/" and "\", empty parts skipped) below
// `base`, each part matched as written or else ignoring ASCII case against the
// folder's entries in listing order. Empty when a part is missing. An empty
// relative path gives the base unchanged.
std::string resolve_path_nocase(const std::string& base, std::string_view relative);

// Why a file that is there is not read: a named pipe, a socket or a device
// (directly or through links) would block the reader or never end.
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// A whole file read into memory: its bytes, or why there are none.
struct FileRead {
  ByteBuffer bytes;
  // Empty when the file was read; else the system's reason ("No such file
  // or directory", "Permission denied", "Input/output error"),
  // kNotRegularFile, or "too large: N bytes" for a file larger than the
  // reader's limit ("too large: more than N bytes" for one that grew past
  // it while it was read).
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

// How a read went: empty `error` when it was done, else why not (as in
// FileRead).
struct ReadResult {
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

// Whether a read failed only because there is no file by that name (also a
// link that leads to nothing).
bool is_missing_file(const FileRead& read);

// Why a file the game can do without was not read, to be told: "cannot read
// {name}: {error}" with the read's `error`; empty when it was read or is not
// there at all (a missing file is no fault).
std::string unread_message(std::string_view name, const std::string& error);

// The reason for a file of `size` bytes that is larger than its reader
// takes: "too large: {size} bytes".
std::string too_large_reason(std::uint64_t size);

// The whole file that resolve_path_nocase finds, of at most `limit` bytes
// (FileRead); "No such file or directory" when the path does not resolve.
FileRead read_file_nocase(const std::string& base, std::string_view relative, std::uint64_t limit);

// A file opened for reading: only a regular file (found directly or through
// links) is opened, and opening it never waits, whatever the path names (a
// named pipe without a writer, a device). Owns its descriptor.
class ReadableFile {
 public:
  // Opens the file; on failure `error` holds why: the system's reason ("No
  // such file or directory", "Permission denied", "Is a directory") or
  // kNotRegularFile.
  explicit ReadableFile(const std::string& path);
  ~ReadableFile();
  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&&) = delete;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  explicit operator bool() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  // Hands the descriptor over to the caller (-1 when none is open).
  int release();
  // Reads exactly `out.size()` bytes from `offset`; false when the file
  // ends before or a read fails.
  bool read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // The whole file from its start, when it holds at most `limit` bytes: a
  // larger one is refused before anything is read, and a file that grows
  // while it is read (or, like those of /proc, tells no size and may never
  // end) is read on to its end, but not past the limit.
  FileRead read_all(std::uint64_t limit) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string error_;
};

// Reads a whole file of at most `limit` bytes at exactly this path
// (ReadableFile::read_all).
FileRead read_whole_file(const std::string& path, std::uint64_t limit);

// How a write (or a removal) went: empty `error` when it was done, else the
// system's reason ("Read-only file system", "No space left on device",
// "Permission denied").
struct WriteResult {
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

// Writes a whole file through a temporary file in the same folder that is
// renamed over the target, so a failed write never destroys an existing file.
// The temporary file is a new file of the program's own, named
// "{name}.tmp{pid}.{16 hex digits}" after the writing process and a part no
// other process can foresee; whatever is at another temporary name (a link
// someone put there) is neither followed nor changed.
// A symbolic link is written through: the file it leads to is replaced (its
// temporary file beside it) and the link stays. An existing file keeps its
// permission bits, owner and group; one without any write permission bit, or
// one this process may not write, is left as it is and the write fails with
// "Permission denied" (also for root, who could replace it), and so is one
// whose owner or group this process may not give the new file ("its owner,
// user 1001, cannot be kept: Operation not permitted"). A new file in a
// folder of another user gets the folder's owner and group where this
// process may give files away (root); otherwise it is the process's own.
WriteResult write_file_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Removes the file (a symbolic link itself, not what it leads to); the
// system's reason when it cannot be removed.
WriteResult remove_file(const std::string& path);

// Why the program may not replace or remove this file (through its links):
// "Permission denied" for one without any write permission bit (also for
// root) or one this process may not write, or why it cannot be looked at.
// Empty when it may.
std::string file_write_error(const std::string& path);

// Gives a file (a symbolic link itself, not what it leads to) a new name in
// the same file system, keeping its bytes, mode, owner and links as they
// are; fails with "File exists" rather than replace anything by that name.
WriteResult rename_without_replacing(const std::string& from, const std::string& to);

// The path a file's symbolic links lead to (followed while the path names a
// link, a relative link read from its own folder); the path itself when it
// is no link. None when the links loop or cannot be read.
std::optional<std::string> follow_links(const std::string& path);

// Why the entries of this folder cannot be listed and opened: the system's
// reason; empty when they can.
std::string folder_read_error(const std::string& folder);

// Removes the temporary files that write_file_atomic left for these files of
// the folder when its process was killed: "{name}.tmp{pid}.{16 hex digits}"
// (or "{name}.tmp{pid}", as earlier versions named them) whose process is
// gone, beside the file a name's links lead to. Only regular files go: a
// link by such a name stays. Nothing else is touched. The number removed.
std::size_t remove_stale_temp_files(const std::string& folder, const std::vector<std::string>& names);

// The largest file read whole of a kind whose format holds more than any
// game file is (pictures, the menu program): no file of the game's CD is
// larger than the CD.
inline constexpr std::uint64_t kMaxGameFileBytes = std::uint64_t{1} << 30;
// The largest film (a character film read whole; the intro film, whose whole
// sound track is decoded before it plays): over twenty minutes of MPEG-1 at
// the rate of a video CD, where the game's films last seconds or minutes.
inline constexpr std::uint64_t kMaxFilmFileBytes = std::uint64_t{256} << 20;
// The largest sound file (WAV): over six minutes of 44.1 kHz 16-bit stereo,
// the richest the loader takes, where the game's music and voices are
// megabytes at most.
inline constexpr std::uint64_t kMaxSoundFileBytes = std::uint64_t{64} << 20;

// Joins a folder and a name with one "/".
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace torvane
