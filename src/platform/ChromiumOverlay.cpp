/*
 * Draws the simulated desktop's visible forms into the Chromium page and sends clicks and keys
 * from them back to the desktop. The constructor registers the binding and the drawing script for
 * the isolated world, asks for that world in the current document and starts a refresh timer;
 * OnEvent keeps the world's context id, without which Draw does nothing. Draw builds the
 * description with Forms and sends the script plus a call to `__tesseraForms` only when the
 * description differs from `drawn_`. Button clicks come back through the binding to OnClick;
 * TakeKey presses reported keys on the desktop while TakesKeys holds; desktop notifications reach
 * Draw through Refresh's posted task.
 */
#include "platform/ChromiumOverlay.h"

#include "platform/ChromiumBrowser.h"
#include "platform/ChromiumHost.h"
#include "platform/FormDescription.h"
#include "platform/Text.h"

namespace platform {

// The same name names the binding's execution context and the world the script runs in, so only
// the drawing script's world gets the binding.
const char ChromiumOverlay::kWorld[] = "tessera-forms";
const char ChromiumOverlay::kBinding[] = "__tesseraForm";

namespace {

using Json = nlohmann::json;

// How often the forms are compared with what was drawn: a label or a
// progress bar may change without a repaint being asked for.
constexpr uint32_t kRefreshMs = 200;

// The drawing side, in the isolated world. `__tesseraForms(forms, page)`
// draws the forms (back to front) into a closed shadow root of an element
// kept as the document's last child; `page` is the size of the desktop's
// screen, so that a form keeps its place relative to the screen (a centred
// box stays centred) when the real view has another size. A click on a button reports the form's
// window and the control's name through the binding.
const char kScript[] = R"JS((function () {
  if (window.__tesseraForms) return;
  var host = null, root = null, forms = [], page = {w: 0, h: 0};
  var icons = {information: '\u2139', warning: '\u26A0', error: '\u2716', question: '?',
               application: '\u25A3', shield: '\u26E8'};
  var css = ':host{all:initial}' +
    '.pane{position:fixed;inset:0;background:rgba(0,0,0,.18);pointer-events:auto}' +
    '.form{position:fixed;box-sizing:border-box;background:#f0f0f0;border:1px solid #5a7fb5;' +
    'box-shadow:0 6px 24px rgba(0,0,0,.35);font:14px "Noto Sans CJK JP","IPAGothic",sans-serif;color:#000;' +
    'pointer-events:auto;display:flex;flex-direction:column;overflow:hidden}' +
    '.title{background:#2b579a;color:#fff;padding:6px 10px;font-weight:bold;white-space:nowrap;overflow:hidden}' +
    '.body{flex:1;display:flex;padding:14px;gap:14px;overflow:hidden}' +
    '.icon{font-size:30px;line-height:1;color:#2b579a}' +
    '.texts{flex:1;white-space:pre-wrap;overflow:hidden}' +
    '.bar{height:16px;border:1px solid #999;background:#fff;margin:0 14px 10px}' +
    '.bar>div{height:100%;background:#2a9d3c}' +
    '.list{margin:0 14px 10px;border:1px solid #999;background:#fff;overflow:auto;max-height:50%}' +
    '.list div{padding:2px 6px}.list .sel{background:#2b579a;color:#fff}' +
    '.buttons{display:flex;justify-content:flex-end;gap:8px;padding:0 14px 12px}' +
    'button{font:inherit;min-width:88px;padding:5px 12px;background:#e1e1e1;border:1px solid #adadad;cursor:pointer}' +
    'button.focused{outline:2px solid #0078d7;outline-offset:1px;background:#e5f1fb}' +
    'button:disabled{color:#999;cursor:default}';
  var el = function (tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  var report = function (o) { try { window.__tesseraForm(JSON.stringify(o)); } catch (e) {} };
  var place = function (f, box) {
    var vw = window.innerWidth, vh = window.innerHeight, r = f.rect;
    var cx = page.w > 0 ? (r.x + r.w / 2) * vw / page.w : r.x + r.w / 2;
    var cy = page.h > 0 ? (r.y + r.h / 2) * vh / page.h : r.y + r.h / 2;
    var w = Math.min(r.w, vw), h = Math.min(r.h, vh);
    box.style.left = Math.max(0, Math.min(vw - w, Math.round(cx - w / 2))) + 'px';
    box.style.top = Math.max(0, Math.min(vh - h, Math.round(cy - h / 2))) + 'px';
    // The desktop's size is the least: the real font and padding may need
    // more, and a form's text is never cut off inside the view.
    box.style.minWidth = w + 'px';
    box.style.minHeight = h + 'px';
    box.style.maxWidth = vw + 'px';
    box.style.maxHeight = vh + 'px';
  };
  var drawForm = function (f) {
    var box = el('div', 'form');
    box.dataset.window = f['class'];
    place(f, box);
    box.appendChild(el('div', 'title', f.caption || '\u00a0'));
    var body = el('div', 'body');
    if (f.icon && icons[f.icon]) body.appendChild(el('div', 'icon', icons[f.icon]));
    body.appendChild(el('div', 'texts', (f.texts || []).join('\n')));
    box.appendChild(body);
    if (f.progress) {
      var bar = el('div', 'bar'), fill = el('div');
      fill.style.width = (f.progress.max > 0 ? 100 * f.progress.position / f.progress.max : 0) + '%';
      bar.appendChild(fill);
      box.appendChild(bar);
    }
    if (f.items) {
      var list = el('div', 'list');
      f.items.forEach(function (t, i) { list.appendChild(el('div', i === f.selected ? 'sel' : '', t)); });
      box.appendChild(list);
    }
    var row = el('div', 'buttons');
    (f.buttons || []).forEach(function (b) {
      var button = el('button', b.focused ? 'focused' : '', b.caption);
      button.disabled = b.enabled === false || !f.enabled;
      button.tabIndex = -1;
      button.addEventListener('mousedown', function (e) { e.preventDefault(); });
      button.addEventListener('click', function (e) {
        e.preventDefault();
        report({window: f.window, control: b.name});
      });
      row.appendChild(button);
    });
    if (row.childNodes.length) box.appendChild(row);
    return box;
  };
  var draw = function () {
    if (!forms.length) {
      if (host && host.parentNode) host.parentNode.removeChild(host);
      return;
    }
    if (!document.documentElement) return;
    if (!host) {
      host = document.createElement('tessera-forms');
      root = host.attachShadow({mode: 'closed'});
    }
    host.style.cssText = 'all:initial;position:fixed;left:0;top:0;width:100vw;height:100vh;' +
      'z-index:2147483647;pointer-events:none;display:block';
    root.textContent = '';
    var style = el('style');
    style.textContent = css;
    root.appendChild(style);
    forms.forEach(function (f) {
      if (f.modal) root.appendChild(el('div', 'pane'));
      root.appendChild(drawForm(f));
    });
    if (host.parentNode !== document.documentElement || host.nextSibling) document.documentElement.appendChild(host);
  };
  // The page may replace its content; the forms stay on top of it.
  new MutationObserver(function () {
    if (forms.length && (!host || host.parentNode !== document.documentElement || host.nextSibling)) draw();
  }).observe(document, {childList: true, subtree: true});
  window.addEventListener('resize', draw);
  document.addEventListener('DOMContentLoaded', draw);
  window.__tesseraForms = function (list, size) { forms = list; page = size; draw(); };
})();)JS";

