// Identification of the module build.
namespace blockmap {
extern const char kModuleVersion[] = "0.1.0";
}  // namespace blockmap
