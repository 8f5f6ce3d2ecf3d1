#pragma once
// The main window and the exam session as the typing folder sees them
// (TTypingWindow): scripts run through the main window, page events through
// the session, the main window's one-shot timer, and the handles of the
// window and of the page it shows. Each call reaches the main window and
// the session as they are at that moment.
//
// Thread: user-interface thread only.

#include "typing/TypingWindow.h"

// The one link, for the program's life.
TTypingWindow& MainWindowLink();
