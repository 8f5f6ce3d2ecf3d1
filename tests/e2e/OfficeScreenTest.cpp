// A practical item taken by a person in the real office suite: the client
// runs in Chromium on an X display of its own (Xvfb with openbox) with the
// suite behind the Office servers, opens the demo's Excel item (its real
// question workbook and its judge script) and puts its window beside the
// exam window; the test works the workbook with real X input (xdotool): a
// click on the Calc window, the keys to cell B6, the formula typed, Ctrl+S;
// then a click back on the exam window's button, which ends the item. The
// page sees the workbook unsaved and saved again, the result holds the real
// workbook with the formula, the judge marks it, and the suite has ended.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <sstream>

#include "ScreenSupport.h"
#include "office/OfficeSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr int kStartMs = 120000;  // Chromium and the suite start slowly on a busy machine
constexpr int kStepMs = 30000;

// The item's page: opens the Excel item, puts the windows side by side and
// shows the workbook's state; its button, which fills the window below the
// state, ends and marks it.
constexpr char kPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>item</title></head>
<body style="font: 20px sans-serif">
<p id="state">opening</p>
<button id="next" style="position: fixed; left: 0; right: 0; top: 80px; bottom: 0">next</button>
<script>
  function call(path) { return fetch('/cmd/' + path).then(function (r) { return r.text(); }); }
  var state = document.getElementById('state'), next = document.getElementById('next'), timer = 0;
  call('appopen/excel/X01').then(function () { return call('setnormalpos'); }).then(function () {
    next.focus();
    timer = setInterval(function () { call('docsaved/excel').then(function (s) { state.textContent = s; }); }, 500);
  });
  function end() {
    if (!timer) return;
    clearInterval(timer);
    timer = 0;
    call('appclose/excel/false').then(function () { return call('appmark/excel/X01'); })
      .then(function (marks) { state.textContent = marks; });
  }
  next.addEventListener('click', end);
  window.addEventListener('keydown', function (e) { if (e.key === 'Enter') end(); });
</script>
</body></html>
)";

class OfficeScreenTest : public ScreenFixture {
 protected:
  OfficeScreenTest() : ScreenFixture(1920, 1080) {}

  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    exam_ = dir_ / "exam";
    fs::create_directories(exam_ / "item");
    fs::copy(TESSERA_BINARY_DIR "/demo/exam/item/X01", exam_ / "item" / "X01", fs::copy_options::recursive);
    std::ofstream(exam_ / "index.html") << kPage;
  }

  // The answers the page's polls got so far, in order.
  std::vector<std::string> DocStates() {
    std::vector<std::string> states;
    std::istringstream log(Log());
    const std::string mark = "docsaved end(I): Result:=";
    for (std::string line; std::getline(log, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (auto at = line.find(mark); at != std::string::npos) states.push_back(line.substr(at + mark.size()));
    }
    return states;
  }
  bool LastDocState(const std::string& state) {
    auto states = DocStates();
    return !states.empty() && states.back() == state;
  }
  // The X window of the suite's Calc (0 while there is none on the screen),
  // and its place.
  struct Geometry {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry CalcWindow() {
    Geometry g;
    std::istringstream ids(display_->Run({"xdotool", "search", "--onlyvisible", "--name", "LibreOffice Calc"}));
    if (!(ids >> g.id)) return g;
    std::istringstream shell(display_->Run({"xdotool", "getwindowgeometry", "--shell", g.id}));
    for (std::string line; std::getline(shell, line);) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq);
      int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") g.x = value;
      if (key == "Y") g.y = value;
      if (key == "WIDTH") g.width = value;
      if (key == "HEIGHT") g.height = value;
    }
    return g;
  }
  std::string ActiveWindow() {
    std::string id = display_->Run({"xdotool", "getactivewindow"});
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
    return id;
  }
  void Click(int x, int y) {
    display_->Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }
  fs::path ResultFile(const std::string& name) {
    for (const auto& f : fs::recursive_directory_iterator(dir_ / "root"))
      if (f.path().filename() == name && f.path().parent_path().filename() == "result") return f.path();
    return {};
  }

  fs::path exam_;
};

TEST_P(OfficeScreenTest, APersonWorksTheExcelItemInACalcWindowBesideTheExam) {
  StartProgram({TESSERA_BINARY_DIR "/tessera", "--browser=chromium", "--office=libreoffice", "-d", exam_.string(),
                "-p", (dir_ / "root").string()});
  ASSERT_TRUE(WaitUntil([&] { return LogHas("setnormalpos end(I): Result:=true") || client_->Ended(); }, kStartMs))
      << Failure();
  Geometry calc;
  ASSERT_TRUE(WaitUntil([&] { return !(calc = CalcWindow()).id.empty(); }, kStepMs)) << "no Calc window; " << Failure();
  ASSERT_TRUE(WaitUntil([&] { return LastDocState("true"); }, kStepMs)) << Failure();

  // Into Calc with a click on its right half, which the exam window beside
  // it never covers (again until Calc has the keyboard: a window that is
  // still being laid out may miss the first); the formula into B6 from the
  // sheet's first cell.
  ASSERT_TRUE(WaitUntil(
      [&] {
        calc = CalcWindow();
        Click(calc.x + calc.width * 3 / 4, calc.y + calc.height / 2);
        return ActiveWindow() == calc.id;
      },
      kStepMs))
      << Failure();
  Keys({"ctrl+Home", "Down", "Down", "Down", "Down", "Down", "Right"});
  display_->Run({"xdotool", "type", "--delay", "60", "=SUM(B2:B5)"});
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return LastDocState("false"); }, kStepMs)) << Failure();
  Keys({"ctrl+s"});
  ASSERT_TRUE(WaitUntil([&] { return LastDocState("true"); }, kStepMs)) << Failure();

  // A click on the exam window's button left of Calc (again, should the
  // first only bring the window forward): the item ends, the workbook goes
  // into the result and is marked.
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!LogHas("appclose start")) Click(calc.x - 60, calc.y + calc.height / 2);
        return LogHas("appmark end(I): Result:=");
      },
      kStepMs))
      << Failure();
  EXPECT_TRUE(LogHas(R"(appmark end(I): Result:={"b6":true, "b7":false})")) << Failure();
  fs::path answer = ResultFile("X01.xlsx");
  ASSERT_FALSE(answer.empty()) << Failure();
  std::vector<std::string> cells = office_support::ReadWorkbook(answer.string());
  EXPECT_NE(std::find(cells.begin(), cells.end(), "B6==SUM(B2:B5)"), cells.end());
  EXPECT_TRUE(CalcWindow().id.empty());
  EXPECT_TRUE(office_support::PidsMentioning((dir_ / "tmp" / "tessera-office-").string()).empty());
}

// The windows are raised by a click only where a window manager does it.
INSTANTIATE_TEST_SUITE_P(WindowManagers, OfficeScreenTest, testing::Values("openbox"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
