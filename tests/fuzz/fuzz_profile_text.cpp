// The settings text reader on any bytes: every key the program reads, the
// integers among them, the text written back, and a write of each key.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "settings/integer_text.h"
#include "settings/profile_text.h"

namespace {

struct Key {
    const char* section;
    const char* key;
};

constexpr Key kKeys[] = {
    {"Connection", "Username"}, {"Connection", "Password"}, {"Connection", "Hostname"},
    {"Connection", "BasePath"}, {"Connection", "BaseSite"}, {"Imagem", "MaxImagem"},
    {"Imagem", "MaxImagemH"},   {"Imagem", "MaxThumb"},     {"Imagem", "MaxThumbH"},
    {"Config", "Galeria"},      {"Config", "Insere"},       {"Config", "Foto"},
    {"Config", "Thumb"},
};

// A value that the reading rules give back unchanged: no line break, no
// blank or quote at either end.
std::string plainValue(std::string_view bytes) {
    std::string value = "v";
    for (char c : bytes.substr(0, 300)) value += (c == '\r' || c == '\n') ? '_' : c;
    return value + "v";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const pelicarta::ProfileText profile(bytes);
    std::optional<std::string> before[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        before[i] = profile.value(kKeys[i].section, kKeys[i].key);
        if (before[i]) {
            FUZZ_CHECK(before[i]->size() <= pelicarta::ProfileText::kMaxValueLength);
            (void)pelicarta::parseIntegerText(*before[i]);
        }
    }

    // The text written out reads back the same.
    const std::string written = profile.text();
    const pelicarta::ProfileText reread(written);
    FUZZ_CHECK(reread.text() == written);
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        FUZZ_CHECK(reread.value(kKeys[i].section, kKeys[i].key) == before[i]);

    // Writing one key changes that key alone.
    const std::string value = plainValue(bytes.substr(size / 2));
    const std::size_t target = size % std::size(kKeys);
    pelicarta::ProfileText changed = profile;
    changed.set(kKeys[target].section, kKeys[target].key, value);
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const auto now = changed.value(kKeys[i].section, kKeys[i].key);
        if (i == target)
            FUZZ_CHECK(now == value.substr(0, pelicarta::ProfileText::kMaxValueLength));
        else
            FUZZ_CHECK(now == before[i]);
    }
    return 0;
}
