#include "framework/rtl/IniFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "framework/rtl/Classes.h"

namespace rtl {

namespace {

// The lines of an ini file, read in pieces: only the line in hand is kept. A UTF-8 byte-order
// mark at the start goes, and a carriage return before a line break. At most MaxIniFileSize bytes
// are read; whether there were more is told by TooLarge.
class LineReader {
public:
    explicit LineReader(TStream& stream) : FStream(stream) {}
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its break; false at the end.
    bool Next(String& line)
    {
        line.clear();
        while (FAt < FCount || Fill()) {
            const char* begin = FPiece + FAt;
            const auto* end = static_cast<const char*>(std::memchr(begin, '\n', size_t(FCount - FAt)));
            if (!end) {
                line.append(begin, size_t(FCount - FAt));
                FAt = FCount;
                continue;
            }
            line.append(begin, size_t(end - begin));
            FAt = end - FPiece + 1;
            return Finish(line);
        }
        // The last line may lack its break.
        return !line.empty() && Finish(line);
    }

    int64_t BytesRead() const { return FTotal; }
    bool TooLarge() const { return FTooLarge; }

private:
    static bool Finish(String& line)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

    bool Fill()
    {
        if (FEnd) return false;
        if (FTotal == MaxIniFileSize) {
            char probe;
            FTooLarge = FStream.Read(&probe, 1) > 0;
            FEnd = true;
            return false;
        }
        const int64_t n = FStream.Read(FPiece, std::min<int64_t>(sizeof FPiece, MaxIniFileSize - FTotal));
        if (n <= 0) {
            FEnd = true;
            return false;
        }
        FAt = FTotal == 0 && n >= 3 && std::memcmp(FPiece, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
        FCount = n;
        FTotal += n;
        return true;
    }

    TStream& FStream;
    char FPiece[1 << 14];
    int64_t FAt = 0, FCount = 0, FTotal = 0;
    bool FEnd = false, FTooLarge = false;
};

// Collects what is written into pieces, so that a file of many short lines is not written a line
// at a time.
class PieceWriter {
public:
    explicit PieceWriter(TStream& out) : FOut(out) {}
    void Text(const String& text)
    {
        FPiece += text;
        if (FPiece.size() >= PieceSize) Flush();
    }
    void Line(const String& line)
    {
        Text(line);
        Text("\n");
    }
    void Flush()
    {
        FOut.WriteBuffer(FPiece.data(), int64_t(FPiece.size()));
        FPiece.clear();
    }

private:
    static constexpr size_t PieceSize = 1 << 16;
    TStream& FOut;
    String FPiece;
};

bool SameName(const String& a, const String& b) { return SameText(a, b) || AnsiUpperCase(a) == AnsiUpperCase(b); }

// The section name of a header line "[name]", or nothing.
std::optional<String> SectionOf(const String& line)
{
    const String t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const size_t close = t.find(']');
    return Trim(t.substr(1, close == String::npos ? String::npos : close - 1));
}

// The key of a line "key=value", or nothing.
std::optional<String> KeyOf(const String& line, String* value = nullptr)
{
    const size_t eq = line.find('=');
    if (eq == String::npos) return std::nullopt;
    if (value) *value = Trim(line.substr(eq + 1));
    return Trim(line.substr(0, eq));
}

// A line break inside a name or value would end the line early and let the rest read as
// lines of their own.
String OneLine(String text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

bool IsBlank(const String& line) { return Trim(line).empty(); }

// The line of the key in the first section of that name; the section ends at the next header.
std::optional<String> FindKeyLine(LineReader& lines, const String& section, const String& key)
{
    bool inSection = false;
    for (String line; lines.Next(line);) {
        if (auto name = SectionOf(line)) {
            if (inSection) break;
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        auto name = KeyOf(line);
        if (name && SameName(*name, key)) return line;
    }
    return std::nullopt;
}

// Copies the lines (none for a new file) with the entry in its place: over the key's line in the
// first section of that name, else after that section's last line that is not blank, else in a
// new section at the end.
void CopyWithEntry(LineReader* lines, PieceWriter& out, const String& section, const String& key, const String& entry)
{
    bool inSection = false, done = false;
    String blanks;  // blank lines at the section's end so far: a new key goes before them
    for (String line; lines && lines->Next(line);) {
        if (!done) {
            if (auto name = SectionOf(line)) {
                if (inSection) {
                    out.Line(entry);
                    out.Text(blanks);
                    done = true;
                } else {
                    inSection = SameName(*name, section);
                }
            } else if (inSection) {
                if (IsBlank(line)) {
                    blanks += line + "\n";
                    continue;
                }
                out.Text(blanks);
                blanks.clear();
                auto name = KeyOf(line);
                if (name && SameName(*name, key)) {
                    out.Line(entry);
                    done = true;
                    continue;
                }
            }
        }
        out.Line(line);
    }
    if (!done) {
        if (!inSection) out.Line("[" + OneLine(section) + "]");
        out.Line(entry);
        out.Text(blanks);
    }
    out.Flush();
}

// The file opened for reading, or nothing when it cannot be.
std::unique_ptr<TFileStream> OpenForReading(const String& fileName)
{
    try {
        return std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone);
    } catch (const Exception&) {
        return nullptr;
    }
}

[[noreturn]] void RaiseUnableToWrite(const String& fileName)
{
    throw EIniFileException(Format("Unable to write to %s", {fileName}));
}

}  // namespace

String TIniFile::ReadString(const String& section, const String& key, const String& def) const
{
    const auto file = OpenForReading(FFileName);
    if (!file || file->Size() > MaxIniFileSize) return def;
    LineReader lines(*file);
    const auto line = FindKeyLine(lines, section, key);
    if (!line) return def;
    String value;
    KeyOf(*line, &value);
    // The profile functions drop one pair of quotes around a value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

int TIniFile::ReadInteger(const String& section, const String& key, int def) const
{
    return StrToIntDef(ReadString(section, key, ""), def);
}

void TIniFile::WriteString(const String& section, const String& key, const String& value)
{
    const String entry = OneLine(key) + "=" + OneLine(value);
    const auto old = OpenForReading(FFileName);
    struct stat st {};
    // A file that is there but cannot be read is not overwritten.
    if (!old && lstat(FFileName.c_str(), &st) == 0) RaiseUnableToWrite(FFileName);
    const int64_t size = old ? old->Size() : 0;
    if (size < 0 || size > MaxIniFileSize) RaiseUnableToWrite(FFileName);
    if (old) {
        // A file that already says so is left as it is: nothing to write, and no wait for the disk.
        LineReader lines(*old);
        if (FindKeyLine(lines, section, key) == entry) return;
        old->SetPosition(0);
    }
    try {
        SaveFileSafely(FFileName, [&](TStream& out) {
            PieceWriter writer(out);
            std::optional<LineReader> lines;
            if (old) lines.emplace(*old);
            CopyWithEntry(lines ? &*lines : nullptr, writer, section, key, entry);
            // A file that grew, shrank or failed while it was copied is not replaced by part of it.
            if (lines && (lines->TooLarge() || lines->BytesRead() != size)) RaiseUnableToWrite(FFileName);
        });
    } catch (const Exception&) {
        RaiseUnableToWrite(FFileName);
    }
}

void TIniFile::WriteInteger(const String& section, const String& key, int value)
{
    WriteString(section, key, IntToStr(value));
}

}  // namespace rtl
