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

// Writes a whole file through a temporary file in the same folder that is
// renamed over the target, so a failed write never destroys an existing file.
// The temporary file is named "{name}.tmp{pid}" after the writing process.
bool write_file_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Removes from the folder the temporary files that write_file_atomic left
// for these file names when its process was killed: "{name}.tmp{pid}" whose
// process is gone. Nothing else is touched. The number removed.
std::size_t remove_stale_temp_files(const std::string& folder, const std::vector<std::string>& names);

// Joins a folder and a name with one "/".
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace torvane
