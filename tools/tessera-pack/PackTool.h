#pragma once
// tessera-pack: builds, lists, extracts and checks resource packs for the
// people who author exam content, with the client's own pack code.
//
//   tessera-pack build FOLDER OUT.dat [--key HEX32]
//   tessera-pack list PACK [--key HEX32]
//   tessera-pack extract PACK FOLDER [--key HEX32]
//   tessera-pack verify PACK [--key HEX32]
//
// The key defaults to the key store's default key. Exit status: 0 done,
// 1 the pack is damaged or opens with the wrong key (or an item could not be
// written), 2 a usage or file error.

#include <ostream>
#include <string>
#include <vector>

// Runs the tool on `args` (args[0] is the program). Needs an installed
// platform::Machine (pack loading lets the message loop run).
int RunPackTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
