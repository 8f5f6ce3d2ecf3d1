// tessera-shot: a picture of an exam's start page as the client shows it in
// headless Chromium, for the documentation.
//
//   tessera-shot LOCATION ROOT OUT.png [WIDTHxHEIGHT] [CLIENT OPTION...]
//
// Runs the client in this process on LOCATION (-d) under ROOT (-p) with a
// console driver of its own on a pair of pipes. The driver asks the session
// for the page's "screen" (the property the demo exam keeps) until the page
// says it shows its start screen ("start"), then has the user-interface
// thread capture the main window's page through the browser's view object
// (as printing does) and write it as PNG, and quits. With a size the main
// window is first given that client size (1920x1080: a full screen) and the
// start page loaded again at it. Further options go to the client (a start
// code "-c ..."). Exit status 0 when the picture was written.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// "1920x1080" into its two numbers; false for anything else.
bool ParseSize(const std::string& text, int& width, int& height) {
  char x = 0;
  char rest = 0;
  return std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) == 3 && x == 'x' && width > 0 &&
         height > 0;
}

// On the user-interface thread: the main window at the size, the start page
// loaded again so that the page is laid out for it.
void ResizeAndReload(int width, int height) {
  if (!MainForm) return;
  MainForm->SetBounds(0, 0, width, height);
  MainForm->SetClientSize(width, height);
  MainForm->WebBrowser.Navigate("http://cbt/index.html");
}

void Send(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) std::cerr << "tessera-shot: the client stopped reading\n";
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0;
  if (argc < 4) {
    std::cerr << "usage: tessera-shot LOCATION ROOT OUT.png [WIDTHxHEIGHT] [CLIENT OPTION...]\n";
    return 2;
  }
  int options = argc > 4 && ParseSize(argv[4], width, height) ? 5 : 4;
  std::string out_path = argv[3];
  int to_client[2], from_client[2];
  if (pipe(to_client) != 0 || pipe(from_client) != 0) return 1;
  auto machine = platform::Machine::CreateReal();
  std::atomic<bool> written{false};

  // The driver: reads the client's events, asks for the page's screen, has
  // the window resized once the page is first ready (when a size is given),
  // and the picture taken once it is ready at its size.
  std::thread driver([&] {
    FILE* events = fdopen(from_client[0], "r");
    const std::string ask = R"({"get":"http://cbt/cmd/get/screen"})";
    const std::string forget = R"({"get":"http://cbt/cmd/set/screen/reloading"})";
    char* buffer = nullptr;
    size_t size = 0;
    bool shown = false, asked = false, resized = width == 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (getline(&buffer, &size, events) > 0) {
      std::string line(buffer);
      if (line.find(R"("action":"shown","class":"TBaseForm")") != std::string::npos) shown = true;
      bool answer = line.find(R"("event":"response","url":"http://cbt/cmd/get/screen")") != std::string::npos;
      bool ready = answer && line.find(R"("body":"start")") != std::string::npos;
      if (line.find(R"("event":"response","url":"http://cbt/cmd/set/screen/reloading")") != std::string::npos) {
        // The old page's screen is forgotten: the reloaded page says its own.
        machine->loop().Post([&] { ResizeAndReload(width, height); });
        answer = true;
      } else if (ready && !resized) {
        resized = true;
        Send(to_client[1], forget);
        continue;
      } else if (ready) {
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
  args.insert(args.end(), argv + options, argv + argc);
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
