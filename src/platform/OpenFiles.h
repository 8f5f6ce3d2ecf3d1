#pragma once
// Whether a file is held open, for the places where the system probes that
// by renaming the file. Windows refuses to rename a file that an application
// has open; Linux renames it anyway, so here a file counts as held open when
// a document of the office suite holds it, when a process of the machine
// has it among its open descriptors (/proc/<pid>/fd; processes of other
// users cannot be read and do not count), or when an office suite's lock
// file for it (".~lock.<name>#") lies beside it.
//
// Thread: user-interface thread (the office suite is read).

#include <string>

namespace platform {

bool IsFileHeldOpen(const std::string& path);

// Renames as the system does: false when the source is held open (nothing
// is renamed then) or the rename itself fails.
bool RenameFile(const std::string& from, const std::string& to);

}  // namespace platform
