// The host's message function: where user messages and damaged-file
// reports go.
#include <cstdio>
#include <utility>

#include "host/layer.h"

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
