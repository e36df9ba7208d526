/*
 * Holds the runtime helpers the other units call: range-checked integer casts and rounding, text
 * parsing, case changes and a small Format, path splitting, file system queries, conversions
 * between day-count dates and civil dates, locale setup, and file facts. Text is handled as UTF-8
 * where case matters; malformed bytes pass through unchanged. Dates are doubles counting days from
 * 1899-12-30, converted through a count of days since 1970-01-01. Private-folder checks and file
 * facts go through FindNamedFile, so the symbolic-link rule holds there, while the other queries
 * use plain stat, lstat and opendir. InitLocale sets the process locales; the UTF-8 case locale is
 * made on first use and kept.
 */
#include "framework/rtl/SysUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <locale>

#include "framework/rtl/NamedFiles.h"

namespace rtl {

// ---- exceptions -------------------------------------------------------------------------

void RaiseListIndexError(int64_t index)
{
    // Only the exception type differs from RaiseStringListIndexError; %d receives the index
    // already turned to text.
    throw EListError(Format("List index out of bounds (%d)", {static_cast<long long>(index)}));
}

void RaiseStringListIndexError(int64_t index)
{
    throw EStringListError(Format("List index out of bounds (%d)", {static_cast<long long>(index)}));
}

// ---- checked conversions --------------------------------------------------------------

template <class Target>
Target CheckedCast(int64_t value)
{
    using L = std::numeric_limits<Target>;
    // Negative values are refused first, so the cast to uint64_t compares magnitudes only:
    // CheckedCast<uint8_t>(256) throws, 255 passes, and for uint64_t every non-negative value
    // passes.
    if constexpr (std::is_unsigned_v<Target>) {
        if (value < 0 || static_cast<uint64_t>(value) > static_cast<uint64_t>(L::max()))
            throw ERangeError();
    } else {
        // Both bounds are widened to int64_t; for CheckedCast<int64_t> no value can fail.
        if (value < static_cast<int64_t>(L::min()) || value > static_cast<int64_t>(L::max()))
            throw ERangeError();
    }
    return static_cast<Target>(value);
}

// The template body is only in this file, so these eight types are the targets other files can
// link against.
template int8_t CheckedCast<int8_t>(int64_t);
template uint8_t CheckedCast<uint8_t>(int64_t);
template int16_t CheckedCast<int16_t>(int64_t);
template uint16_t CheckedCast<uint16_t>(int64_t);
template int32_t CheckedCast<int32_t>(int64_t);
template uint32_t CheckedCast<uint32_t>(int64_t);
template int64_t CheckedCast<int64_t>(int64_t);
template uint64_t CheckedCast<uint64_t>(int64_t);

// ---- rounding ---------------------------------------------------------------------------

namespace {

// 2^63 is exactly representable; anything at or beyond it does not fit an int64_t.
constexpr long double kInt64Limit = 9223372036854775808.0L;

// The test is written as a negated range, so NaN, failing every comparison, throws too; -2^63
// itself is accepted, 2^63 is not.
int64_t ToInt64(long double whole)
{
    if (!(whole >= -kInt64Limit && whole < kInt64Limit))  // also catches NaN
        throw ERangeError();
    return static_cast<int64_t>(whole);
}

}  // namespace

// nearbyint rounds in the current mode, which is round-to-nearest-even unless changed.
int64_t Round(double value) { return ToInt64(std::nearbyint(value)); }
// In the default mode halves go to the even neighbour: 2.5f gives 2, 3.5f gives 4.
int64_t Round(float value) { return ToInt64(std::nearbyintf(value)); }
int64_t Round(long double value) { return ToInt64(std::nearbyintl(value)); }
// Drops the fraction toward zero: -2.7 gives -2.
int64_t Trunc(double value) { return ToInt64(std::trunc(value)); }
int64_t Trunc(long double value) { return ToInt64(std::trunc(value)); }

// ---- strings ----------------------------------------------------------------------------

String IntToStr(int64_t value) { return std::to_string(value); }

// Works on the two's complement bits, so -1 gives sixteen F digits; digits only pads with zeros,
// never cuts, and is capped at 16: IntToHex(255, 4) gives 00FF, and 0 still gives one digit
// through the do-while.
String IntToHex(int64_t value, int digits)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    uint64_t bits = static_cast<uint64_t>(value);
    String text;
    do {
        text.insert(text.begin(), kHex[bits & 15]);
        bits >>= 4;
    } while (bits != 0);
    if (digits > 16) digits = 16;
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}

