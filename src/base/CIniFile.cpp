/*
 * Parses INI text into Line records, one per input line, and lets callers read, list and change
 * settings in it. Each record keeps the line's text, the section it sits in, and whether it is a
 * header or an entry with a trimmed key and raw value. Lookups find the first header of a section
 * by a case-blind name and scan forward to the next header. SetValue replaces or inserts records
 * so that Text writes every untouched line back verbatim. Load reads the file through CInputFile
 * with the INI size cap before parsing.
 */
#include "base/CIniFile.h"

#include "base/CInputFile.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The blanks Trim drops are space, tab and the other control whitespace, but not '\n'. Lines have
// already been split at '\n', and ParseProfileInt skips '\n' on its own.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// ASCII-only lowering that does not depend on the locale, so bytes above 127 compare as they are.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A pair is removed only when there are at least two characters and both ends hold the same quote.
// "\"a\"" gives a, while "'a\"" and a lone "\"" stay as they are.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool HasLineBreakOrNul(std::string_view text) {
    // The explicit length 3 keeps the NUL inside the set; without it the literal would end at the
    // NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Both kinds of name must not hold ']', which would close a header early. A key also must not be
// empty, hold '=', or start with '[' or ';', since Parse would read such a line as a header or
// comment, or split it at '='. A section may be empty, which means the nameless section.
bool ValidName(std::string_view name, bool isKey) {
    if (HasLineBreakOrNul(name) || name.find(']') != std::string_view::npos) {
        return false;
    }
    const std::string_view trimmed = CIniFile::Trim(name);
    // A byte-order mark is dropped when the file is read, so a name cannot start with one.
    if (trimmed.starts_with(kUtf8Bom)) {
        return false;
    }
    if (isKey && (trimmed.empty() || name.find('=') != std::string_view::npos ||
                  trimmed.front() == '[' || trimmed.front() == ';')) {
        return false;
    }
    return true;
}

}  // namespace

// Returns a narrower view of the same characters, so callers copy the result into a std::string
// before the source goes away.
std::string_view CIniFile::Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Lengths must match first: "Key" equals "KEY", but "Key" differs from "Key ", so callers trim
// before comparing.
bool CIniFile::NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

CIniFile CIniFile::Parse(std::string_view text) {
    CIniFile file;
    // Each save by some editors adds one more; a mark left in front of the first name would
    // make it a different name, and a value stored under the real one would not read back.
    while (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::string section;
    while (!text.empty()) {
        // Lines are split on '\n' and one trailing '\r' is dropped, so both LF and CR LF files
        // parse. A last line without '\n' is still taken, and a final '\n' adds no empty record.
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        Line line;
        line.text = std::string(raw);
        const std::string_view content = Trim(raw);
        if (!content.empty() && content.front() == '[') {
            // A header runs from '[' to the last ']'. So "[a]b]" names section "a]b", and "[a] ;
            // c" names "a". A line that starts with '[' but has no ']' is neither a header nor an
            // entry, and the current section goes on.
            const std::size_t close = content.rfind(']');
            if (close != std::string_view::npos) {
                section = std::string(Trim(content.substr(1, close - 1)));
                line.isHeader = true;
            }
        } else if (!content.empty() && content.front() != ';') {
            // Without '=' the whole content becomes the key, because substr(0, npos) takes
            // everything; the value then stays empty.
            const std::size_t equals = content.find('=');
            line.isEntry = true;
            line.key = std::string(Trim(content.substr(0, equals)));
            if (equals != std::string_view::npos) {
                line.value = std::string(Trim(content.substr(equals + 1)));
            }
        }
        // A header records the section it opens; blank and comment lines record the section they
        // sit in.
        line.section = section;
        file.lines_.push_back(std::move(line));
    }
    return file;
}

CIniFile CIniFile::Load(const std::filesystem::path& path) {
    std::string ignored;
    return Load(path, ignored);
}

CIniFile CIniFile::Load(const std::filesystem::path& path, std::string& error,
                        CInputFile::Links links) {
    error.clear();
    const CInputFile::Result file = CInputFile::Read(path, CInputFile::kIniLimit, links);
    // Only a refused read fills error. A missing file leaves it empty, and both give back an empty
    // document.
    if (file.status == CInputFile::Status::Refused) {
        error = file.error;
    }
    if (!file.Ok()) {
        return {};
    }
    return Parse(file.contents);
}

std::optional<std::size_t> CIniFile::FirstHeader(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].isHeader && NamesEqual(lines_[i].section, section)) {
            return i;
        }
    }
    return std::nullopt;
}

const CIniFile::Line* CIniFile::FindEntry(std::string_view section, std::string_view key) const {
    section = Trim(section);
    key = Trim(key);
    // Only the first section of the name counts, as for the Windows reader; the nameless
    // section before any header has no header line.
    std::size_t start = 0;
    if (!section.empty()) {
        const auto header = FirstHeader(section);
        if (!header) {
            return nullptr;
        }
        start = *header + 1;
    }
    // The scan stops at the next header of any name, so entries in a later repeat of the same
    // section are never found.
    for (std::size_t i = start; i < lines_.size() && !lines_[i].isHeader; ++i) {
        if (lines_[i].isEntry && NamesEqual(lines_[i].key, key)) {
            return &lines_[i];
        }
    }
    return nullptr;
}

