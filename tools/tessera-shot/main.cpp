// tessera-shot: a picture of an exam's start page as the client shows it in
// headless Chromium, for the documentation.
//
//   tessera-shot LOCATION ROOT OUT.png
//
// Runs the client in this process on LOCATION (-d) under ROOT (-p) with a
// console driver of its own on a pair of pipes. The driver asks the page's
// answer file for "demo.step" until the page says it is ready ("quiz"), then
// has the user-interface thread capture the main window's page through the
// browser's view object (as printing does) and write it as PNG, and quits.
// Exit status 0 when the picture was written.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/BaseForm.h"
#include "app/Tessera.h"
#include "platform/Bitmap.h"
#include "platform/Machine.h"
#include "platform/Png.h"

namespace {

// On the user-interface thread: the main window's page into `path`.
bool CapturePage(const std::string& path) {
  if (!MainForm) return false;
  auto& control = MainForm->WebBrowser;
  platform::HtmlDocument* document = control.browser().Document();
  platform::ViewObject* view = document ? document->QueryViewObject() : nullptr;
  if (!view || control.width() <= 0 || control.height() <= 0) return false;
  platform::Bitmap image(control.width(), control.height());
  if (view->Draw(image, platform::Rect{0, 0, control.width(), control.height()}) < 0) return false;
  platform::SavePng(image, path);
  return true;
}

void Send(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) std::cerr << "tessera-shot: the client stopped reading\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tessera-shot LOCATION ROOT OUT.png\n";
    return 2;
  }
  std::string out_path = argv[3];
  int to_client[2], from_client[2];
  if (pipe(to_client) != 0 || pipe(from_client) != 0) return 1;
  auto machine = platform::Machine::CreateReal();
  std::atomic<bool> written{false};

  // The driver: reads the client's events, asks for the page's step, and
  // has the picture taken once the page is ready.
  std::thread driver([&] {
    FILE* events = fdopen(from_client[0], "r");
    const std::string ask = R"({"get":"http://cbt/cmd/read/demo.step"})";
    char* buffer = nullptr;
    size_t size = 0;
    bool shown = false, asked = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (getline(&buffer, &size, events) > 0) {
      std::string line(buffer);
      if (line.find(R"("action":"shown","class":"TBaseForm")") != std::string::npos) shown = true;
      bool answer = line.find(R"("event":"response","url":"http://cbt/cmd/read/demo.step")") != std::string::npos;
      if (answer && line.find(R"("body":"quiz")") != std::string::npos) {
        machine->loop().Post([&] {
          try {
            written = CapturePage(out_path);
          } catch (const std::exception& e) {
            std::cerr << "tessera-shot: " << e.what() << "\n";
          }
        });
        Send(to_client[1], R"({"quit":true})");
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        std::cerr << "tessera-shot: the page did not get ready\n";
        Send(to_client[1], R"({"quit":true})");
        break;
      }
      if (shown && (!asked || answer)) {
        // The page works at its own pace: ask again a little later.
        if (answer) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Send(to_client[1], ask);
        asked = true;
      }
    }
    // The rest of the events go unread.
    while (getline(&buffer, &size, events) > 0) {
    }
    free(buffer);
    fclose(events);
  });

  std::vector<std::string> args{argv[0], "--browser=chromium", "--headless", "--console",
                                "-d",    argv[1],              "-p",         argv[2]};
  int status = RunTessera(args, *machine, to_client[0], from_client[1]);
  close(from_client[1]);
  driver.join();
  close(to_client[0]);
  close(to_client[1]);
  if (!written) {
    std::cerr << "tessera-shot: no picture taken (client status " << status << ")\n";
    return 1;
  }
  std::cout << "tessera-shot: " << out_path << "\n";
  return 0;
}
