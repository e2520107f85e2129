// A random identity of 32 hexadecimal digits (128 bits), as workspaces and
// record stores are given at their creation.
#ifndef BLOCKMAP_COMMON_RANDOM_ID_H_
#define BLOCKMAP_COMMON_RANDOM_ID_H_

#include <random>
#include <string>

namespace blockmap {

inline std::string RandomHexId() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) id += kHex[random() & 15];
  return id;
}

}  // namespace blockmap

#endif  // BLOCKMAP_COMMON_RANDOM_ID_H_