// A form holding a browser control is left out by DrawnForm, so the form that holds a page is not
// drawn into a page.
bool HoldsPage(const Form& form) {
  for (Control* c : form.controls())
    if (dynamic_cast<BrowserControl*>(c)) return true;
  return false;
}

// The forms that are drawn: the client's visible forms other than those
// that hold a page themselves, and the cover window behind the page.
Form* DrawnForm(Desktop& desktop, Hwnd hwnd) {
  // Gives null for a handle without a form, a hidden window, a page-holding form or the cover
  // window, so every caller treats those as not drawn.
  Form* form = Form::FromHandle(hwnd);
  if (!form || !desktop.IsWindowVisible(hwnd)) return nullptr;
  if (HoldsPage(*form) || SameText(form->class_name(), "TBackGroundForm")) return nullptr;
  return form;
}

// Follows parents up to the window that has none; a null handle comes back null.
Hwnd TopLevel(const Desktop& desktop, Hwnd hwnd) {
  while (hwnd && desktop.GetParent(hwnd)) hwnd = desktop.GetParent(hwnd);
  return hwnd;
}

}  // namespace

ChromiumOverlay::ChromiumOverlay(ChromiumHost& host, ChromiumBrowser& page)
    : host_(host), page_(page), desktop_(host.machine().desktop()) {
  // Desktop show, hide, paint and destroy notifications arrive through the DesktopObserver
  // overrides, which all call Refresh.
  desktop_.AddObserver(this);
  const std::string& session = page_.session();
  host_.Send(session, "Runtime.addBinding", {{"name", kBinding}, {"executionContextName", kWorld}});
  // Runs for every later document in the world, so a navigation gets the drawing script again
  // without this object acting.
  host_.Send(session, "Page.addScriptToEvaluateOnNewDocument", {{"source", kScript}, {"worldName", kWorld}});
  // The document the page has now gets its world at once.
  host_.Send(session, "Page.createIsolatedWorld", {{"frameId", page_.target()}, {"worldName", kWorld}},
             [this](const Json& reply) {
               // A reply without a result leaves `context_` at 0, so nothing is drawn until an
               // executionContextCreated event for the world arrives.
               if (!reply.contains("result")) return;
               context_ = reply["result"].value("executionContextId", 0);
               // The new world has drawn nothing yet, so the last description is forgotten to keep
               // Draw from skipping it as unchanged.
               drawn_.clear();
               Draw();
             });
  // Catches changes, such as a label or a progress position, that send no desktop notification.
  timer_ = host_.machine().loop().SetTimer(kRefreshMs, [this] { Draw(); });
}