std::optional<std::string> CIniFile::Value(std::string_view section, std::string_view key) const {
    const Line* line = FindEntry(section, key);
    if (line == nullptr) {
        return std::nullopt;
    }
    // Quotes are removed only here, so Line::value keeps them and a rewrite can reproduce the
    // text.
    return std::string(StripQuotes(line->value));
}

std::vector<std::string> CIniFile::Keys(std::string_view section) const {
    section = Trim(section);
    std::vector<std::string> keys;
    std::size_t start = 0;
    if (!section.empty()) {
        const auto header = FirstHeader(section);
        if (!header) {
            return keys;
        }
        start = *header + 1;
    }
    for (std::size_t i = start; i < lines_.size() && !lines_[i].isHeader; ++i) {
        // Lines with an empty key, such as "=x", are skipped. The linear check against the keys
        // collected so far keeps the first spelling: "Foo=1" followed by "FOO=2" gives only "Foo".
        if (!lines_[i].isEntry || lines_[i].key.empty()) {
            continue;
        }
        bool seen = false;
        for (const std::string& key : keys) {
            seen = seen || NamesEqual(key, lines_[i].key);
        }
        if (!seen) {
            keys.push_back(lines_[i].key);
        }
    }
    return keys;
}

bool CIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    // All checks come before any change, so a refused call leaves lines_ as it was.
    if (!ValidName(section, false) || !ValidName(key, true) || HasLineBreakOrNul(value)) {
        return false;
    }
    section = Trim(section);
    key = Trim(key);
    std::string written(value);
    // Quoting makes the value read back as given. " a" is written as "\" a\"", which Parse keeps
    // whole and Value unquotes to " a". "'x'" is written as "\"'x'\"", so Value returns 'x' with
    // its single quotes.
    if (Trim(value) != value || StripQuotes(value) != value) {
        written = "\"" + written + "\"";
    }
    Line entry;
    entry.section = std::string(section);
    entry.isEntry = true;
    entry.key = std::string(key);
    entry.value = written;
    entry.text = entry.key + "=" + written;

    if (const Line* found = FindEntry(section, key)) {
        // The entry keeps the spelling it has in the file.
        entry.key = found->key;
        entry.text = entry.key + "=" + written;
        // The pointer from FindEntry points into lines_, and nothing has changed lines_ since, so
        // its offset from data() is the index to replace.
        lines_[static_cast<std::size_t>(found - lines_.data())] = std::move(entry);
        return true;
    }
    std::optional<std::size_t> header;
    if (!section.empty()) {
        header = FirstHeader(section);
    }
    // A named section that does not exist yet is appended at the end, together with its first
    // entry.
    if (!section.empty() && !header) {
        Line head;
        head.section = std::string(section);
        head.isHeader = true;
        head.text = "[" + head.section + "]";
        lines_.push_back(std::move(head));
        lines_.push_back(std::move(entry));
        return true;
    }
    // After the section's last entry, so that blank lines and comments that follow it stay
    // in front of the next section.
    std::size_t at = header ? *header + 1 : 0;
    // Starting just after the header puts the first entry of an empty section directly under it.
    // For [A], ;c, x=1, blank, [B], the entry goes after x=1 and before the blank line.
    std::size_t insert = at;
    for (; at < lines_.size() && !lines_[at].isHeader; ++at) {
        if (lines_[at].isEntry) {
            insert = at + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(entry));
    return true;
}

// Every line, the last included, ends in '\n'. The '\r' of a CR LF file was dropped by Parse, so
// the text comes back with LF only.
std::string CIniFile::Text() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += '\n';
    }
    return text;
}

// Trace of "  -0x1F": the blanks are skipped, the minus is noted, and "0x" sets base 16. Digits 1
// and f give 31, which becomes -31. "0x" with nothing after it gives 0.
std::int32_t CIniFile::ParseProfileInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned base = 10;
    // A prefix needs a character after the '0', so "0" alone reads as decimal 0. The marker is
    // lowered, so "0B1" is binary 1.
    if (i + 1 < text.size() && text[i] == '0') {
        const char marker = Lower(text[i + 1]);
        if (marker == 'x') {
            base = 16;
        } else if (marker == 'o') {
            base = 8;
        } else if (marker == 'b') {
            base = 2;
        }
        if (base != 10) {
            i += 2;
        }
    }
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = Lower(text[i]);
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        // A letter beyond the base ends the number: "12a" in decimal gives 12.
        if (digit >= base) {
            break;
        }
        // Unsigned arithmetic wraps modulo 2^32, so "4294967297" gives 1 instead of overflowing.
        value = value * base + digit;
    }
    if (negative) {
        // Negating in unsigned gives 4294967295 for "-1", which the cast to 32 bits turns into -1.
        value = 0u - value;
    }
    return static_cast<std::int32_t>(value);
}
