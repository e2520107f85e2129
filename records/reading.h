// The module's reading layer: what the record files say about a block, a
// simulator model, the configuration catalogue and a block's mappings, as
// C++ functions that the subsystems call directly (the exported C functions
// are the host's door, not the module's). Texts come back whole; a caller
// that hands one on to a fixed buffer cuts it there.
//
// Files a run never writes (the catalogue, the default-mapping table, the
// resize filter) are read once per process and kept while the host's
// RecordFileStamp of the file stays the same, so a new install is seen.
//
// Loads follow the module's discipline: a function loads a record file only
// when its caller has not, and releases what it loaded before it returns.
#ifndef BLOCKMAP_RECORDS_READING_H_
#define BLOCKMAP_RECORDS_READING_H_

#include <optional>
#include <string>
#include <vector>

class CtvProject;

namespace blockmap {

// One slot of an object with its value as text (a list's items joined with
// newlines, a number in its shortest exact form).
struct SlotText {
  std::string name;
  std::string value;
};

// ---- Any record file -------------------------------------------------------------

// The whole text of a slot, never cut; nullopt when the object or the slot
// is absent (a slot with an empty text is present). With `inherit`, values
// inherited through the object's attribute count.
std::optional<std::string> ReadSlotText(const std::string& type, const std::string& object,
                                        const std::string& slot, bool inherit = false);
// Every slot of the object, in slot order; nullopt when the object is absent.
std::optional<std::vector<SlotText>> ReadObjectSlots(const std::string& type,
                                                     const std::string& object);

// ---- Read-only files, read once ----------------------------------------------------

// As ReadSlotText, for a file that no run writes: the object is read whole
// on first use and kept until the file's stamp changes.
std::optional<std::string> ReadOnceSlot(const std::string& type, const std::string& object,
                                        const std::string& slot);
// As ReadObjectSlots, through the same cache.
std::optional<std::vector<SlotText>> ReadOnceObject(const std::string& type,
                                                    const std::string& object);

// ---- Blocks ----------------------------------------------------------------------------

// The block's simulator model: slot "ITEM MODEL" of its "proc" object;
// empty when it has none.
std::string BlockModel(const std::string& block);

// ---- Configuration catalogue ---------------------------------------------------------

// The catalogue's record-file type "<SystemCacheDir>\MAP_CFG" (at most 255
// characters); empty when the directory is unknown or the path does not
// fit, and every catalogue read then sees nothing.
std::string CatalogueType();
// The resize filter's type "<SystemCacheDir>\m_filter", on the same terms.
std::string ResizeFilterType();
// The equipment catalogue's type "<SystemCacheDir>\EQUIPMENT", on the same
// terms (records/equipment.h reads it).
std::string EquipmentCatalogueType();

// What the catalogue says about a simulator model.
struct CatalogueEntry {
  // The configurations the model offers (a text list); empty for a model
  // that is no configuration model.
  std::string configurations;
  // The object of the catalogue that gives the model's equipment codes
  // (slot of "Configurations Default Mapping"); empty when none.
  std::string default_mapping;
};
CatalogueEntry CatalogueEntryOf(const std::string& model);

// True when the catalogue offers configurations for the model.
bool IsConfigModel(const std::string& model);

// The model's default configuration (its first) when the model offers
// configurations and `configuration` is not one of them; nullopt otherwise.
// The offered list is compared as far as a 256-character configuration
// buffer holds it.
std::optional<std::string> DefaultConfigurationFor(const std::string& model,
                                                   const std::string& configuration);

// The model list of one of the configurations the model offers (compared
// without regard to case): the configuration's name as the catalogue spells
// it, then per equipment that the model's code table gives a code, the
// code padded to the model field and the equipment's display name. Nullopt
// when the model does not offer the configuration.
std::optional<std::string> ConfigurationModels(const std::string& model,
                                               const std::string& configuration);

// ---- Mappings ----------------------------------------------------------------------------

// A block's current mapping ("projmap"): its component names. (A
// configuration block's configuration has a slot of its own, which no
// reader of the mapping needs.)
struct BlockMapping {
  std::string names;
};
BlockMapping CurrentMapping(const std::string& block);

// A block's last mapping ("map"): `kept` when "map" keeps last mappings at
// all, `found` when the block has a last-mapping slot. The configuration is
// cut to 511 characters, as a configuration buffer holds it.
struct LastMapping {
  bool kept = false;
  bool found = false;
  std::string names;
  std::string configuration;
};
LastMapping LastMappingOf(const std::string& block);

// The configuration with which the block was last premapped: slot
// "configure" of "PREMAP#<block>-configure" in "vrxproc", cut to 255
// characters; empty when there is none.
std::string ReadPremapConfiguration(const std::string& block);

// The block key the component was mapped from: slot "Type" of its "proj"
// record; nullopt when the component has none.
std::optional<std::string> SimBlockOf(const std::string& component);

// The block the component now belongs to: its parent unit-op name, cut to
// 511 characters; nullopt when the component does not exist or names no
// block.
std::optional<std::string> CurrentBlockOf(CtvProject& project, const std::string& component);

// The display text of a target entry: the component's "Display Name"
// (read as a 512-character buffer holds it) without its leading model
// field when it holds the component's model code; "_DO_NOT_MAP" for that
// entry; nullopt when the project handle is not valid or the component
// does not exist.
std::optional<std::string> EquipmentDisplayOf(CtvProject& project, const std::string& entry);

}  // namespace blockmap

#endif  // BLOCKMAP_RECORDS_READING_H_
