// TIniFile: a settings file in the private-profile (INI) format, read and written
// key by key. Texts are UTF-8. The file is in the ANSI code page, as older versions
// wrote it, until a write brings a text the code page cannot hold (a group name in
// another script): the file then turns into UTF-16 LE behind its byte-order mark
// (kUtf16Mark), the form the platform's private-profile functions read and keep
// natively, and stays so. Both forms are read.
//
// Reads never fail: a missing file, section or key gives the default, a key present
// with an empty value gives "". At most 2047 bytes (ANSI) of a value are read; a
// character the code page cannot hold counts as many bytes as it takes UTF-16 units.
//
// Writes are made safe against crashes: the first write of an object copies the file
// to a temporary file in the same folder and every write goes there; UpdateFile then
// puts the temporary file in place of the real one in one step. A kill or a crash
// before that leaves the old file whole. The bytes are those the platform's
// private-profile functions write (a new file gets its sections in the order of the
// first writes, ANSI code page, no byte-order mark, CR LF; or the same lines in
// UTF-16 LE behind the mark).
//
//     TIniFile ini(store::SettingsFilePath(basePath));
//     ini.WriteInteger("Time", "Count", 20);   // raises EIniFileException
//     ini.UpdateFile();                         // the file is replaced here
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The byte-order mark that opens a settings file in UTF-16 LE.
constexpr std::string_view kUtf16Mark{"\xFF\xFE", 2};

class TIniFile {
public:
    // Touches no file.
    explicit TIniFile(std::string fileName);
    // Puts pending writes in place when UpdateFile was not called (failures are
    // ignored here) and removes the temporary file.
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    // The value in the integer text form (StrToIntDef), or the default.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;

    // Raise EIniFileException "%s に書き込めません" (the file's path) when the file,
    // or its folder, cannot be written (a read-only file included).
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Puts the written content in place of the file in one step. Raises
    // EIniFileException when that fails, so that no write is lost unreported.
    void UpdateFile();

private:
    [[noreturn]] void raiseWriteError() const;
    // The value as read, cut to what the platform's 2048-byte buffer holds.
    static std::string cutToValueLimit(const std::string& value);
    void beginWriting();
    // Turns the working copy into UTF-16 LE before a text the code page cannot hold
    // is written; a working copy already in that form stays as it is.
    void holdAnyText(const std::string& section, const std::string& key, const std::string& value);
    bool commit();
    void discardWorkingCopy();
    std::string readPath() const;

    std::string fileName_;
    // The temporary copy that receives the writes; empty until the first write.
    std::string workingCopy_;
};
