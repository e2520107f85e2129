// The workbench page's files (web/), built into the command so that the
// page travels and installs with it and nothing is read from disk.
#ifndef BLOCKMAP_CLI_WEB_ASSETS_H_
#define BLOCKMAP_CLI_WEB_ASSETS_H_

#include <cstddef>
#include <vector>

namespace blockmap_cli {

struct WebAsset {
  const char* path;  // as the page asks for it: "/index.html", "/app.js"
  const char* type;  // its content type
  const unsigned char* data;
  std::size_t size;
};

// Every file of the page (the source of this is generated from web/).
const std::vector<WebAsset>& WebAssets();

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_WEB_ASSETS_H_
