// What the capture's window manager offers the capture program beyond platform/window.h.
#pragma once

// From now on Ctrl+C and termination requests reach the show as WM_QUIT, so it quits its own way.
void capture_watch_quit_requests();
