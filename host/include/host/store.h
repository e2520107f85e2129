// The host's object-store classes: handles on objects and slots of record
// files. Handles are built on the caller's stack (or with
// CtvBaseMem::operator new(size, 0)) and destroyed before the caller
// returns; an invalid handle means that the object is absent.
//
// Handles share the record library's load registry (records.h): a handle
// sees the same data as the record functions, and a write through a handle
// with no load open commits at once.
#ifndef BLOCKMAP_HOST_STORE_H_
#define BLOCKMAP_HOST_STORE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/lists.h"

// Allocation base of the handle classes.
class CtvBaseMem {
 public:
  static void* operator new(std::size_t size, int pool);
  static void* operator new(std::size_t size);
  static void operator delete(void* p);
};

class CtvBase : public CtvBaseMem {
 public:
  CtvBase() = default;
  explicit CtvBase(std::uint32_t user_instance) : user_instance_(user_instance) {}
  virtual ~CtvBase() = default;

  // Nonzero when the handle names an existing object.
  int IsValid() const { return valid_ ? 1 : 0; }
  std::uint32_t UserInstance() const { return user_instance_; }
  // Marks the handle valid again (nonzero) or not (0).
  void Validate(int flag) { valid_ = flag != 0; }

 protected:
  bool valid_ = false;
  std::uint32_t user_instance_ = 0;
};

class CtvBaseObject : public CtvBase {
 public:
  CtvBaseObject() = default;
  CtvBaseObject(std::uint32_t user_instance, std::string type, std::string name)
      : CtvBase(user_instance), type_(std::move(type)), name_(std::move(name)) {}

  // The object's name.
  const char* ObjectName() const { return name_.c_str(); }
  // The object's display name: its "Display Name" slot when it has one, else
  // its name. Nonzero when the object exists.
  int BaseDisplayName(CtvString& out) const;

  // The record-file type the handle addresses.
  const char* Type() const { return type_.c_str(); }

 protected:
  std::string type_;
  std::string name_;
};

// One slot's value as read by CtvValueObject::GetValue.
class CtvSlot {
 public:
  explicit CtvSlot(const char* reserved = nullptr, int flag = 0);

  int IsText() const { return kind_ == Kind::kText ? 1 : 0; }
  int IsNumber() const { return kind_ == Kind::kNumber ? 1 : 0; }
  int IsList() const { return kind_ == Kind::kList ? 1 : 0; }
  // The value as text: a text as it is, a number formatted, a list joined
  // with newlines. Nonzero when the slot had a value.
  int GetValue(CtvString& out) const;
  // The items of a list value (one item for a text or a number).
  CStrList List() const;
  double Number() const { return number_; }
  const char* Units() const { return units_.c_str(); }

  // Filled by the store.
  enum class Kind { kNone, kText, kNumber, kList };
  void Set(Kind kind, std::string text, double number, std::string units);

 private:
  Kind kind_ = Kind::kNone;
  std::string text_;  // text, or list items joined with newlines
  double number_ = 0;
  std::string units_;
};

// A handle on an object whose slots can be read and written.
class CtvValueObject : public CtvBaseObject {
 public:
  CtvValueObject() = default;
  CtvValueObject(std::uint32_t user_instance, std::string type, std::string name)
      : CtvBaseObject(user_instance, std::move(type), std::move(name)) {}

  // Text forms: nonzero when the slot exists, even when its text is empty;
  // `out` cleared otherwise. Numbers and lists read as _tv_ld_10 gives them;
  // a text list cut to a buffer's capacity ends after a whole item.
  int GetValue(const char* slot, CtvString& out) const;
  int GetValue(const char* slot, char* out, std::size_t out_cap) const;
  template <std::size_t N>
  int GetValue(const char* slot, char (&out)[N]) const {
    return GetValue(slot, out, N);
  }
  // Number form: nonzero when the slot holds a number (or a text that reads
  // as one); `*number` is left as it was otherwise. `units` may be null.
  int GetValue(const char* slot, double* number, CtvString* units) const;
  // Slot form: the whole value with its kind.
  int GetValue(const char* slot, CtvSlot& out) const;

