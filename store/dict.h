#pragma once
// The thirteen record files: one struct per record (the on-disk image after the 5-byte record header), its
// descriptors, the global buffer and field names, the keys and the file object. Built from the lists in
// store/dict_tables.h so that each fact is declared once; the offsets there are checked against the structs.
//
//   CUS::RECORD   the global buffer of CUSTOMER.DAT     CUS::CODE   a field of it (a reference into RECORD)
//   CUS::KEY1     a key                                 CUSTOMER    the file
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "store/file.h"
#include "store/schema.h"
#include "store/value.h"

#define COMMA ,
#include "store/dict_tables.h"

namespace INV {
// INV:MEMO travels beside INV:RECORD: the work description, ten lines of 74 characters.
inline constexpr int kMemoLines = 10, kMemoLineWidth = 74;
using Memo = ::store::Str<kMemoLines * kMemoLineWidth>;
inline Memo MEMO;
}

#define TAMARIND_DECL_FIELD(name, T, off, pic) T name;
#define TAMARIND_ENUM_FIELD(name, T, off, pic) f_##name,
#define TAMARIND_CHECK_FIELD(name, T, off, pic) \
  static_assert(offsetof(Record, name) == (off), "offset of field " #name);
#define TAMARIND_DEF_FIELD(name, T, off, pic)                                                              \
  ::store::FieldDef{#name, ::store::FieldTraits<T>::type, (off), sizeof(T),                                \
                    ::store::FieldTraits<T>::left, ::store::FieldTraits<T>::places, (pic),                 \
                    ::store::is_date_field<T>},
#define TAMARIND_REF_FIELD(name, T, off, pic) inline T& name = RECORD.name;
#define TAMARIND_KEY_PARTS(name, attr, ...) \
  inline constexpr std::uint16_t kParts_##name[] = {TAMARIND_FNO(__VA_ARGS__)};
#define TAMARIND_KEY_DEF(name, attr, ...) ::store::KeyDef{#name, (attr), kParts_##name},
#define TAMARIND_KEY_ENUM(name, attr, ...) k_##name,
#define TAMARIND_KEY_OBJ(name, attr, ...) inline const ::store::Key name{FILE_OBJ, k_##name};

// Field numbers (1-based) from field names, for up to three key components.
#define TAMARIND_FNO_1(a) std::uint16_t(f_##a + 1)
#define TAMARIND_FNO_2(a, b) TAMARIND_FNO_1(a), TAMARIND_FNO_1(b)
#define TAMARIND_FNO_3(a, b, c) TAMARIND_FNO_2(a, b), TAMARIND_FNO_1(c)
#define TAMARIND_FNO_PICK(_1, _2, _3, N, ...) N
#define TAMARIND_FNO(...) TAMARIND_FNO_PICK(__VA_ARGS__, TAMARIND_FNO_3, TAMARIND_FNO_2, TAMARIND_FNO_1, )(__VA_ARGS__)

#define TAMARIND_FILE(FILENAME, PFX, RECLEN, ATTR, MEMOLEN, MEMOBUF, ...)                                 \
  namespace PFX {                                                                                         \
  using namespace ::store;                                                                                \
  struct Record {                                                                                         \
    PFX##_FIELDS(TAMARIND_DECL_FIELD)                                                                     \
    friend bool operator==(const Record& a, const Record& b) {                                            \
      return std::memcmp(&a, &b, sizeof(Record)) == 0;                                                    \
    }                                                                                                     \
  };                                                                                                      \
  static_assert(sizeof(Record) == (RECLEN)-5, "record length of " #FILENAME);                            \
  static_assert(alignof(Record) == 1);                                                                    \
  PFX##_FIELDS(TAMARIND_CHECK_FIELD)                                                                      \
  enum : std::uint16_t { PFX##_FIELDS(TAMARIND_ENUM_FIELD) kFieldCount };                                 \
  PFX##_KEYS(TAMARIND_KEY_PARTS)                                                                          \
  enum : int { PFX##_KEYS(TAMARIND_KEY_ENUM) kKeyCount };                                                 \
  inline constexpr ::store::FieldDef kFields[] = {PFX##_FIELDS(TAMARIND_DEF_FIELD)};                      \
  inline constexpr ::store::KeyDef kKeys[] = {PFX##_KEYS(TAMARIND_KEY_DEF)};                              \
  inline constexpr std::string_view kPictureList[] = {"" __VA_OPT__(, ) __VA_ARGS__};                     \
  inline constexpr ::store::FileDef DEF{#FILENAME ".DAT",                                                 \
                                        #PFX,                                                             \
                                        (ATTR),                                                           \
                                        (RECLEN),                                                         \
                                        kFields,                                                          \
                                        kKeys,                                                            \
                                        std::span<const std::string_view>(kPictureList).subspan(1),       \
                                        (MEMOLEN),                                                        \
                                        (MEMOLEN) ? "MEMO" : ""};                                         \
  inline Record RECORD;                                                                                   \
  PFX##_FIELDS(TAMARIND_REF_FIELD)                                                                        \
  }                                                                                                       \
  inline ::store::File FILENAME{PFX::DEF, &PFX::RECORD, MEMOBUF};                    \
  namespace PFX {                                                                                         \
  inline ::store::File& FILE_OBJ = ::FILENAME;                                                            \
  PFX##_KEYS(TAMARIND_KEY_OBJ)                                                                            \
  }

TAMARIND_FILES(TAMARIND_FILE)

namespace store {
// The thirteen files in the order start-up opens them.
std::span<File* const> all_files();
// The file whose base name ("CUSTOMER") or DOS name ("CUSTOMER.DAT") is given, or null.
File* file_named(std::string_view name);
}  // namespace store
