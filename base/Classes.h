// TStringList: an ordered list of texts, loaded from and saved to text files in
// the ANSI code page.
#pragma once

#include <string>
#include <vector>

namespace files {
class ReadingFile;
class ReplacingFile;
}  // namespace files

class TStringList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Strings(int index) const;
    void SetStrings(int index, const std::string& text);
    const std::string& operator[](int index) const { return Strings(index); }

    int Add(const std::string& text);
    void Insert(int index, const std::string& text);
    void Delete(int index);
    void Clear() { items_.clear(); }
    void Assign(const TStringList& other) { items_ = other.items_; }
    // Takes the texts given, without copying them.
    void Assign(std::vector<std::string>&& items) { items_ = std::move(items); }

    // The first entry equal to the text byte for byte, or -1.
    int IndexOf(const std::string& text) const;

    // "name=value" entries: the name is the part before the first "=".
    std::string Names(int index) const;
    // The text after "name=" of the first entry whose name equals the given name,
    // ignoring case in the user's locale; "" when there is none.
    std::string Values(const std::string& name) const;
    int IndexOfName(const std::string& name) const;

    // Ascending, ignoring case in the user's locale (AnsiCompareText).
    void Sort();

    // A line ends at CR, LF or CR LF; reading stops at the first NUL byte; a file
    // ending with a line end has no empty last line. Raises EFOpenError
    // "ファイル %s は開けません" and keeps the list when the file cannot be read.
    void LoadFromFile(const std::string& path);
    // The same from where the open file has been read to, the bytes read and not
    // consumed first.
    void LoadFromReading(files::ReadingFile& file);
    // Every line, the last too, ends with CR LF; the file is replaced whole.
    void SaveToFile(const std::string& path) const;

    // The same line rules on the file's raw bytes (ANSI code page).
    void SetAnsiText(const std::string& bytes);
    std::string AnsiText() const;

    const std::vector<std::string>& Items() const { return items_; }

private:
    void checkIndex(int index, int limit) const;
    std::vector<std::string> items_;
};

// Writes every line followed by CR LF in the ANSI code page, a block of lines at a
// time, so a long list needs no copy of its whole text.
void WriteAnsiLines(const std::vector<std::string>& lines, files::ReplacingFile& file);
