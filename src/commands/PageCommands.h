#pragma once
// Handlers of the commands that reach beyond the main page: the sub-window
// with a page of its own, the hidden print page, captures of the pages into
// the result folder and their printing, and outside URLs opened with the
// system's default handler.
//
// The sub-window is a form of the main block's folder (TSubWindowForm); the
// main block hands in its maker at start (NewSubWindow), as it hands the
// namespace handler its command runner. The main window's browsers are
// found among its components by their names.
//
// Thread: user-interface thread, through the controller.

#include <functional>
#include <string>

#include "commands/CommandControl.h"
#include "platform/Forms.h"

// The sub-window as the commands see it: a form whose browser shows one
// further page beside the exam page.
class TSubWindow : public platform::Form {
 public:
  explicit TSubWindow(std::string class_name) : Form(std::move(class_name)) {}
  // False until `subwindowopen` opens it: only the height may change then.
  bool Resizable = false;
  virtual void Navigate(const std::string& url) = 0;
  // Puts the page's own window (where it has one) in front of the others.
  virtual void BringPageToFront() {}
};

// The open sub-window; null when there is none. The window clears it when
// it closes (by `subwindowclose` or by the candidate).
extern TSubWindow* SubWindow;
// Makes a new, hidden sub-window whose life the maker's side keeps; set by
// the main block at start. Without it `subwindowopen` fails.
extern std::function<TSubWindow*()> NewSubWindow;

// subwindowopen (caption, left, top, width, height, url): exactly six
// parameters, else nothing happens. Without a sub-window one is made,
// resizable, with the caption (UTF-8), placed at left and top ("null"
// centres it on the screen), sized, and sent to url as it arrives; the
// sub-window, new or already open, is then shown. Reply empty.
void Cmd_subwindowopen(const TParamList& params, std::string& reply);
// Closes the open sub-window, if any. Reply empty.
void Cmd_subwindowclose(const TParamList& params, std::string& reply);

// screenshot ([ "hidden" [, "portrait" ] ]): captures the main page to
// "shot01.bmp", or the print page to "shot02.bmp" ("hidden") or
// "shot03.bmp" ("hidden", "portrait") in the result folder, and again three
// seconds later (the wait blocks). "-1" when the second capture was saved,
// "0" when not, "false" for any other parameters.
void Cmd_screenshot(const TParamList& params, std::string& reply);
// hiddenpage (url [, anything]): the print page takes the main page's place
// and size (behind it), or with a second parameter lies off-screen in
// portrait (the main page's height as its width and its width as its
// height); then it goes to url as it arrives. "true".
void Cmd_hiddenpage(const TParamList& params, std::string& reply);
// print ([ "hidden" [, "portrait" ] ]): the main window leaves the topmost
// layer; the capture of the same parameters as `screenshot` is printed on
// A4, landscape ("shot01.bmp", "shot02.bmp") or portrait ("shot03.bmp").
// "-1" when printed, "0" when not, "false" for any other parameters.
void Cmd_print(const TParamList& params, std::string& reply);
// urlopen (url): opened with the system's default handler, without
// waiting for it. Reply empty.
void Cmd_urlopen(const TParamList& params, std::string& reply);
