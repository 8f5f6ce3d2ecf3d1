#pragma once
// Reading and writing a file whole, in binary. The callers keep their own
// error texts: these say only whether it worked.
//
// Thread: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file's bytes; nothing when it cannot be opened or a read fails.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Creates or replaces the file with `bytes`; false when it cannot be created
// or not every byte reached it.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// The lines, each ended by CR LF: the line end of the text files the
// session writes.
std::string CrLfLines(const std::vector<std::string>& lines);

}  // namespace platform
