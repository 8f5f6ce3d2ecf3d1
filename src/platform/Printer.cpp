/*
 * Implements the spool printer. Page sizes come from the profile's "paper" entries, or else from
 * paper millimetres converted at the printer's resolution. A Job keeps every bitmap drawn on it in
 * memory until End. End writes the bitmaps to the spool folder, then writes the job's JSON
 * description last. Job numbering and JobFiles both rely on JobNumber to recognise description
 * files.
 */
#include "platform/Printer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/WholeFile.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Portrait paper sizes in tenths of a millimetre.
struct Paper {
  int id;
  int width, height;
};
// The ids are the device-mode paper_size values, and the first two numbers are width and height in
// tenths of a millimetre.
constexpr Paper kPapers[] = {
    {1, 2159, 2794},  // Letter
    {5, 2159, 3556},  // Legal
    {8, 2970, 4200},  // A3
    {9, 2100, 2970},  // A4
    {11, 1480, 2100}, // A5
    {13, 1820, 2570}, // B5 (JIS)
};

// Rounds to the nearest dot, since 254 tenths of a millimetre make one inch. For example, A4 width
// at 600 dpi is 2100·600/254 = 4960.6, which rounds to 4961.
int Dots(int tenth_mm, int dpi) { return static_cast<int>(std::lround(tenth_mm * dpi / 254.0)); }

