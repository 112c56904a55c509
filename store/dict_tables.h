// The data dictionary: every field and key of the thirteen files, declared once.
// Each file has  <PFX>_FIELDS(F): F(name, type, offset, picture number)  and  <PFX>_KEYS(K): K(name, attr, fields...).
// Included by store/dict.h, which turns the lists into record structs, descriptors and globals.

#define CUS_FIELDS(F)                                                                                  \
  F(CODE, Str<6>, 0, 0) F(NAME, Str<25>, 6, 0) F(ADR1, Str<25>, 31, 0) F(ADR2, Str<25>, 56, 0)         \
  F(ADR3, Str<25>, 81, 0) F(SHPNAME, Str<25>, 106, 0) F(SHPADR1, Str<25>, 131, 0)                      \
  F(SHPADR2, Str<25>, 156, 0) F(SHPADR3, Str<25>, 181, 0) F(PHONE, PStr<13>, 206, 1)                    \
  F(TERMS, Str<15>, 219, 0) F(TAXSTATE, Str<2>, 234, 0) F(TAXRATE, Dec<7 COMMA 4>, 236, 0)              \
  F(OWES_US, Dec<11 COMMA 2>, 240, 0) F(TAX_EXEMPT, Str<15>, 246, 0) F(CONTACT, Str<20>, 261, 0)       \
  F(EXTENSION, Str<5>, 281, 0) F(PREFIX, Str<3>, 286, 0) F(SUFFIX, Str<3>, 289, 0)
// A record gets no entry in a key whose fields are all blank, so a customer with no TAXSTATE is
// missing from KEY12, and a walk along that key passes it by.
#define CUS_KEYS(K) K(KEY1, 0x00, CODE) K(KEY12, 0x30, TAXSTATE)
// The picture list is 1-based to match the fourth argument of F: PHONE gives 1 and so takes this
// one, while 0 means no picture. Between the P marks stand 13 characters, the width of PStr<13>.
#define CUS_PICTURES "P(###)###-####P"

// COMMA stands in for a real comma, which the preprocessor would take as the end of F's argument.
// Dec packs two digits to a byte plus a sign, so 13 digits take 7 bytes and PRICE at 44 puts
// TAXABLE at 51.
#define PRO_FIELDS(F)                                                                                  \
  F(CODE, Str<19>, 0, 0) F(DESC, Str<25>, 19, 0) F(PRICE, Dec<13 COMMA 4>, 44, 0)                      \
  F(TAXABLE, Str<3>, 51, 0) F(QTY_ON_HAND, Dec<9 COMMA 0>, 54, 0) F(QTY_ON_ORD, Dec<9 COMMA 0>, 59, 0) \
  F(OUR_COST, Dec<13 COMMA 4>, 64, 0) F(REORDER_LVL, Dec<9 COMMA 0>, 71, 0)                            \
  F(SUPPLIER, Str<10>, 76, 0) F(SUPPLIER2, Str<10>, 86, 0) F(DISCOUNTS, Str<3>, 96, 0)                 \
  F(CATAGORY, Str<15>, 99, 0) F(UNIT_MEASURE, Str<2>, 114, 0)
#define PRO_KEYS(K) K(KEY2, 0x20, CODE) K(CATAGORY_KEY, 0x30, CATAGORY)

// Each offset is the previous offset plus the previous width, and the record length in
// TAMARIND_FILES is the end of the last field plus the 5-byte record header: DISC_RATE ends at 119
// + 4 = 123, giving 128. Widening a field means shifting all later offsets and that length.
#define INV_FIELDS(F)                                                                                  \
  F(INVNUMB, Dec<7 COMMA 0>, 0, 0) F(NEGINV, Dec<7 COMMA 0>, 4, 0) F(CODE, Str<6>, 8, 0)               \
  F(BILLDATE, Date, 14, 0) F(SHIPDATE, Date, 18, 0) F(SALESMAN, Str<15>, 22, 0)                        \
  F(PURORD, Str<10>, 37, 0) F(SHPVIA, Str<15>, 47, 0) F(TOTAL, Dec<13 COMMA 2>, 62, 0)                 \
  F(TAXABLE, Dec<13 COMMA 2>, 69, 0) F(NONTAXABLE, Dec<13 COMMA 2>, 76, 0) F(TAX, Dec<11 COMMA 2>, 83, 0) \
  F(FREIGHT, Dec<9 COMMA 2>, 89, 0) F(TAXSTATE, Str<2>, 94, 0) F(TAXRATE, Dec<7 COMMA 4>, 96, 0)       \
  F(PAID, Str<1>, 100, 0) F(SERV_PROD, Str<1>, 101, 0) F(POSTED, Str<1>, 102, 0)                       \
  F(BALANCE_DUE, Dec<9 COMMA 2>, 103, 0) F(CLEAR_IT, Str<1>, 108, 0) F(SUB_2_DISC, Dec<9 COMMA 2>, 109, 0) \
  F(DISC_AMT, Dec<9 COMMA 2>, 114, 0) F(DISC_RATE, Dec<7 COMMA 4>, 119, 0)
