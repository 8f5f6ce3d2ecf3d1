#pragma once
// The client's own half-written files: a property file is saved through a
// "<name>.new" sibling and a history pack through "<name>.part", each renamed
// over the real file when it is whole. A kill between the two leaves the
// sibling behind. These are never the candidate's data: they are removed when
// an exam starts and never packed into a result.
//
// Thread: user-interface thread.

#include <string>
#include <string_view>

// True for a result-folder item name that is such a leftover
// ("answer.txt.new", "envcheck.txt.new", "property.txt.new").
bool IsResultLeftover(std::string_view item_name);

// Removes the leftovers from the result folder and "*.dat.part" from the
// history folder. Folders that do not exist are fine; failures are ignored
// (the files are only clutter).
void RemoveLeftovers(const std::string& result_folder, const std::string& history_folder);
