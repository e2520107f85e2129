// The host platform's window functions: there are no windows, and a
// message box's text goes to the host's message sink.
#include "host/win.h"

#include <string>

#include "host/messages.h"

namespace {

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

HWND GetWindow(HWND /*window*/, unsigned /*command*/) { return nullptr; }

int MessageBoxA(HWND /*window*/, const char* text, const char* caption, unsigned /*type*/) {
  std::string message = IsEmpty(caption) ? std::string() : std::string(caption) + "\n";
  message += text == nullptr ? "" : text;
  host::Message(message);
  return 1;
}
