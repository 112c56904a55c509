#pragma once
// The backup: copies of the data, key and memo files in another directory, consistent with what other stations
// are writing while they are taken.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "store/file.h"

namespace store {

// Copies f's data file, its key files and its memo file into dir under the names they have in the data
// directory. All of them are read while the structural read lock of the data file is held, so no station can
// change records, keys or memos in the middle of the copy. A closed file is opened for reading for the time of
// the copy, with the shared mode lock, so that no station packs it meanwhile. Each copy is written to a
// temporary name in dir, flushed and renamed: a failed copy never leaves a partial file under the real name.
// A missing data file (or key file) is nothing to copy. Returns false with the reason in error on a failure;
// the names copied are appended to copied when given.
bool copy_file_set(File& f, const std::filesystem::path& dir, std::string* error,
                   std::vector<std::string>* copied = nullptr);

// Replaces the backup set in dir (the data, key and memo files of `files` found there) with fresh copies.
// The copies are made in a staging directory inside dir first; only when every copy succeeded is the previous
// set removed and the new one moved in. On a failure dir keeps its previous set. dir must exist and must not
// be the data directory itself. Returns false with the reason in error on a failure.
bool backup_set(std::span<File* const> files, const std::filesystem::path& dir, std::string* error);

// The staging directory backup_set uses inside the backup directory.
inline constexpr const char* kBackupStaging = ".tamarind-backup";

}  // namespace store
