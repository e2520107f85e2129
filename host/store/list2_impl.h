// The pair-list handle's layout, shared by the list and record libraries
// of the host layer.
#ifndef BLOCKMAP_HOST_LIST2_IMPL_H_
#define BLOCKMAP_HOST_LIST2_IMPL_H_

#include <string>
#include <vector>

struct TvList2 {
  std::vector<std::string> items;
};

#endif  // BLOCKMAP_HOST_LIST2_IMPL_H_