ChromiumOverlay::~ChromiumOverlay() {
  // The timer's callback captures `this`, so it is stopped before the object goes away; posted
  // tasks are guarded by `alive_` instead.
  host_.machine().loop().KillTimer(timer_);
  desktop_.RemoveObserver(this);
}

void ChromiumOverlay::OnEvent(const std::string& method, const Json& params) {
  if (method == "Runtime.executionContextCreated") {
    const Json& context = params.contains("context") ? params["context"] : Json::object();
    const Json& aux = context.contains("auxData") ? context["auxData"] : Json::object();
    // The page's main frame has the target's identifier.
    if (context.value("name", "") != kWorld || aux.value("frameId", "") != page_.target()) return;
    context_ = context.value("id", 0);
    drawn_.clear();
    Draw();
  } else if (method == "Runtime.executionContextDestroyed") {
    // Only the tracked world's destruction clears it; other contexts dying changes nothing.
    if (params.value("executionContextId", 0) == context_) context_ = 0;
  } else if (method == "Runtime.executionContextsCleared") {
    context_ = 0;
  } else if (method == "Runtime.bindingCalled") {
    // Calls from any other context are ignored, so a script outside the drawing world cannot click
    // forms through a same-named function.
    if (params.value("name", "") == kBinding && params.value("executionContextId", 0) == context_)
      OnClick(params.value("payload", ""));
  }
}

nlohmann::ordered_json ChromiumOverlay::Forms() const {
  nlohmann::ordered_json forms = nlohmann::ordered_json::array();
  // Places on the desktop's screen, which the exam's page covers; the
  // drawing scales them to the real view.
  Rect screen = desktop_.ScreenRect();
  Point origin{screen.left, screen.top};
  std::vector<Hwnd> windows = desktop_.TopLevelWindows();  // front-most first
  // TopLevelWindows lists front-most first; walking it backwards gives back to front, the order
  // the script appends, so later forms cover earlier ones.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    Form* form = DrawnForm(desktop_, *it);
    if (!form) continue;
    nlohmann::ordered_json f = DescribeForm(*form);
    Rect r = desktop_.GetWindowRect(*it);
    f["window"] = static_cast<uint64_t>(*it);
    f["enabled"] = desktop_.IsWindowEnabled(*it);
    // Places relative to the screen's origin: with the screen's left at 100 and the window's at
    // 340, x is 240; the script then scales the centre by view width over screen width.
    f["rect"] = {{"x", r.left - origin.x}, {"y", r.top - origin.y}, {"w", r.width()}, {"h", r.height()}};
    forms.push_back(std::move(f));
  }
  return forms;
}