  // As GetValue, also finding a value inherited from the parent object named
  // by the object's attribute (cycles are cut). The same result rule: nonzero
  // when the slot exists here or on a parent, even with an empty text.
  int GetValueWithInheritance(const char* slot, CtvString& out, void* reserved = nullptr) const;
  int GetValueWithInheritance(const char* slot, char* out, std::size_t out_cap,
                              void* reserved) const;
  template <std::size_t N>
  int GetValueWithInheritance(const char* slot, char (&out)[N], void* reserved = nullptr) const {
    return GetValueWithInheritance(slot, out, N, reserved);
  }
  int GetValueWithInheritance(const char* slot, double* number, CtvString* units,
                              void* reserved = nullptr) const;

  // Creates or replaces the slot's text (creating the object when missing).
  // Nonzero on success.
  int SetValue(const char* slot, const char* text, int flag = 0);
  // Creates or replaces the slot with a number and its units.
  int SetValue(const char* slot, double number, const char* units);
  // Creates or replaces the slot with a list of texts.
  int SetList(const char* slot, const CStrList& items);

  // The names of the object's slots, in creation order.
  int GetSlots(CStrList& out, int flag1 = 0, int flag2 = 0) const;
  // All slots as parallel lists of names and values (as text).
  int LoadAllSlots(CStrList& names, CStrList& values, int flag1 = 0, int flag2 = 0) const;
  // Replaces the object's slots with the parallel lists.
  int UnLoadAllSlots(const CStrList& names, const CStrList& values, int flag = 0);
  // Removes every slot of the object.
  int DeleteSlots();
};

// A handle on an object of any record file.
class CtvGenericObject : public CtvValueObject {
 public:
  // flag 1 when the caller then writes slots: the handle is valid and the
  // object is created on the first write (or Create); with flag 0 the
  // handle is valid only when the object exists.
  CtvGenericObject(std::uint32_t user_instance, const char* type, const char* object, int flag,
                   const char* reserved = nullptr, int flag2 = 0);
  int Exists() const;
  int Create();
};

// A handle on one slot.
class CtvGenericSlot : public CtvBase {
 public:
  CtvGenericSlot(std::uint32_t user_instance, const char* type, const char* object,
                 const char* slot, int flag1 = 0, int flag2 = 0);
  int Exists() const;

 private:
  std::string type_, object_, slot_;
};

// A handle on a whole record file.
class CtvODB : public CtvBase {
 public:
  CtvODB(std::uint32_t user_instance, const char* type, int flag = 0);
  ~CtvODB() override;
  CtvODB(const CtvODB&) = delete;
  CtvODB& operator=(const CtvODB&) = delete;

  // Open loads the file for update; Close releases that load.
  int Open(int flag = 0);
  int Close(int flag = 0);
  int ObjectExists(const char* object) const;
  int CreateObject(const char* object, const char* attribute = nullptr);
  int GetSlots(const char* object, CStrList& out, int flag = 0) const;
  int GetValue(const char* object, const char* slot, CtvString& out, int flag = 0) const;
  int GetValue(const char* object, const char* slot, char* out, std::size_t out_cap,
               int flag) const;
  template <std::size_t N>
  int GetValue(const char* object, const char* slot, char (&out)[N], int flag = 0) const {
    return GetValue(object, slot, out, N, flag);
  }
  int SetValue(const char* object, const char* slot, const char* text, int flag1 = 0,
               int flag2 = 0);
  // Creates an empty-text slot when the object does not have it.
  int AddSlots(const char* object, const char* slot);
  // Removes the record file (closing it first when open here).
  int Delete();

 private:
  std::string type_;
  bool open_ = false;
};

#endif  // BLOCKMAP_HOST_STORE_H_
