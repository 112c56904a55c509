// The bytes of freshly created files, the opening checks, and damaged files.
#include <gtest/gtest.h>

#include "store/dict.h"
#include "tests/support/tempdir.h"

using namespace store;
using testing_support::read_file;
using testing_support::u32;
using testing_support::TempDataDir;
using testing_support::write_file;

namespace {
// Reads two bytes, low byte first. The casts to uint8_t matter where char is signed: a byte such
// as 0xA0 would otherwise widen to a negative int and overwrite the high half. There is no bounds
// check, so both bytes must lie inside s.
std::uint16_t u16(const std::string& s, std::size_t off) {
  return std::uint16_t(std::uint8_t(s[off]) | std::uint8_t(s[off + 1]) << 8);
}
}  // namespace

TEST(Format, CreatedFilesHaveTheDeclaredLayouts) {
  TempDataDir dir;
  // The number is where the records start. A new file has none, so it is also the whole file size
  // and the value stored at byte 21.
  const std::pair<File*, std::uint32_t> offsets[] = {
      {&CUSTOMER, 666}, {&PRODUCTS, 486}, {&INVHEAD, 887}, {&MASTER, 506},   {&BODY, 438},
      {&PAYMENTS, 251}, {&TAXRATE, 197},  {&SALESMAN, 360}, {&SER_BODY, 353}, {&SUPPLIER, 290},
      {&DISCOUNT, 434}, {&CATAGORY, 137}, {&AR_DET, 224}};
  for (auto [f, off] : offsets) {
    CREATE(*f);
    ASSERT_EQ(ERROR_CODE(), 0) << f->path();
    CLOSE(*f);
    std::string img = read_file(f->path());
    EXPECT_EQ(img.size(), off) << f->path();
    EXPECT_EQ(u32(img, 21), off) << f->path();
    EXPECT_EQ(u16(img, 0), 0x3343);
    EXPECT_EQ(u16(img, 19), f->def.record_length);
    EXPECT_EQ(std::uint8_t(img[4]), f->def.keys.size());
    // Slot count, deleted count, last and first live record, chain head and change counter. An odd
    // counter would mark a change that was cut off, so a new file must hold an even one.
    for (int field : {5, 9, 25, 29, 33, 71}) EXPECT_EQ(u32(img, std::size_t(field)), 0u) << field;
    EXPECT_EQ(img.substr(37, 12), "RECORD      ");
    EXPECT_EQ(img.substr(61, 3), std::string(f->def.prefix));
    EXPECT_EQ(img.substr(64, 3), "   ");
  }
  std::string cus = read_file("CUSTOMER.DAT");
  EXPECT_EQ(u16(cus, 2), 0x00A0);
  EXPECT_EQ(u16(cus, 13), 19);
  EXPECT_EQ(u16(cus, 15), 1);
  // The first field descriptor, the first key descriptor and the picture.
  EXPECT_EQ(cus[85], 3);
  EXPECT_EQ(cus.substr(86, 16), "CUS:CODE        ");
  EXPECT_EQ(u16(cus, 85 + 19), 6);
  // The 85-byte header is followed by 19 field descriptors of 27 bytes (513 in all), so the keys
  // start at 598. Two one-field keys of 25 bytes end at 648, and a 2-byte length plus 16 picture
  // bytes give 666.
  std::size_t key1 = 85 + 513;
  EXPECT_EQ(cus[key1], 1);
  EXPECT_EQ(cus.substr(key1 + 1, 16), "CUS:KEY1        ");
  EXPECT_EQ(std::uint8_t(cus[key1 + 17]), 0x00);
  EXPECT_EQ(cus[key1 + 18], 6);
  // Bit 0x10 allows equal keys, which customers sharing a state need; CUS:KEY1 above has it clear
  // and is unique.
  EXPECT_EQ(std::uint8_t(cus[key1 + 25 + 17]), 0x30);
  EXPECT_EQ(u16(cus, key1 + 25 + 20), 12);   // CUS:TAXSTATE is field 12
  EXPECT_EQ(u16(cus, key1 + 25 + 22), 234);  // at offset 234
  EXPECT_EQ(u16(cus, 648), 16);
  EXPECT_EQ(cus.substr(650, 16), std::string("P(###)###-####P") + '\0');
  // A picture STRING names its picture; a DECIMAL its digits.
  EXPECT_EQ(cus[85 + 27 * 9], 4);
  EXPECT_EQ(u16(cus, 85 + 27 * 9 + 25), 1);
  EXPECT_EQ(cus[85 + 27 * 12 + 21], 3);
  EXPECT_EQ(cus[85 + 27 * 12 + 22], 4);
  EXPECT_EQ(u16(read_file("INVHEAD.DAT"), 2), 0x00A8);
  EXPECT_EQ(u16(read_file("INVHEAD.DAT"), 67), 740);
  EXPECT_EQ(read_file("INVHEAD.DAT").substr(49, 12), "MEMO        ");
  EXPECT_EQ(u16(read_file("MASTER.DAT"), 2), 0x00E0);
  // The explicit length 6 keeps the zero bytes, where a plain literal would end at the first one.
  EXPECT_EQ(read_file("INVHEAD.MEM"), std::string("\x4D\x33\0\0\0\0", 6));
  // Key files: a header block with the created values and an empty root.
  std::string k = read_file("CUSTOMER.K02");
  ASSERT_EQ(k.size(), 1024u);
  EXPECT_EQ(u32(k, 0), 1u);
  EXPECT_EQ(u32(k, 4), 0u);
  EXPECT_EQ(u32(k, 8), 1u);
  EXPECT_EQ(u32(k, 12), 1u);
  EXPECT_EQ(std::uint8_t(k[28]), 0x30);
  // An entry is a 4-byte record number plus the 2-byte key, and a 512-byte block keeps 499 bytes
  // after its 13-byte node head: 499 / 6 gives 83 entries.
  EXPECT_EQ(std::uint8_t(k[29]), 499 / 6);
  EXPECT_EQ(k[30], 1);
  EXPECT_EQ(u16(k, 31), 6);
  EXPECT_EQ(u16(k, 33), 1);
  EXPECT_TRUE(std::filesystem::exists("INVHEAD.K07"));
  EXPECT_FALSE(std::filesystem::exists("CUSTOMER.MEM"));
}

