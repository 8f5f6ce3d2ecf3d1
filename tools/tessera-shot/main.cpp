// tessera-shot: a picture of an exam's page as the client shows it, taken
// by the client itself, for the documentation.
//
//   tessera-shot [--screen] [--message-box] LOCATION ROOT OUT.png [WIDTHxHEIGHT] [CLIENT OPTION...]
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
//
// The client runs in headless Chromium; with --screen it shows the exam in
// its window on $DISPLAY instead, where its own forms are drawn over the
// page. With --message-box the driver then presses Enter through the exam,
// once per screen the page shows (the demo's start button, its questions and
// its first typing item), until the page asks in the client's message box,
// takes the picture with the box over the page, and answers it "No" before
// quitting.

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

// The screen a response line of the page's "screen" names.
std::string ScreenOf(const std::string& line) {
  const std::string key = R"("body":")";
  size_t from = line.find(key);
  if (from == std::string::npos) return "";
  from += key.size();
  return line.substr(from, line.find('"', from) - from);
}

void Send(int fd, const std::string& line) {
  std::string text = line + "\n";
  if (write(fd, text.data(), text.size()) < 0) std::cerr << "tessera-shot: the client stopped reading\n";
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0;
  bool on_screen = false, message_box = false;
  int first = 1;
  for (; first < argc && std::string(argv[first]).rfind("--", 0) == 0; ++first) {
    std::string flag = argv[first];
    if (flag == "--screen") {
      on_screen = true;
    } else if (flag == "--message-box") {
      message_box = true;
    } else {
      first = argc;  // the usage below
    }
  }
  if (argc - first < 3) {
    std::cerr << "usage: tessera-shot [--screen] [--message-box] LOCATION ROOT OUT.png [WIDTHxHEIGHT] [CLIENT OPTION...]\n";
    return 2;
  }
  char** place = argv + first;  // LOCATION ROOT OUT.png ...
  int options = first + (argc - first > 3 && ParseSize(place[3], width, height) ? 4 : 3);
  std::string out_path = place[2];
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
    const std::string ask_boxed = R"({"get":"http://cbt/cmd/get/boxed"})";
    bool shown = false, asked = false, resized = width == 0, boxed = false;
    std::string last_screen;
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
      } else if (answer && message_box && resized && !boxed) {
        // Enter each time the page shows another screen: through the start
        // screen and the questions into the first typing item, where the
        // page asks in the message box before going on.
        std::string screen = ScreenOf(line);
        if (screen != last_screen) {
          last_screen = screen;
          Send(to_client[1], R"({"keydown":13})");
          Send(to_client[1], R"({"keyup":13})");
        }
      } else if (line.find(R"("action":"shown","class":"TMessageBoxForm")") != std::string::npos) {
        // The box is drawn over the page at once; the page's next frames
        // show it (the client's clock runs on during the wait).
        boxed = true;
        Send(to_client[1], R"({"wait":1000})");
        Send(to_client[1], ask_boxed);
        continue;
      } else if ((ready && !message_box) ||
                 line.find(R"("event":"response","url":"http://cbt/cmd/get/boxed")") != std::string::npos) {
        machine->loop().Post([&] {
          try {
            written = CapturePage(out_path);
          } catch (const std::exception& e) {
            std::cerr << "tessera-shot: " << e.what() << "\n";
          }
        });
        if (message_box) Send(to_client[1], R"({"click":{"window":"TMessageBoxForm","control":"Button2"}})");
        Send(to_client[1], R"({"quit":true})");
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        std::cerr << "tessera-shot: the page did not get ready\n";
        Send(to_client[1], R"({"quit":true})");
        break;
      }
      if (shown && !boxed && (!asked || answer)) {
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

  std::vector<std::string> args{argv[0], "--browser=chromium", "--console", "-d", place[0], "-p", place[1]};
  if (!on_screen) args.push_back("--headless");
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
