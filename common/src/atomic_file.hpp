// Whole-file reads and crash-safe whole-file replacement.
//
// write_file_atomic writes into a temporary file in the target's directory, flushes it to disk
// and renames it over the target, so a crash or a full disk mid-write leaves either the old or
// the new content, never a torn mix. The temporary file is removed when anything fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "expected.hpp"

namespace common {

// Replaces the file at `path` with `bytes`. An existing file keeps its permission bits; a new one
// is readable and writable by its owner only.
expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes);
expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path,
                                                  std::string_view text);

// Reads the whole file.
expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace common