TEST(Format, OpeningChecksReportTheirErrorsInOrder) {
  TempDataDir dir;
  CREATE(CUSTOMER);
  CLOSE(CUSTOMER);
  CREATE(INVHEAD);
  CLOSE(INVHEAD);
  const std::string good = read_file("CUSTOMER.DAT");
  struct Case {
    const char* what;
    std::size_t offset;  // the byte changed, or the length kept when `cut`
    unsigned char byte;
    bool cut;
    int code;
  } cases[] = {
      {"too short", 40, 0, true, 47},
      {"wrong signature", 0, 'X', false, 47},
      {"attribute 0x04", 2, 0xA4, false, 47},
      {"record length", 19, 1, false, 47},
      {"number of keys", 4, 3, false, 47},
      {"memo attribute", 2, 0xA8, false, 47},
      {"slots beyond the end", 5, 9, false, 47},
      {"key attributes", 85 + 513 + 17, 0x10, false, 42},
      {"key length", 85 + 513 + 25 + 18, 3, false, 42},
  };
  // Each case starts again from the good image, so one fault at a time decides the code. The
  // failed open must also leave the file closed, or the next SHARE would report 51 instead.
  for (auto& c : cases) {
    std::string bad = good;
    if (c.cut)
      bad.resize(c.offset);
    else
      bad[c.offset] = char(c.byte);
    write_file("CUSTOMER.DAT", bad);
    SHARE(CUSTOMER);
    EXPECT_EQ(ERROR_CODE(), c.code) << c.what;
    EXPECT_EQ(CUSTOMER.mode(), OpenMode::Closed) << c.what;
  }
  write_file("CUSTOMER.DAT", good);
  // Still the text of the last case's 42, so this has to come before the next SHARE.
  EXPECT_EQ(ERROR_TEXT(), "INVALID KEY DECLARATION");

  // The memo file: without its signature, too short for its header or missing, it is rebuilt (46).
  write_file("INVHEAD.MEM", "MZ\0\0\0\0");
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 46);
  write_file("INVHEAD.MEM", "M3");
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 46);
  std::filesystem::remove("INVHEAD.MEM");
  SHARE(INVHEAD);
  EXPECT_EQ(ERROR_CODE(), 46);

  // Key files: missing 46, header under 35 bytes 38, wrong entry size 27.
  std::filesystem::remove("CUSTOMER.K02");
  SHARE(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 46);
  EXPECT_EQ(ERROR_TEXT(), "KEY FILE MUST BE REBUILT");
  write_file("CUSTOMER.K02", std::string(20, '\0'));
  SHARE(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 38);
  // Repairs the short K02, so that the 27 below can only come from the byte changed in K01.
  BUILD(CUSTOMER);
  ASSERT_EQ(ERROR_CODE(), 0);
  std::string k = read_file("CUSTOMER.K01");
  // The entry size should be 10, 4 for the record number and 6 for the code.
  k[31] = 9;
  write_file("CUSTOMER.K01", k);
  SHARE(CUSTOMER);
  EXPECT_EQ(ERROR_CODE(), 27);
  EXPECT_EQ(ERROR_TEXT(), "DATA FILE DOES NOT MATCH PROGRAM");
  // PRODUCTS was not created in this directory. A missing data file gives 2, unlike a missing memo
  // or key file, which gives 46 because it can be rebuilt.
  SHARE(PRODUCTS);
  EXPECT_EQ(ERROR_CODE(), 2);
  EXPECT_EQ(ERROR_TEXT(), "FILE NOT FOUND");
}
