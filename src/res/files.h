#pragma once
// File access below the game folder and whole-file reads and writes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// The game folder: the folder that holds "spel.dat". A plain path.
using GameFiles = std::string;

// Resolves `relative` (split at "/" and "\", empty parts skipped) below
// `base`, each part matched as written or else ignoring ASCII case against the
// folder's entries in listing order. Empty when a part is missing. An empty
// relative path gives the base unchanged.
std::string resolve_path_nocase(const std::string& base, std::string_view relative);

// The whole file that resolve_path_nocase finds; none when it does not
// resolve or cannot be read.
std::optional<std::vector<std::uint8_t>> read_file_nocase(const std::string& base, std::string_view relative);

// Reads a whole file at exactly this path.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path);

// How a write (or a removal) went: empty `error` when it was done, else the
// system's reason ("Read-only file system", "No space left on device",
// "Permission denied").
struct WriteResult {
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

// Writes a whole file through a temporary file in the same folder that is
// renamed over the target, so a failed write never destroys an existing file.
// The temporary file is named "{name}.tmp{pid}" after the writing process.
// A symbolic link is written through: the file it leads to is replaced (its
// temporary file beside it) and the link stays. An existing file keeps its
// permission bits; one without any write permission bit, or one this
// process may not write, is left as it is and the write fails with
// "Permission denied" (also for root, who could replace it).
WriteResult write_file_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Removes the file (a symbolic link itself, not what it leads to); the
// system's reason when it cannot be removed.
WriteResult remove_file(const std::string& path);

// The path a file's symbolic links lead to (followed while the path names a
// link, a relative link read from its own folder); the path itself when it
// is no link. None when the links loop or cannot be read.
std::optional<std::string> follow_links(const std::string& path);

// Why this file cannot be read: the system's reason ("Permission denied",
// "Is a directory"); empty when it opens for reading.
std::string read_error(const std::string& path);

// Why the entries of this folder cannot be listed and opened: the system's
// reason; empty when they can.
std::string folder_read_error(const std::string& folder);

// Removes the temporary files that write_file_atomic left for these files of
// the folder when its process was killed: "{name}.tmp{pid}" whose process is
// gone, beside the file a name's links lead to. Nothing else is touched. The
// number removed.
std::size_t remove_stale_temp_files(const std::string& folder, const std::vector<std::string>& names);

// Joins a folder and a name with one "/".
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace torvane