// Key values are the fields' encodings joined in the order listed, so KEY34 sorts by BILLDATE
// first and by INVNUMB within a date. A PUT that changes only SALESMAN moves the entries of KEY31
// and KEY36 and leaves the other keys alone.
#define INV_KEYS(K)                                                                                    \
  K(KEY3, 0x20, INVNUMB) K(KEY31, 0x30, SALESMAN) K(KEY32, 0x20, NEGINV) K(KEY33, 0x30, CODE)          \
  K(KEY34, 0x30, BILLDATE, INVNUMB) K(KEY35, 0x30, TAXSTATE) K(KEY36, 0x30, SALESMAN)

// COM_PORT is a two-byte Short at the odd offset 307, so the record struct must hold it without
// alignment padding, or PASSWORD would no longer fall at 309.
#define MAS_FIELDS(F)                                                                                  \
  F(COMPANY, Str<25>, 0, 0) F(ADR1, Str<25>, 25, 0) F(ADR2, Str<25>, 50, 0) F(ADR3, Str<25>, 75, 0)    \
  F(PHONE, PStr<13>, 100, 1) F(FAX, PStr<13>, 113, 1) F(STINVNO, Dec<7 COMMA 0>, 126, 0)               \
  F(PRENAME, Str<3>, 130, 0) F(INV_TYPE, Str<11>, 133, 0) F(LASTLINE, Str<76>, 144, 0)                 \
  F(LASTLINEPROD, Str<76>, 220, 0) F(RESERVED, Str<11>, 296, 0) F(COM_PORT, Short, 307, 0)             \
  F(PASSWORD, Str<10>, 309, 0)
#define MAS_KEYS(K) K(KEY4, 0x00, COMPANY)
#define MAS_PICTURES "P(###)###-####P"

// TAXABLE is a three-character text here, as in PRO, but an amount in INV and a single character
// in SER; code moved between files must not assume one type.
#define BOD_FIELDS(F)                                                                                  \
  F(INVNUMB, Dec<7 COMMA 0>, 0, 0) F(PRODUCT, Str<19>, 4, 0) F(DESC, Str<25>, 23, 0)                   \
  F(PRICE, Dec<13 COMMA 4>, 48, 0) F(QTYORD, Dec<7 COMMA 0>, 55, 0) F(QTYSHP, Dec<7 COMMA 0>, 59, 0)   \
  F(TAXABLE, Str<3>, 63, 0) F(NONTAX_TOT, Dec<13 COMMA 2>, 66, 0) F(TAXABLE_TOT, Dec<13 COMMA 2>, 73, 0) \
  F(SUB_2_DISC, Dec<9 COMMA 2>, 80, 0) F(MEASURE, Str<2>, 85, 0)
// KEY6 joins 4 bytes of INVNUMB and 19 of PRODUCT into a 23-byte value, which keeps the lines of
// one invoice next to each other, ordered by product.
#define BOD_KEYS(K) K(KEY6, 0x10, INVNUMB, PRODUCT) K(BAKORD, 0x30, PRODUCT)

#define PAY_FIELDS(F)                                                                                  \
  F(CHECK, Str<10>, 0, 0) F(DATE, Date, 10, 0) F(AMOUNT, Dec<11 COMMA 2>, 14, 0) F(CODE, Str<6>, 20, 0) \
  F(POSTED, Str<1>, 26, 0)
// Payments of one CODE lie together in date order. A record is left out of the key only when both
// CODE and DATE are blank.
#define PAY_KEYS(K) K(PAYCODE, 0x30, CODE, DATE)

#define TAX_FIELDS(F) F(STATE, Str<2>, 0, 0) F(DESCRIPTION, Str<15>, 2, 0) F(RATE, Dec<7 COMMA 4>, 17, 0)
// This key shares its name with CUS and INV fields and with the file itself; the prefix tells them
// apart.
#define TAX_KEYS(K) K(TAXRATE, 0x20, STATE, RATE)

#define SAL_FIELDS(F)                                                                                  \
  F(SALESMAN, Str<25>, 0, 0) F(ADR1, Str<25>, 25, 0) F(ADR2, Str<25>, 50, 0) F(ADR3, Str<25>, 75, 0)   \
  F(PHONE, PStr<13>, 100, 2) F(SS_NUMBER, PStr<11>, 113, 1) F(SALES_CODE, Str<15>, 124, 0)             \
  F(COMMISION, Dec<5 COMMA 5>, 139, 0)
#define SAL_KEYS(K) K(SALESCODE, 0x10, SALES_CODE)
// Order matters: SS_NUMBER asks for picture 1 and PHONE for picture 2, so swapping the two strings
// would swap their formats. The list expands to two separate arguments at the end of the file's X
// row.
#define SAL_PICTURES "P###-##-####P", "P(###)###-####P"

