// Booting Excel to a caught window, as a practical item starts: the server
// created by its ProgID, a workbook opened, the application made visible,
// and its main window found on the desktop; then Quit. The stand-in
// servers beside the real office suite (headless), each on its own
// machine.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "platform/Machine.h"

namespace {

using namespace platform;
std::unique_ptr<Machine> MachineWith(const std::string& backend) {
  MachineProfile profile = MachineProfile::Default();
  profile.doc()["office"]["backend"] = backend;
  profile.doc()["office"]["libreoffice"]["headless"] = true;
  return Machine::CreateReal(std::move(profile));
}

// A real workbook for both servers, written once by the suite itself and
// removed at the end.
struct Workbook {
  Workbook() {
    auto machine = MachineWith("libreoffice");
    MachineScope scope(*machine);
    Variant excel = machine->automation().CreateOleObject("Excel.Application");
    excel.Get("Workbooks").Call("Add").Call("SaveAs", {Variant(path)});
    excel.Call("Quit");
  }
  ~Workbook() { std::filesystem::remove(path); }
  std::string path =
      (std::filesystem::temp_directory_path() / ("tessera-bench-" + std::to_string(getpid()) + ".xlsx")).string();
};

const std::string& TheWorkbook() {
  static Workbook book;
  return book.path;
}

void BootToCaughtWindow(benchmark::State& state, const std::string& backend) {
  const std::string& book = TheWorkbook();
  auto machine = MachineWith(backend);
  MachineScope scope(*machine);
  Desktop& desktop = machine->desktop();
  for (auto _ : state) {
    Variant excel = machine->automation().CreateOleObject("Excel.Application");
    excel.Get("Workbooks").Call("Open", {Variant(book)});
    excel.Put("Visible", true);
    Hwnd main = desktop.FindWindow(std::string("XLMAIN"));
    if (!main || !desktop.IsWindowVisible(main)) state.SkipWithError("no visible Excel window");
    state.PauseTiming();
    excel.Call("Quit");
    state.ResumeTiming();
  }
}

void BM_StandInBootToCaughtWindow(benchmark::State& state) { BootToCaughtWindow(state, "stand-in"); }
void BM_LibreOfficeBootToCaughtWindow(benchmark::State& state) { BootToCaughtWindow(state, "libreoffice"); }

BENCHMARK(BM_StandInBootToCaughtWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibreOfficeBootToCaughtWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
