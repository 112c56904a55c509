#pragma once
// The description of a record file as the program declares it: fields, keys, pictures, memo, attributes.
// The same tables produce the record structs (store/dict.h) and the descriptors written into the file header.
#include <cstdint>
#include <span>
#include <string_view>

#include "store/value.h"

namespace store {

struct FieldDef {
  std::string_view name;  // with prefix, e.g. "CUS:CODE"
  FieldType type;
  std::uint16_t offset;   // in the buffer, after the 5-byte record header
  std::uint16_t length;
  std::uint8_t digits_left;  // DECIMAL: digits left of the point
  std::uint8_t decimals;
  std::uint16_t picture;     // 1-based picture number of a picture STRING, else 0
  bool date = false;         // LONG: a day number
};

// Key attribute bits.
inline constexpr std::uint8_t kKeyDup = 0x10, kKeyNoCase = 0x20, kKeyBlanks = 0x40;

struct KeyDef {
  std::string_view name;   // "CUS:KEY1"
  std::uint8_t attr;
  std::span<const std::uint16_t> fields;  // 1-based field numbers, most significant first
};

// File attribute bits.
inline constexpr std::uint16_t kAttrLocked = 0x01, kAttrMemo = 0x08, kAttrReuse = 0x20,
                               kAttrProtected = 0x40, kAttrCreate = 0x80;

struct FileDef {
  std::string_view name;    // "CUSTOMER.DAT"
  std::string_view prefix;  // "CUS"
  std::uint16_t attributes;
  std::uint16_t record_length;  // including the 5-byte record header
  std::span<const FieldDef> fields;
  std::span<const KeyDef> keys;
  std::span<const std::string_view> pictures;  // as declared, e.g. "P(###)###-####P"
  std::uint16_t memo_length;  // 0 when the file has no memo
  std::string_view memo_name;
};

inline constexpr std::uint16_t kRecordHeader = 5;

constexpr std::uint16_t key_length(const FileDef& f, const KeyDef& k) {
  std::uint16_t n = 0;
  for (auto i : k.fields) n += f.fields[i - 1].length;
  return n;
}

// Size of the descriptor area (fields, keys, pictures) and so the offset of record 1.
constexpr std::uint32_t descriptor_size(const FileDef& f) {
  std::uint32_t n = 27u * std::uint32_t(f.fields.size());
  for (const auto& k : f.keys) n += 19u + 6u * std::uint32_t(k.fields.size());
  for (auto p : f.pictures) n += 2u + std::uint32_t(p.size()) + 1u;
  return n;
}
constexpr std::uint32_t data_offset(const FileDef& f) { return 85u + descriptor_size(f); }

// Type traits that map a value type to its descriptor facts.
template <typename T>
struct FieldTraits;
template <std::size_t N>
struct FieldTraits<Str<N>> {
  static constexpr FieldType type = FieldType::String;
  static constexpr std::uint8_t left = 0, places = 0;
};
template <std::size_t N>
struct PStr : Str<N> {
  using Str<N>::Str;
  using Str<N>::operator=;
};
template <std::size_t N>
struct FieldTraits<PStr<N>> {
  static constexpr FieldType type = FieldType::Picture;
  static constexpr std::uint8_t left = 0, places = 0;
};
template <>
struct FieldTraits<Short> {
  static constexpr FieldType type = FieldType::Short;
  static constexpr std::uint8_t left = 0, places = 0;
};
template <>
struct FieldTraits<Long> {
  static constexpr FieldType type = FieldType::Long;
  static constexpr std::uint8_t left = 0, places = 0;
};
template <>
struct FieldTraits<Date> : FieldTraits<Long> {};
template <int D, int P>
struct FieldTraits<Dec<D, P>> {
  static constexpr FieldType type = FieldType::Decimal;
  static constexpr std::uint8_t left = D - P, places = P;
};

template <typename T>
inline constexpr bool is_date_field = false;
template <>
inline constexpr bool is_date_field<Date> = true;

}  // namespace store
