// Whole-file reads and writes, file tests and deletion. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace files {

// A file read from its start, admitting other readers and a replacement moved over
// it (ReplacingFile; the reader reads on in the old file), but no writer. Error codes
// are the system's (ERROR_FILE_NOT_FOUND = 2, ...; the matching code natively).
class ReadingFile {
public:
    explicit ReadingFile(const std::string& path);
    ~ReadingFile();
    ReadingFile(const ReadingFile&) = delete;
    ReadingFile& operator=(const ReadingFile&) = delete;

    const std::string& path() const { return path_; }
    // 0 when the file is open, otherwise why it could not be opened.
    int openError() const { return openError_; }

    // Reads the next piece of at most `size` bytes onto the end of bytes(); 0 or
    // the error code. ended() tells when the file has no more.
    int readPiece(size_t size);
    bool ended() const { return ended_; }
    // Reads on in small pieces until the bytes read hold one of the stop bytes or
    // the file ends, so a long file's first line costs one small read.
    int readUntilAny(std::string_view stopBytes);
    // Reads on to the file's end in as few reads as its size allows.
    int readToEnd();
    // Reads at most `size` bytes into the caller's memory at `into`, `count` of
    // them; 0 or the error code. ended() tells when the file has no more.
    int readInto(char* into, size_t size, size_t& count);
    // The bytes from the current position to the end, as the file's size says; 0
    // when it cannot tell.
    size_t sizeLeft() const;

    // Makes room for `size` bytes read in all, so that the bytes of a file of known
    // size are neither moved nor given more memory than they need.
    void reserve(size_t size) { bytes_.reserve(size); }
    // The bytes read and not yet consumed.
    const std::string& bytes() const { return bytes_; }
    // Hands the bytes read over to the caller, without a copy.
    std::string takeBytes() { return std::move(bytes_); }
    // Drops the first `count` bytes once they are used, so a long file can be
    // read through a buffer of the size of one piece.
    void consume(size_t count) { bytes_.erase(0, count); }

private:
    // After a read that came short (the whole file, when its size was known), one
    // byte is enough to find the end, and it fits in the room the read made; a file
    // that grew meanwhile is read on in large pieces.
    static size_t nextPiece(size_t asked, size_t got) { return got < asked ? 1 : 65536; }

    std::string path_;
    intptr_t handle_;
    int openError_ = 0;
    bool ended_ = false;
    std::string bytes_;
};

// A file replaced whole: the bytes go to a temporary file in the same folder,
// which commit() then moves over the old file in one step, so a failed or
// interrupted save leaves the old content intact; a file being read (ReadingFile)
// is replaced under its reader, who reads on in the old content. A read-only file
// is not replaced. Failures raise EFCreateError "ファイル %s を作成できません"; a
// replacement dropped before commit() removes its temporary file.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void write(std::string_view bytes);
    void commit();

private:
    [[noreturn]] void fail();
    void abandon();

    std::string path_;
    std::string temporary_;
    intptr_t handle_;
    bool finished_ = false;
};

// Reads the whole file. Raises EFOpenError "ファイル %s は開けません" when it
// cannot be opened or read.
std::string readAll(const std::string& path);

// Reads the whole file into the caller's memory, which `room(size)` gives: at least
// `size` bytes, keeping what was read into it before (the file may grow while it
// is read). Returns the number of bytes read. Raises as readAll does, and
// std::bad_alloc when `room` gives no memory. The file is read in pieces of at most
// `piece` bytes, `betweenPieces` called before each; what it raises ends the read.
size_t readAllInto(const std::string& path, const std::function<char*(size_t)>& room,
                   const std::function<void()>& betweenPieces = {}, size_t piece = SIZE_MAX);

// Writes the file whole through a ReplacingFile.
void writeAllReplacing(const std::string& path, const std::string& bytes);

// True when a file (not a folder) exists at the path.
bool fileExists(const std::string& path);

// Deletes a file; false when it could not be deleted.
bool deleteFile(const std::string& path);

}  // namespace files
