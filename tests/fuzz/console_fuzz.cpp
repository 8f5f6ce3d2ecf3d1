// The console host's input lines: the fuzzer's bytes are what the driving
// program writes. Properties: the host never throws, always ends at the end
// of its input, and writes only whole lines that are JSON objects; a line
// that is not a JSON object is answered with an "error" event.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/ConsoleHost.h"

namespace {

int OpenFile(const std::string& name) {
  int fd = ::open((tessera_fuzz::Folder() + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) tessera_fuzz::Fail(__FILE__, __LINE__, "cannot open a console file");
  return fd;
}

std::string ReadBack(int fd) {
  std::string text;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A "quit" line ends the machine's loop for good: each input gets its own.
  auto owned = tessera_fuzz::NewMachine();
  platform::Machine& machine = *owned;
  platform::MachineScope scope(machine);
  std::unique_ptr<platform::Browser> browser = machine.NewBrowser();
  int in = OpenFile("console.in"), out = OpenFile("console.out");
  if (::write(in, data, size) != static_cast<ssize_t>(size)) tessera_fuzz::Fail(__FILE__, __LINE__, "short write");
  ::lseek(in, 0, SEEK_SET);
  FUZZ_NO_THROW({
    platform::ConsoleHost host(machine, *browser, in, out);
    host.Start();
    host.Run();
    FUZZ_CHECK(host.Finished() || machine.loop().QuitRequested());
  });
  std::string written = ReadBack(out);
  ::close(in);
  ::close(out);
  FUZZ_CHECK(written.empty() || written.back() == '\n');
  for (size_t start = 0; start < written.size();) {
    size_t end = written.find('\n', start);
    auto line = nlohmann::json::parse(written.substr(start, end - start), nullptr, false);
    FUZZ_CHECK(!line.is_discarded() && line.is_object());
    start = end + 1;
  }
  return 0;
}
