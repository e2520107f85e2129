// Export macro of the mapping module: the module builds with hidden
// visibility, and only declarations marked BLOCKMAP_EXPORT leave the
// shared library (the version script and the .def file list the same set).
#ifndef BLOCKMAP_EXPORT_H_
#define BLOCKMAP_EXPORT_H_

#if defined(_WIN32)
#define BLOCKMAP_EXPORT __declspec(dllexport)
#else
#define BLOCKMAP_EXPORT __attribute__((visibility("default")))
#endif

#define BLOCKMAP_C_API extern "C" BLOCKMAP_EXPORT

#endif  // BLOCKMAP_EXPORT_H_
