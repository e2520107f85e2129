// Where the host's messages go.
#ifndef BLOCKMAP_HOST_MESSAGES_H_
#define BLOCKMAP_HOST_MESSAGES_H_

#include <functional>
#include <string>

namespace host {

// Where m_printf, MessageBoxA and damaged-file reports go. Default: stderr.
// Passing an empty function restores the default.
using MessageSink = std::function<void(const std::string& text)>;
void SetMessageSink(MessageSink sink);
void Message(const std::string& text);

}  // namespace host

#endif  // BLOCKMAP_HOST_MESSAGES_H_
