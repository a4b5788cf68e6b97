// The seam between the program and its native shell (window, web view, tray). Start-up
// calls nuvro_run on the main thread.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Shows the interface at url in a window titled title, with the given content size, hidden
// at first when hidden is non-zero; with snapshot set, renders the window to that PNG file
// after delay seconds and quits. Returns when the shell quits.
void nuvro_run(const char* title, const char* url, const char* origin, double width,
               double height, int hidden, const char* snapshot, double delay);
#ifdef __cplusplus
}
#endif
