// Component creation's C++ interface, called by the block mapping road.
// The exported MapToTvComp4 and AddEquipProjectObject3 wrap these.
#ifndef BLOCKMAP_COMPONENTS_CREATION_H_
#define BLOCKMAP_COMPONENTS_CREATION_H_

class CtvProject;

namespace blockmap {

// Names, creates, records and registers the component of one target entry.
// `model` (512) and `display` (512) are in and out; `component` (128) gets
// the final name. 0 when the entry, area or model is missing, the project
// is not valid, or no free record name is left; else 1.
int MapToComponent(const char* kind, char* block, char* model, char* display, char* component,
                   const char* entry, const char* area, CtvProject* project,
                   const char* record_file);

// Creates the equipment component, or the library item for a "LIB" name,
// in the area with its texts. 1 when created and committed, else 0.
int AddEquipmentObject(CtvProject* project, const char* area, const char* component,
                       const char* display, const char* block);

}  // namespace blockmap

#endif  // BLOCKMAP_COMPONENTS_CREATION_H_
