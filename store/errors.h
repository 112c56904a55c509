#pragma once
// The result codes of the store's operations, one name each, and their texts (ERROR_TEXT). Every part of
// the program names a code by these; the numbers are those the file services report.
#include <string>

namespace store {

namespace err {
inline constexpr int kNone = 0,
                     kNotFound = 2,            // FILE NOT FOUND
                     kAccessDenied = 5,        // ACCESS DENIED
                     kKeyMismatch = 27,        // DATA FILE DOES NOT MATCH PROGRAM
                     kEof = 33,                // RECORD NOT AVAILABLE
                     kRecordNotFound = 35,     // RECORD NOT FOUND
                     kNotOpen = 37,            // FILE NOT OPEN
                     kInvalidKeyFile = 38,     // INVALID KEY FILE
                     kDuplicate = 40,          // CREATES DUPLICATE KEY
                     kKeyDeclaration = 42,     // INVALID KEY DECLARATION
                     kHeld = 43,               // RECORD IS ALREADY HELD
                     kRebuild = 46,            // KEY FILE MUST BE REBUILT
                     kRecordDeclaration = 47,  // INVALID RECORD DECLARATION
                     kAlreadyOpen = 51,        // FILE ALREADY OPEN
                     kNoCreate = 54,           // NO CREATE ATTRIBUTE
                     kMemoFile = 60,           // INVALID MEMO FILE
                     kExclusive = 63,          // EXCLUSIVE ACCESS REQUIRED
                     kSystem = 90;             // FILE SYSTEM ERROR
}  // namespace err

std::string error_text(int code);

}  // namespace store