namespace {

// Every control byte counts as blank; the unsigned cast keeps bytes above 0x7F from counting.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Accepts blanks around the text, then an optional sign, then $ or 0x for hexadecimal; the sign
// comes before the prefix, so -$10 gives -16.
bool TryStrToInt(const String& text, int& value)
{
    const String s = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, is refused.
    if (i >= s.size()) return false;

    // Decimal text must fit the signed range; hexadecimal text may use all 32 bits, as the
    // framework's conversion does ($FFFFFFFF is -1).
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int digit = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checking after each digit keeps magnitude below 2^36, so it never overflows: 2147483648
        // fails, while -2147483648 fits the larger negative limit.
        if (magnitude > limit) return false;
    }
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negating in unsigned 32 bits avoids signed overflow: -2147483648 keeps bits 0x80000000 and
    // becomes INT_MIN, and $FFFFFFFF becomes -1.
    const uint32_t signedBits = negative ? 0u - bits : bits;
    value = static_cast<int32_t>(signedBits);
    return true;
}

// The message names the text as given, blanks included.
int StrToInt(const String& text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(Format("'%s' is not a valid integer value", {text}));
    return value;
}

int StrToIntDef(const String& text, int def)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : def;
}

// Empty or all-blank text gives an empty string.
String Trim(const String& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first])) ++first;
    while (last > first && IsBlank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// ASCII letters only; every other byte, UTF-8 included, is left as it is.
String UpperCase(const String& text)
{
    String result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// Byte by byte after folding ASCII letters, so texts of different byte lengths never match.
bool SameText(const String& a, const String& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

namespace {

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when it is not well formed.
size_t DecodeUtf8(const String& text, size_t i, char32_t& cp)
{
    // Lead bytes C0, C1 and F5 upward are refused at once, since they can only start overlong or
    // out-of-range sequences.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    size_t len;
    if (b0 < 0x80) { cp = b0; return 1; }
    if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
    else return 0;
    // A sequence cut off by the end of text counts as malformed.
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 80 decodes to 0, below
    // the three-byte minimum 0x800, and returns 0.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Length is chosen by the code point's size: U+00E9 becomes C3 A9.
void EncodeUtf8(char32_t cp, String& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Case tables of a UTF-8 locale, independent of the process locale.
locale_t Utf8Locale()
{
    // Made once, on first call, under the static's thread-safe start; both common spellings are
    // tried, and a null result leaves AnsiUpperCase with ASCII only.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return loc;
}

}  // namespace

// ASCII is changed by hand, the rest through the UTF-8 locale; a malformed byte is copied alone
// and decoding resumes at the next byte. The result may differ in byte length, since an upper-case
// form can take a different number of bytes.
String AnsiUpperCase(const String& text)
{
    const locale_t loc = Utf8Locale();
    String result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {  // not UTF-8: kept as it is
            result += text[i++];
            continue;
        }
        if (cp >= 'a' && cp <= 'z')
            cp = cp - 'a' + 'A';
        else if (cp >= 0x80 && loc)
            cp = static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
        EncodeUtf8(cp, result);
        i += len;
    }
    return result;
}

// ---- format -------------------------------------------------------------------------------

String Format(const String& pattern, std::initializer_list<FormatArg> args)
{
    // Building the exception in one place puts the whole pattern in every message.
    const auto invalid = [&]() -> EConvertError {
        return EConvertError("Format '" + pattern + "' invalid or incompatible with argument");
    };
    String out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A % at the very end is refused; %% writes one percent sign.
        if (++i >= pattern.size()) throw invalid();
        if (pattern[i] == '%') {
            out += '%';
            continue;
        }
        // [-][width][.precision] then s or d
        bool left = false;
        if (pattern[i] == '-') { left = true; ++i; }
        size_t width = 0, precision = 0;
        bool hasPrecision = false;
        // Digits stop being read once the value reaches 10000, so width stays below 100000; a
        // longer run leaves a digit where the kind is expected, and the pattern is refused.
        while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && width < 10000)
            width = width * 10 + static_cast<size_t>(pattern[i++] - '0');
        if (i < pattern.size() && pattern[i] == '.') {
            hasPrecision = true;
            ++i;
            while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && precision < 10000)
                precision = precision * 10 + static_cast<size_t>(pattern[i++] - '0');
        }
        if (i >= pattern.size()) throw invalid();
        // Setting bit 0x20 lets S and D stand for s and d.
        const char kind = static_cast<char>(pattern[i] | 0x20);
        // Too few arguments is an error; arguments left over are ignored.
        if ((kind != 's' && kind != 'd') || next == args.end()) throw invalid();
        // Arguments arrive as text, so %d pads without checking for digits.
        String text = (next++)->text;
        // For %s precision cuts: %.3s of abcdef gives abc.
        if (kind == 's' && hasPrecision && text.size() > precision) {
            text.resize(precision);
        } else if (kind == 'd' && hasPrecision) {
            const bool negative = !text.empty() && text[0] == '-';
            const size_t digits = text.size() - (negative ? 1 : 0);
            if (digits < precision)
                text.insert(negative ? 1 : 0, precision - digits, '0');
        }
        // Spaces pad to the width, on the left unless - was given: %-5s of ab gives ab and three
        // spaces.
        if (text.size() < width)
            text = left ? text + String(width - text.size(), ' ') : String(width - text.size(), ' ') + text;
        out += text;
    }
    return out;
}

// ---- paths --------------------------------------------------------------------------------

String ExtractFilePath(const String& path)
{
    // Keeps the delimiter; a name without one gives an empty string.
    const size_t slash = path.rfind(PathDelim);
    return slash == String::npos ? String() : path.substr(0, slash + 1);
}

// Unlike ExtractFilePath the last delimiter is dropped, except at the root: where PathDelim is /,
// /a/b gives /a and /b gives /.
String ExtractFileDir(const String& path)
{
    const size_t slash = path.rfind(PathDelim);
    if (slash == String::npos) return String();
    // The root keeps its delimiter.
    if (slash > 0 && path[slash - 1] != PathDelim) return path.substr(0, slash);
    return path.substr(0, slash + 1);
}

// The whole path when it has no delimiter; empty when it ends with one.
String ExtractFileName(const String& path)
{
    const size_t slash = path.rfind(PathDelim);
    return slash == String::npos ? path : path.substr(slash + 1);
}

namespace {

// Index of the extension's dot within path, or npos when the file-name part has none.
size_t ExtensionDot(const String& path)
{
    // A dot that comes before the last delimiter belongs to a folder name, so the file has no
    // extension.
    const size_t dot = path.rfind('.');
    if (dot == String::npos) return dot;
    const size_t slash = path.rfind(PathDelim);
    if (slash != String::npos && slash > dot) return String::npos;
    return dot;
}

}  // namespace

String ExtractFileExt(const String& path)
{
    const size_t dot = ExtensionDot(path);
    return dot == String::npos ? String() : path.substr(dot);
}

// ext is appended as given, so it carries its own dot; an empty ext removes the extension.
String ChangeFileExt(const String& path, const String& ext)
{
    const size_t dot = ExtensionDot(path);
    return (dot == String::npos ? path : path.substr(0, dot)) + ext;
}

String IncludeTrailingPathDelimiter(const String& path)
{
    // An empty path becomes the delimiter alone.
    if (!path.empty() && path.back() == PathDelim) return path;
    return path + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& path)
{
    // A lone delimiter is the root and is kept.
    if (path.size() > 1 && path.back() == PathDelim) return path.substr(0, path.size() - 1);
    return path;
}

String GetCurrentDir()
{
    String buffer(PATH_MAX, '\0');
    // Any getcwd failure gives an empty string.
    if (!getcwd(buffer.data(), buffer.size())) return String();
    // Shrinks the buffer to the text before its terminating zero.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

String ExecutableFolder()
{
    String buffer(PATH_MAX, '\0');
    // readlink neither ends the text with zero nor reports cutting, so a result filling the buffer
    // is taken as cut off and the current folder is used.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return IncludeTrailingPathDelimiter(GetCurrentDir());
    buffer.resize(static_cast<size_t>(n));
    return ExtractFilePath(buffer);
}

String TempFolder()
{
    // TMPDIR only when set and non-empty; trailing delimiters are trimmed, but a lone delimiter
    // stays.
    const char* env = std::getenv("TMPDIR");
    String folder = env && *env ? env : "/tmp";
    while (folder.size() > 1 && folder.back() == PathDelim) folder.pop_back();
    return folder;
}

// ---- file system ----------------------------------------------------------------------------

namespace {

bool IsRegularFile(const String& path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file counts.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool NameTaken(const String& path)
{
    struct stat st {};
    // lstat describes the name itself, so a dangling link takes a name too.
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool FileExists(const String& path)
{
    if (IsRegularFile(path)) return true;
    struct stat link {}, target {};
    // Besides a regular file, a link whose target cannot be reached counts as existing, as
    // FindNamedFile treats it for writing; a link to a folder does not.
    return !path.empty() && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && stat(path.c_str(), &target) != 0;
}

bool DirectoryExists(const String& path)
{
    struct stat st {};
    // Follows links, so a link to a folder counts.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsPrivateFolder(const String& path)
{
    // Reached by the link rule: another user's link may point anywhere, the user's own folders
    // included.
    try {
        // Refused links, missing names and other errors give false rather than an exception.
        const TNamedFile folder = FindNamedFile(path, TNameUse::Read);
        const struct stat& st = folder.Facts;
        // Private means a folder the effective user owns that neither group nor others may write.
        return folder.Exists && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
               (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    } catch (const Exception&) {
        return false;
    }
}

// mkdir fails when the name is taken or the parent is missing; the umask narrows 0777.
bool CreateDir(const String& path) { return !path.empty() && mkdir(path.c_str(), 0777) == 0; }

// 0700 lets the umask only narrow it further, never widen it.
bool CreatePrivateDir(const String& path) { return !path.empty() && mkdir(path.c_str(), 0700) == 0; }

// unlink removes a link itself, not what it points to.
bool DeleteFile(const String& path) { return !path.empty() && unlink(path.c_str()) == 0; }

namespace {

std::u32string CodePoints(const String& text)
{
    std::u32string result;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8(text, i, cp);
        // A malformed byte becomes a code point of its own value, so bad UTF-8 still matches byte
        // for byte.
        result += len ? cp : static_cast<unsigned char>(text[i]);
        i += len ? len : 1;
    }
    return result;
}

bool WildcardMatch(const std::u32string& mask, const std::u32string& name)
{
    // star remembers the last * in mask and resume the name position it stands for; on a mismatch
    // the star takes one more character and matching resumes after it.
    size_t m = 0, n = 0, star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == U'*') {
            star = m++;
            resume = n;
        } else if (star != std::u32string::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == U'*') ++m;
    return m == mask.size();
}

}  // namespace

namespace {

// The visible names of folder that match mask and that `take` accepts (given the full path).
template <class Take>
std::vector<String> FindNames(const String& folder, const String& mask, Take take)
{
    std::vector<String> names;
    // An empty folder means the current one; a folder that cannot be opened gives no names.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    // *.* counts as *, so names without a dot match too; mask and names are both upper-cased, so
    // case is ignored.
    const std::u32string pattern = CodePoints(AnsiUpperCase(mask == "*.*" ? String("*") : mask));
    const String prefix = folder.empty() ? String() : IncludeTrailingPathDelimiter(folder);
    while (const dirent* entry = readdir(dir)) {
        const String name = entry->d_name;
        // Names starting with a dot are skipped, . and .. among them.
        if (name.empty() || name[0] == '.') continue;
        if (!WildcardMatch(pattern, CodePoints(AnsiUpperCase(name)))) continue;
        if (take(prefix + name)) names.push_back(name);
    }
    closedir(dir);
    // The order is fixed whatever order readdir gives.
    std::ranges::sort(names);  // byte order: a string compares its chars as unsigned
    return names;
}

}  // namespace

std::vector<String> FindFiles(const String& folder, const String& mask)
{
    // Only names that stat as regular files, links to them included.
    return FindNames(folder, mask, IsRegularFile);
}

std::vector<String> FindEntries(const String& folder, const String& mask)
{
    // Every visible matching name, folders included.
    return FindNames(folder, mask, [](const String&) { return true; });
}

// ---- dates -----------------------------------------------------------------------------------

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 1970-01-01 to the framework's day 0, 1899-12-30.
constexpr int64_t kUnixDayOfEpoch = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Years are counted from March, so a leap day falls at a year's end.
    y -= m <= 2;
    // Floor division for negative years, so every era is a full 400 years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of a year starting in March: March gives 0, January gives 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, so 1970-01-01 gives 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removes the leap days inside the era before dividing by 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the civil year after the March-based one.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

}  // namespace

TDateTime SystemTimeToDateTime(const TSystemTime& st)
{
    // Subtracting the negative offset moves day 0 to 1899-12-30: 1970-01-01 gives 25569.
    const int64_t days = DaysFromCivil(st.Year, st.Month, st.Day) - kUnixDayOfEpoch;
    const int64_t ms = ((static_cast<int64_t>(st.Hour) * 60 + st.Minute) * 60 + st.Second) * 1000 + st.Milliseconds;
    // 12:00 gives 0.5, so 1970-01-01 12:00 becomes 25569.5, and 1899-12-29 06:00 becomes -1.25.
    const double fraction = static_cast<double>(ms) / kMsPerDay;
    // Before day 0 the fraction counts away from zero, as the framework encodes it.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

TSystemTime DateTimeToSystemTime(TDateTime dt)
{
    // The 1e9-day bound keeps the casts to int64_t and to int years in range.
    if (!std::isfinite(dt) || std::fabs(dt) > 1e9) throw ERangeError();
    int64_t days = static_cast<int64_t>(std::trunc(dt));
    // The fraction is taken as a magnitude, decoding negatives as encoded: -1.25 gives day -1 at
    // 06:00.
    int64_t ms = std::llround(std::fabs(dt - static_cast<double>(days)) * kMsPerDay);
    // Rounding to the millisecond can reach a full day, which goes to the following day, as after
    // day -1 comes day 0.
    if (ms >= kMsPerDay) {  // rounded up to midnight of the next day
        ms -= kMsPerDay;
        days += 1;
    }
    TSystemTime st;
    CivilFromDays(days + kUnixDayOfEpoch, st.Year, st.Month, st.Day);
    st.Milliseconds = static_cast<int>(ms % 1000);
    st.Second = static_cast<int>(ms / 1000 % 60);
    st.Minute = static_cast<int>(ms / 60000 % 60);
    // At most 23, after the roll-over above.
    st.Hour = static_cast<int>(ms / 3600000);
    return st;
}

String DateTimeToStr(TDateTime dt)
{
    // Throws ERangeError for dates DateTimeToSystemTime refuses.
    const TSystemTime st = DateTimeToSystemTime(dt);
    std::tm tm{};
    tm.tm_year = st.Year - 1900;
    tm.tm_mon = st.Month - 1;
    tm.tm_mday = st.Day;
    tm.tm_hour = st.Hour;
    tm.tm_min = st.Minute;
    tm.tm_sec = st.Second;
    const int64_t unixDays = DaysFromCivil(st.Year, st.Month, st.Day);
    // 1970-01-01 has weekday 4; adding 7 keeps negative remainders in range: day -1 gives 3.
    tm.tm_wday = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(unixDays - DaysFromCivil(st.Year, 1, 1));
    // Leaves daylight saving unknown, as nothing here looks it up.
    tm.tm_isdst = -1;

    const auto format = [&](const char* spec) {
        char buffer[256];
        // strftime returns 0 when the text does not fit, giving an empty part.
        const size_t n = std::strftime(buffer, sizeof buffer, spec, &tm);
        return String(buffer, n);
    };
    String text = format("%x");
    // The time is added only when the date has one.
    if (st.Hour != 0 || st.Minute != 0 || st.Second != 0 || st.Milliseconds != 0)
        text += " " + format("%X");
    return text;
}

void InitLocale()
{
    // Dates, times and character classes follow the user; numbers keep the C form, so that
    // text written and parsed by the program does not change with the locale.
    try {
        // std::locale("") throws when the environment names a locale unknown here.
        std::locale::global(std::locale(std::locale(""), std::locale::classic(), std::locale::numeric));
    } catch (const std::exception&) {
        // An unknown locale in the environment: keep the classic one.
    }
    // The C locale gets the same treatment, falling back to C.UTF-8.
    if (!setlocale(LC_ALL, "")) setlocale(LC_ALL, "C.UTF-8");
    setlocale(LC_NUMERIC, "C");
}

// ---- file facts -------------------------------------------------------------------------------

namespace {

TSystemTime LocalTime(int64_t seconds, uint32_t nanoseconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    TSystemTime st;
    // A failed conversion gives the default TSystemTime.
    if (!localtime_r(&t, &tm)) return st;
    st.Year = tm.tm_year + 1900;
    st.Month = tm.tm_mon + 1;
    st.Day = tm.tm_mday;
    st.Hour = tm.tm_hour;
    st.Minute = tm.tm_min;
    st.Second = tm.tm_sec;
    // Nanoseconds are cut, not rounded, to milliseconds.
    st.Milliseconds = static_cast<int>(nanoseconds / 1000000);
    return st;
}

}  // namespace

TFileFacts FindFileFacts(const String& path)
{
    TFileFacts facts;
    TNamedFile named;
    try {
        // Found stays false when the rule refuses a link or the name is missing; no Exception
        // leaves here.
        named = FindNamedFile(path, TNameUse::Read);
    } catch (const Exception&) {
        return facts;
    }
    struct statx sx {};
    // Looked up by the open folder and name, and not followed, so the facts are of what
    // FindNamedFile reached.
    if (statx(named.Folder.Get(), named.Name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
              STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return facts;
    facts.Found = true;
    facts.Size = static_cast<int64_t>(sx.stx_size);
    facts.Modified = LocalTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    // Files whose birth time the file system does not give take their modified time as created.
    facts.Created = (sx.stx_mask & STATX_BTIME) ? LocalTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : facts.Modified;
    return facts;
}

}  // namespace rtl
