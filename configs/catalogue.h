// The configuration catalogue's record-file type and the premap
// configuration of a block, shared by the module's configuration code.
#ifndef BLOCKMAP_CONFIGS_CATALOGUE_H_
#define BLOCKMAP_CONFIGS_CATALOGUE_H_

#include <string>

namespace blockmap {

// The catalogue's record-file type: "<SystemCacheDir>\MAP_CFG", at most 255
// characters. Empty when the directory is unknown or the path does not fit;
// every catalogue read then sees nothing.
std::string CatalogueType();

// The configuration with which the block was last premapped: slot
// "configure" of "PREMAP#<block>-configure" in "vrxproc" (at most 255
// characters); empty when there is none.
std::string ReadPremapConfiguration(const std::string& block);

}  // namespace blockmap

#endif  // BLOCKMAP_CONFIGS_CATALOGUE_H_