bool ChromiumOverlay::TakesKeys() const {
  Hwnd top = TopLevel(desktop_, desktop_.GetFocus());
  // The focus in any drawn form takes the keys, modal or not.
  if (top && DrawnForm(desktop_, top)) return true;
  // A modal form blocks the page even when the focus has not reached it.
  for (Hwnd h : desktop_.TopLevelWindows())
    if (Form* f = DrawnForm(desktop_, h); f && f->modal()) return true;
  return false;
}

void ChromiumOverlay::Refresh() {
  // Told from inside the desktop's own work: draw once that work is done.
  host_.machine().loop().Post([this, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired()) Draw();
  });
}

void ChromiumOverlay::Draw() {
  // Without a world or with a page that is no longer live there is nowhere to draw, and `drawn_`
  // stays as it was.
  if (!context_ || !page_.Live()) return;
  Rect area = desktop_.ScreenRect();
  Json size = {{"w", area.width()}, {"h", area.height()}};
  // The replace handler keeps a caption with invalid UTF-8 from throwing; such bytes are replaced
  // in the output.
  std::string forms = Forms().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // The screen size is part of the compared text, so a change of screen size alone redraws even
  // when the forms are the same.
  std::string text = forms + size.dump();
  if (text == drawn_) return;
  drawn_ = text;
  // The whole script goes with each call; its guard on `window.__tesseraForms` makes a repeat only
  // call the drawing function.
  std::string expression = std::string(kScript) + "\nwindow.__tesseraForms(" + forms + "," + size.dump() + ");";
  host_.Send(page_.session(), "Runtime.evaluate", {{"expression", expression}, {"contextId", context_}});
}

void ChromiumOverlay::OnClick(const std::string& payload) {
  // Parsing without exceptions: bad text gives a discarded value that is not an object, so the
  // check below drops it.
  Json click = Json::parse(payload, nullptr, false);
  if (!click.is_object() || !click["window"].is_number_unsigned() || !click["control"].is_string()) return;
  Hwnd hwnd = static_cast<Hwnd>(click["window"].get<uint64_t>());
  // Only a form that is drawn now and takes input: the report may be late.
  Form* form = DrawnForm(desktop_, hwnd);
  if (!form || !desktop_.IsWindowEnabled(hwnd)) return;
  Control* control = form->FindControl(click["control"].get<std::string>());
  if (!control || !control->visible() || !control->enabled()) return;
  Point at;
  // The control gives the window and point to click, which the desktop then clicks as real input
  // would.
  Hwnd target = control->ClickTarget(&at);
  desktop_.Click(target, at);
}

bool ChromiumOverlay::TakeKey(const Json& report) {
  // False hands the key back to the page; every return below is true, so once the forms take keys
  // the page never gets them.
  if (!TakesKeys()) return false;
  std::string type = report.value("type", "");
  int vk = report.value("keyCode", 0);
  // Key codes outside 1 to 255 are swallowed without being pressed.
  if (vk <= 0 || vk > 0xFF) return true;
  // A modal form takes the keys even when the focus was elsewhere.
  Hwnd top = TopLevel(desktop_, desktop_.GetFocus());
  // Without the focus in a drawn form, the front-most drawn modal form gets it, at its active
  // control when that has a window, so the key reaches that form.
  if (!top || !DrawnForm(desktop_, top)) {
    for (Hwnd h : desktop_.TopLevelWindows())
      if (Form* f = DrawnForm(desktop_, h); f && f->modal()) {
        Control* active = f->active_control();
        desktop_.SetFocus(active && active->handle() ? active->handle() : h);
        break;
      }
  }
  // Types other than "keydown" and "keyup" are swallowed with nothing pressed.
  if (type == "keydown") desktop_.KeyDown(vk);
  if (type == "keyup") desktop_.KeyUp(vk);
  return true;
}

}  // namespace platform
