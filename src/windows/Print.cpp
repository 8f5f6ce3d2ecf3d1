/*
 * Turns a browser control's page into a bitmap file, and prints such a file on the default
 * printer. SaveControlImage asks the document for its view object and has it draw into a bitmap
 * the size of the control. PrintImage loads the file, opens a job with the caller's orientation
 * and paper, scales the image by whole-number screen-to-printer factors and centres it on the
 * page. Each checked failure comes back as false.
 */
#include "windows/Print.h"

#include <filesystem>

#include "platform/Machine.h"

using namespace platform;

TPrint* Print = nullptr;

bool TPrint::SaveControlImage(BrowserControl& browser, const std::string& file_name) {
  HtmlDocument* document = browser.browser().Document();
  if (!document) return false;
  ViewObject* view = document->QueryViewObject();
  if (!view) return false;
  int width = browser.width(), height = browser.height();
  if (width <= 0 || height <= 0) return false;
  try {
    Bitmap image(width, height);
    // The bounds reach past the bitmap so that the control's own frame
    // stays outside the picture.
    if (!Succeeded(view->Draw(image, Rect{-3, -3, width + 6, height + 6}))) return false;
    image.Save(file_name);
    return true;
  } catch (const std::exception&) {
    std::error_code ec;
    std::filesystem::remove(file_name, ec);  // no half-written capture
    return false;
  }
}

bool TPrint::PrintImage(const std::string& file_name, int orientation, int paper_size) {
  auto& machine = Machine::Current();
  Printer& printer = machine.printer();
  auto info = printer.DefaultPrinter();
  if (!info) return false;
  DeviceMode mode{orientation, paper_size};
  Bitmap image;
  try {
    image = Bitmap::Load(file_name);
  } catch (const std::exception&) {
    return false;
  }
  auto job = printer.StartJob(file_name, mode);
  if (!job) return false;
  // Whole-number factors from screen to printer dots.
  int screen_dpi = std::max(1, machine.desktop().ScreenDpi());
  // Integer division: a 600-dpi printer over a 96-dpi screen gives 6, not 6.25, so a
  // 100-pixel-wide image prints 600 dots wide.
  int fx = info->dpi_x / screen_dpi;
  int fy = info->dpi_y / screen_dpi;
  int target_width = image.width() * fx;
  int target_height = image.height() * fy;
  Point page = printer.PageSize(mode);
  // Centring: with a page 4960 dots wide and an image 600 wide, x is 2180.
  int x = (page.x - target_width) / 2;
  int y = (page.y - target_height) / 2;
  if (!job->StretchBitmap(image, Rect{x, y, x + target_width, y + target_height})) {
    // The started job is aborted, so nothing half drawn reaches the printer.
    job->Abort();
    return false;
  }
  return job->End();
}
