// The two window functions of the host's platform that the module calls.
#ifndef BLOCKMAP_HOST_WIN_H_
#define BLOCKMAP_HOST_WIN_H_

typedef void* HWND;

constexpr unsigned GW_CHILD = 5;
constexpr unsigned MB_OK = 0;

// The window's first child window (null when none).
HWND GetWindow(HWND window, unsigned command);
// Shows a message box; the text goes to the host's message sink. Returns 1 (OK).
int MessageBoxA(HWND window, const char* text, const char* caption, unsigned type);

#endif  // BLOCKMAP_HOST_WIN_H_
