#pragma once
// Printing: the system's default printer, its resolution and the physical
// page for a device mode (orientation, paper size), and print jobs onto
// which bitmaps are stretched.
//
// SpoolPrinter is the simulated printer: a finished job is written into the
// spool folder as "job-NNNN.json" (document, printer, orientation, paper,
// resolution, page size in dots, and each bitmap drawn with its target
// rectangle in printer dots) beside "job-NNNN-K.bmp", the K-th bitmap as it
// was handed to the page. Numbers continue after the highest job already in
// the folder. Profile section:
//
//   "printer": {"present": true, "name": "...", "dpi": [600, 600],
//               "paper": {"9": [4961, 7016]},      (portrait page in dots)
//               "spool": "/path/to/spool"}
//
// Without a page size for a paper, the size follows from the paper's
// millimetres (A3, A4, A5, B5, Letter, Legal) at the printer's resolution;
// landscape swaps width and height. A test double forwards to a spool
// printer and fails what it needs to (a job that cannot start, a page that
// cannot be drawn).
//
// Thread: user-interface thread only.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Desktop.h"

namespace platform {

constexpr int DMORIENT_PORTRAIT = 1;
constexpr int DMORIENT_LANDSCAPE = 2;
constexpr int DMPAPER_A4 = 9;

struct DeviceMode {
  int orientation = DMORIENT_PORTRAIT;
  int paper_size = DMPAPER_A4;
};

struct PrinterInfo {
  std::string name;
  int dpi_x = 600;
  int dpi_y = 600;
};

class PrintJob {
 public:
  virtual ~PrintJob() = default;
  // Copies the bitmap stretched onto `target` (printer dots) of the page.
  virtual bool StretchBitmap(const Bitmap& bitmap, const Rect& target) = 0;
  // Finishes the job; false when it could not be handed to the printer.
  virtual bool End() = 0;
  // Drops the job; nothing is printed.
  virtual void Abort() = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // The default printer; none when the system has no printer.
  virtual std::optional<PrinterInfo> DefaultPrinter() = 0;
  // Width and height of the physical page in printer dots.
  virtual Point PageSize(const DeviceMode& mode) = 0;
  // Null when the job cannot be started.
  virtual std::unique_ptr<PrintJob> StartJob(const std::string& document, const DeviceMode& mode) = 0;
};

class SpoolPrinter : public Printer {
 public:
  // `default_folder` gives the spool folder when the profile names none.
  SpoolPrinter(const nlohmann::json& section, std::function<std::string()> default_folder);

  std::optional<PrinterInfo> DefaultPrinter() override;
  Point PageSize(const DeviceMode& mode) override;
  std::unique_ptr<PrintJob> StartJob(const std::string& document, const DeviceMode& mode) override;

  std::string SpoolFolder() const;
  // The description files of the jobs in the spool folder, in job order.
  std::vector<std::string> JobFiles() const;

 private:
  class Job;

  bool present_ = true;
  PrinterInfo info_;
  nlohmann::json paper_;
  std::string spool_;
  std::function<std::string()> default_folder_;
};

}  // namespace platform