#define SER_FIELDS(F)                                                                                  \
  F(DESCRIPTION, Str<35>, 0, 0) F(PRODUCT, Str<19>, 35, 0) F(RATE, Dec<9 COMMA 2>, 54, 0)              \
  F(TOTAL, Dec<11 COMMA 2>, 59, 0) F(INVNUMB, Dec<7 COMMA 0>, 65, 0) F(QTY_HOUR, Dec<7 COMMA 2>, 69, 0) \
  F(TAXABLE, Str<1>, 73, 0) F(TAXABLE_TOT, Dec<13 COMMA 2>, 74, 0) F(NONTAX_TOT, Dec<13 COMMA 2>, 81, 0)
// Keys name fields, not offsets, so INVNUMB can sit at 65 in the middle of the record; the key
// code looks up its offset and length in the field descriptor.
#define SER_KEYS(K) K(SER_BOD_KEY, 0x30, INVNUMB)

#define SUP_FIELDS(F)                                                                                  \
  F(CODE, Str<10>, 0, 0) F(NAME, Str<30>, 10, 0) F(ADR1, Str<30>, 40, 0) F(ADR2, Str<30>, 70, 0)       \
  F(ADR3, Str<30>, 100, 0) F(PHONE, PStr<13>, 130, 1)
#define SUP_KEYS(K) K(SUP_KEY, 0x20, CODE)
#define SUP_PICTURES "P(###)###-####P"

// Six pairs of a rate (3 bytes) and an amount (5 bytes), so pair n starts at 8 * (n - 1):
// DISC_PCT3 is at 16 and BEG_AMT3 at 19.
#define DIS_FIELDS(F)                                                                                  \
  F(DISC_PCT1, Dec<5 COMMA 4>, 0, 0) F(BEG_AMT1, Dec<9 COMMA 2>, 3, 0) F(DISC_PCT2, Dec<5 COMMA 4>, 8, 0) \
  F(BEG_AMT2, Dec<9 COMMA 2>, 11, 0) F(DISC_PCT3, Dec<5 COMMA 4>, 16, 0) F(BEG_AMT3, Dec<9 COMMA 2>, 19, 0) \
  F(DISC_PCT4, Dec<5 COMMA 4>, 24, 0) F(BEG_AMT4, Dec<9 COMMA 2>, 27, 0) F(DISC_PCT5, Dec<5 COMMA 4>, 32, 0) \
  F(BEG_AMT5, Dec<9 COMMA 2>, 35, 0) F(DISC_PCT6, Dec<5 COMMA 4>, 40, 0) F(BEG_AMT6, Dec<9 COMMA 2>, 43, 0)
#define DIS_KEYS(K) K(DISC_KEY, 0x30, DISC_PCT1)

#define CAT_FIELDS(F) F(CATAGORY, Str<15>, 0, 0)
// PRO has a CATAGORY_KEY too, with a different attribute; the prefix keeps the two apart.
#define CAT_KEYS(K) K(CATAGORY_KEY, 0x20, CATAGORY)

// The prefix is AR_ with its own underscore, which is why the list names carry two: AR_ followed
// by _FIELDS.
#define AR__FIELDS(F)                                                                                  \
  F(CODE, Str<6>, 0, 0) F(DATE, Date, 6, 0) F(AMOUNT, Dec<9 COMMA 2>, 10, 0) F(PMT_OR_CHG, Str<16>, 15, 0)
#define AR__KEYS(K) K(AR_KEY, 0x30, CODE, DATE)

// X(file, prefix, record length, attribute word, memo length, memo buffer, pictures...), in the order of opening
#define TAMARIND_FILES(X)                                    \
  X(CUSTOMER, CUS, 297, 0xA0, 0, nullptr, CUS_PICTURES)      \
  X(PRODUCTS, PRO, 121, 0xA0, 0, nullptr)                    \
  X(INVHEAD, INV, 128, 0xA8, 740, INV::MEMO.b)               \
  X(MASTER, MAS, 324, 0xE0, 0, nullptr, MAS_PICTURES)        \
  X(BODY, BOD, 92, 0xA0, 0, nullptr)                         \
  X(PAYMENTS, PAY, 32, 0xA0, 0, nullptr)                     \
  X(TAXRATE, TAX, 26, 0xA0, 0, nullptr)                      \
  X(SALESMAN, SAL, 147, 0xA0, 0, nullptr, SAL_PICTURES)      \
  X(SER_BODY, SER, 93, 0xA0, 0, nullptr)                     \
  X(SUPPLIER, SUP, 148, 0xA0, 0, nullptr, SUP_PICTURES)      \
  X(DISCOUNT, DIS, 53, 0xA0, 0, nullptr)                     \
  X(CATAGORY, CAT, 20, 0xA0, 0, nullptr)                     \
  X(AR_DET, AR_, 36, 0xA0, 0, nullptr)
