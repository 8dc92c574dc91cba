/*
 * Splits the bytes into Line records at each LF, moving a CR that sits just before the LF into the
 * line's ending. Every lookup is a linear scan: findSection finds the header, sectionEnd bounds
 * its body, and findKey searches that body. value and set are both built on those three lookups.
 * text() joins each line's text and ending again, so lines that were never touched come out
 * unchanged.
 */
#include "settings/profile_text.h"

#include "platform/errors.h"

namespace pelicarta {

namespace {

bool isBlank(char c) {
    // 0x1A is the old end-of-file mark that the profile functions also skip.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1A';
}

// Returns a view into the caller's storage, so that storage must outlive the result.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Only ASCII letters are folded, so a name with bytes of 0x80 or above matches only byte for byte.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    // Folding keeps the length, so names of different sizes can never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// The name of a section header line ("[name]" after optional blanks, up to the
// last "]"), or nullopt for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view t = trimmed(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    // Taking the last "]" means "[a]b]" gives "a]b", and "  [Imagem] x" gives "Imagem". "[]" gives
    // an empty name.
    const std::size_t close = t.rfind(']');
    if (close == 0 || close == std::string_view::npos) return std::nullopt;
    return t.substr(1, close - 1);
}

bool isBlankLine(std::string_view line) { return trimmed(line).empty(); }

}  // namespace

// Empty input gives no lines. "a\n" gives one line ending in "\n", with no empty line after it,
// because the loop stops once the bytes run out. A CR that is not directly before an LF stays in
// the text.
ProfileText::ProfileText(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            lines_.push_back({std::string(bytes), {}});
            break;
        }
        std::string_view line = bytes.substr(0, lf);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.remove_suffix(1);
        lines_.push_back({std::string(line), cr ? "\r\n" : "\n"});
        bytes.remove_prefix(lf + 1);
    }
}

void ProfileText::insertLine(std::size_t at, std::string text) {
    // Without this, text() would join the added line onto the end of the unterminated one.
    if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = "\r\n";
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), "\r\n"});
}

std::optional<std::size_t> ProfileText::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i].text);
        if (name && sameName(*name, section)) return i;
    }
    return std::nullopt;
}

// The body is [header+1, end), where end is the next header line or lines_.size().
std::size_t ProfileText::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && !sectionName(lines_[i].text)) ++i;
    return i;
}

std::optional<ProfileText::KeyPlace> ProfileText::findKey(std::size_t header,
                                                          std::string_view key) const {
    const std::string_view wanted = trimmed(key);
    const std::size_t end = sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const std::string_view line = lines_[i].text;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // valueStart points just past "=": for " Modo = 1", eq is 6 and valueStart is 7.
        if (sameName(trimmed(line.substr(0, eq)), wanted)) return KeyPlace{i, eq + 1};
    }
    return std::nullopt;
}

std::optional<std::string> ProfileText::value(std::string_view section,
                                              std::string_view key) const {
    const auto header = findSection(section);
    if (!header) return std::nullopt;
    const auto place = findKey(*header, key);
    if (!place) return std::nullopt;
    std::string_view v =
        trimmed(std::string_view(lines_[place->line].text).substr(place->valueStart));
    // "'x'" becomes x. A lone quote, or quotes that do not match, are kept.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The cut is made after unquoting.
    return std::string(v.substr(0, kMaxValueLength));
}

void ProfileText::set(std::string_view section, std::string_view key, std::string_view value) {
    // The check comes before any change, so a throw leaves the lines as they were.
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw Error("line break in the value of " + std::string(key));
    const auto header = findSection(section);
    if (!header) {
        insertLine(lines_.size(), "[" + std::string(section) + "]");
        insertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return;
    }
    if (const auto place = findKey(*header, key)) {
        std::string& line = lines_[place->line].text;
        // Everything after "=" is replaced, blanks included, and the value is written unquoted:
        // "Modo = 1" set to 0 becomes "Modo =0".
        line.replace(place->valueStart, std::string::npos, value);
        return;
    }
    // With the header at 2, "a=1" at 3, a blank line at 4 and the next header at 5, last goes from
    // 4 to 3, so the key is inserted at 4, before the blank separator.
    std::size_t last = sectionEnd(*header) - 1;
    while (last > *header && isBlankLine(lines_[last].text)) --last;
    insertLine(last + 1, std::string(key) + "=" + std::string(value));
}

std::string ProfileText::text() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

}  // namespace pelicarta
