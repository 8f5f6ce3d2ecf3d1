#pragma once
// The main window as the commands reach it: through the current exam
// session, which was given the window when it started (TExam::MainWindow).
// MainWindowLink is the window and the session as the typing folder sees
// them (TTypingWindow): scripts run through the main window, page events
// through the session, the main window's one-shot timer, and the handles of
// the window and of the page it shows. Each call reaches the main window and
// the session as they are at that moment.
//
// Thread: user-interface thread only.

#include "exam/ExamWindow.h"
#include "platform/Forms.h"
#include "typing/TypingWindow.h"

// The session's main window; null without a session or without a window.
TExamWindow* SessionWindow();
// The same window as a form (its place and size); null as above.
platform::Form* SessionForm();
// The same window's handle; 0 as above.
platform::Hwnd SessionWindowHandle();

// The one link, for the program's life.
TTypingWindow& MainWindowLink();
