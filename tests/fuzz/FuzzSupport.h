#pragma once
// What the fuzz targets share: a property check that aborts with the failed
// condition (libFuzzer then keeps the input as a crash), a guard that no
// exception leaves a public entry point, and a quiet virtual machine on
// which the system's code can run.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/Machine.h"

#define FUZZ_CHECK(cond)                                                                   \
  do {                                                                                     \
    if (!(cond)) tessera_fuzz::Fail(__FILE__, __LINE__, #cond);                            \
  } while (0)

// Runs the statement; any exception escaping it is a finding.
#define FUZZ_NO_THROW(statement)                                                           \
  do {                                                                                     \
    try {                                                                                  \
      statement;                                                                           \
    } catch (const std::exception& e) {                                                    \
      tessera_fuzz::Fail(__FILE__, __LINE__, e.what());                                    \
    } catch (...) {                                                                        \
      tessera_fuzz::Fail(__FILE__, __LINE__, "an exception of unknown type");              \
    }                                                                                      \
  } while (0)

namespace tessera_fuzz {

[[noreturn]] void Fail(const char* file, int line, const char* what);

// A machine on the virtual clock with the default profile, installed for the
// process's life; built on first use. Its folders are below a private
// temporary folder (Folder()).
platform::Machine& FuzzMachine();
// A fresh machine of the same kind, not installed, for targets whose input
// may end the program's loop.
std::unique_ptr<platform::Machine> NewMachine();
const std::string& Folder();

}  // namespace tessera_fuzz