// "job-0007.json" → 7; 0 for other names.
int JobNumber(const std::string& name) {
  // The accepted length runs from 10 ("job-" + one digit + ".json") to 15 (six digits).
  // "job-0.json" yields 0, so it is not counted as a job.
  if (name.size() < 10 || name.size() > 15 || name.rfind("job-", 0) != 0 || !name.ends_with(".json")) return 0;
  int n = 0;
  // These are the characters between the 4-byte prefix and the 5-byte ".json" suffix. For
  // "job-0007.json" (13 characters) that is substr(4, 4) = "0007", which gives 7.
  for (char c : name.substr(4, name.size() - 9)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

// A job collects what is drawn and writes it at the end.
class SpoolPrinter::Job : public PrintJob {
 public:
  Job(SpoolPrinter& printer, std::string document, DeviceMode mode)
      : printer_(printer), document_(std::move(document)), mode_(mode) {}

  bool StretchBitmap(const Bitmap& bitmap, const Rect& target) override {
    // Once End or Abort has run, further drawing is refused. Empty bitmaps are refused too.
    if (done_ || bitmap.empty()) return false;
    pages_.push_back({bitmap, target});
    return true;
  }

  bool End() override {
    if (done_) return false;
    // The flag is set before writing, so a second End returns false even if the first write
    // failed.
    done_ = true;
    try {
      return Write();
    } catch (const std::exception&) {
      return false;
    }
  }

  void Abort() override { done_ = true; }

 private:
  bool Write() {
    fs::path folder = printer_.SpoolFolder();
    fs::create_directories(folder);
    int number = 1;
    // The new number is one past the highest existing job, and 1 in an empty folder. For example,
    // jobs 3 and 7 already present give 8.
    for (auto& f : printer_.JobFiles()) number = std::max(number, JobNumber(fs::path(f).filename().string()) + 1);
    char stem[16];
    std::snprintf(stem, sizeof stem, "job-%04d", number);
    Point page = printer_.PageSize(mode_);
    nlohmann::ordered_json j;
    j["document"] = document_;
    j["printer"] = printer_.info_.name;
    j["orientation"] = mode_.orientation;
    j["paper"] = mode_.paper_size;
    j["dpi"] = {printer_.info_.dpi_x, printer_.info_.dpi_y};
    j["page"] = {page.x, page.y};
    j["bitmaps"] = nlohmann::ordered_json::array();
    int k = 0;
    for (auto& [bitmap, target] : pages_) {
      std::string file = std::string(stem) + "-" + std::to_string(++k) + ".bmp";
      // The bitmaps are saved before the description. A reader that waits for the .json therefore
      // never sees a job whose bitmaps are still missing.
      bitmap.Save((folder / file).string());
      j["bitmaps"].push_back({{"file", file},
                              {"width", bitmap.width()},
                              {"height", bitmap.height()},
                              {"target", {target.left, target.top, target.width(), target.height()}}});
    }
    // The description goes last: a job is complete once its .json exists.
    return WriteWholeFile((folder / (std::string(stem) + ".json")).string(), j.dump(2) + "\n");
  }

  SpoolPrinter& printer_;
  std::string document_;
  DeviceMode mode_;
  std::vector<std::pair<Bitmap, Rect>> pages_;
  bool done_ = false;
};

SpoolPrinter::SpoolPrinter(const nlohmann::json& section, std::function<std::string()> default_folder)
    : default_folder_(std::move(default_folder)) {
  present_ = section.value("present", true);
  info_.name = section.value("name", "Tessera Spool Printer");
  // The profile's dpi counts only as a pair of integers. Values below 1 are raised to 1; anything
  // else keeps the 600 × 600 default.
  if (auto it = section.find("dpi"); it != section.end() && it->is_array() && it->size() == 2 &&
                                     (*it)[0].is_number_integer() && (*it)[1].is_number_integer()) {
    info_.dpi_x = std::max(1, (*it)[0].get<int>());
    info_.dpi_y = std::max(1, (*it)[1].get<int>());
  }
  paper_ = section.value("paper", nlohmann::json::object());
  spool_ = section.value("spool", "");
}

std::optional<PrinterInfo> SpoolPrinter::DefaultPrinter() {
  if (!present_) return std::nullopt;
  return info_;
}

Point SpoolPrinter::PageSize(const DeviceMode& mode) {
  // Later steps win. The A4 size comes first, then a size from the paper table, then a profile
  // size, which is taken in dots unscaled. Landscape swaps the result: Letter at 600 dpi is 5100 ×
  // 6600, and in landscape it becomes 6600 × 5100.
  Point size{Dots(2100, info_.dpi_x), Dots(2970, info_.dpi_y)};  // A4 unless known otherwise
  for (auto& p : kPapers)
    if (p.id == mode.paper_size) size = Point{Dots(p.width, info_.dpi_x), Dots(p.height, info_.dpi_y)};
  if (auto it = paper_.find(std::to_string(mode.paper_size));
      it != paper_.end() && it->is_array() && it->size() == 2 && (*it)[0].is_number_integer() &&
      (*it)[1].is_number_integer())
    size = Point{(*it)[0].get<int>(), (*it)[1].get<int>()};
  if (mode.orientation == DMORIENT_LANDSCAPE) std::swap(size.x, size.y);
  return size;
}

std::unique_ptr<PrintJob> SpoolPrinter::StartJob(const std::string& document, const DeviceMode& mode) {
  if (!present_) return nullptr;
  return std::make_unique<Job>(*this, document, mode);
}

std::string SpoolPrinter::SpoolFolder() const {
  if (!spool_.empty()) return spool_;
  return default_folder_ ? default_folder_() : std::string("spool");
}

std::vector<std::string> SpoolPrinter::JobFiles() const {
  std::vector<std::pair<int, std::string>> jobs;
  std::error_code ec;
  // The error_code form means a missing or unreadable folder gives an empty list instead of
  // throwing.
  for (auto& e : fs::directory_iterator(SpoolFolder(), ec))
    if (int n = JobNumber(e.path().filename().string())) jobs.emplace_back(n, e.path().string());
  // Pairs sort by the job number, so the order is numerical, not by name. For example, job-10000
  // comes after job-9999.
  std::sort(jobs.begin(), jobs.end());
  std::vector<std::string> files;
  for (auto& [n, f] : jobs) files.push_back(f);
  return files;
}

}  // namespace platform
