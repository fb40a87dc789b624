// Whole-file reads and writes, file tests and deletion. Paths are UTF-8.
#pragma once

#include <string>

namespace files {

// Reads the whole file, admitting other readers but no writer.
// Raises EFOpenError "ファイル %s は開けません" when it cannot be opened or read.
std::string readAll(const std::string& path);

// Reads the file from its start up to, not including, the first byte that is one of
// the stop bytes, or to its end. The file is opened for reading and admits other
// readers. Returns 0, or the system's error code (ERROR_FILE_NOT_FOUND = 2, ...; the
// matching code natively) when the file cannot be opened or read.
int readUntilAny(const std::string& path, const std::string& stopBytes, std::string& bytes);

// Writes the file whole: the bytes go to a temporary file in the same folder, which
// then replaces the old file in one step, so a failed or interrupted save leaves the
// old content intact. A read-only file is not replaced. Raises EFCreateError
// "ファイル %s を作成できません".
void writeAllReplacing(const std::string& path, const std::string& bytes);

// True when a file (not a folder) exists at the path.
bool fileExists(const std::string& path);

// Deletes a file; false when it could not be deleted.
bool deleteFile(const std::string& path);

}  // namespace files
