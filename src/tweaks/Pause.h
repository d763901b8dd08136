#pragma once

#include <functional>

// Waits until `seconds` boundaries of the clock's whole seconds have passed since the call, letting
// the event loop run all the while so that windows repaint and clicks are handled. A pause of 2
// lasts between one and two seconds. It ends early once `interrupted` (when given) says so.
void Pause(float seconds, const std::function<bool()>& interrupted = {});
