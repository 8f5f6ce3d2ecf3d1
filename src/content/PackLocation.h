#pragma once
// Where a pack named by a location lies: the one rule for the program given
// with "-d" at start-up, for command `loadpack`, and for the resource table
// that loads both.
//
//   "http://..." or "https://..." (any case)  a URL, downloaded
//   "local://rest"                            temp folder + "/" + rest
//   "/abs/path"                               that path
//   anything else ("q", "packs/p.dat")        program folder + "/" + it
//
// A path is then a pack file, a folder (packed on the fly), or missing.

#include <string>

// True when `location` starts with "http://" or "https://" in any case; a
// relative path such as "httpdocs/p.dat" is a path.
bool IsHttpUrl(const std::string& location);

// True when the location is read next to the program: no URL or other
// "scheme://" and no absolute path.
bool IsProgramRelative(const std::string& location);

struct TPackLocation {
  enum TKind { kUrl, kFile, kFolder, kMissing };
  TKind Kind = kMissing;
  // The URL, or the path on disk the location stands for.
  std::string Where;
};

// `program_folder` and `temp_folder` are given without a trailing "/". A
// "local://" location with no temp folder known yet is missing, and so is an
// empty location; with no program folder a relative path stays as it is.
TPackLocation ResolvePackLocation(const std::string& location, const std::string& program_folder,
                                  const std::string& temp_folder);
