// The host's message function: where user messages and damaged-file
// reports go.
#include "host/messages.h"

#include <cstdio>
#include <utility>

namespace host {

namespace {

MessageSink& Sink() {
  static MessageSink sink;
  return sink;
}

}  // namespace

void SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

void Message(const std::string& text) {
  if (Sink()) {
    Sink()(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace host
