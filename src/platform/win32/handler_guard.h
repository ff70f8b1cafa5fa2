// Runs a handler of the program from inside a window procedure. An error
// must never unwind through the system's frames: it goes to the
// application's error box, and the message loop goes on.
#pragma once

#include <functional>

void RunHandler(const std::function<void()>& handler);
