#pragma once
// The settings text: the Windows profile-file format, held as its lines so
// that a write changes one line and leaves every other line (comments,
// unknown sections and keys, blank lines) exactly as it was.
//
// Reading follows the profile rules: section and key names match without
// regard to ASCII case; the first section of a name and the first key of a
// name in it win; a key line is "name=value" split at the first "="; the value
// loses its leading and trailing blanks, then one pair of enclosing matching
// quotes (" or '), and is cut to kMaxValueLength characters. Lines without
// "=" and lines before the first section hold no readable key.
//
// Writing replaces the value of an existing key where it stands (the text up
// to its "=" is kept), adds a missing key after the last non-blank line of its
// section, and a missing section at the end of the text.
//
// Input lines may end with CR LF or LF alone, and the last one with nothing;
// each line keeps its own ending, so a write leaves every other line byte for
// byte. Lines added end with CR LF (and a last line without an ending gets
// CR LF when a line is added after it).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelicarta {

class ProfileText {
public:
    static constexpr std::size_t kMaxValueLength = 2047;

    ProfileText() = default;
    explicit ProfileText(std::string_view bytes);

    // The value by the reading rules; nullopt when the section or key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Throws pelicarta::Error for a value holding CR or LF, which would break
    // the line structure (and could plant keys of its own).
    void set(std::string_view section, std::string_view key, std::string_view value);

    std::string text() const;

private:
    struct KeyPlace {
        std::size_t line;
        std::size_t valueStart;  // offset just after the "="
    };
    std::optional<std::size_t> findSection(std::string_view section) const;
    std::size_t sectionEnd(std::size_t header) const;
    std::optional<KeyPlace> findKey(std::size_t header, std::string_view key) const;

    struct Line {
        std::string text;
        std::string ending;  // "\r\n", "\n", or "" for a last line without one
    };
    // A line added at `at` with CR LF; the line before it gets an ending if it had none.
    void insertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
};

}  // namespace pelicarta
