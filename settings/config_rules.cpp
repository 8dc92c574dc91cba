#include "settings/config_rules.h"

#include <limits>

namespace pelicarta {

ConfigFields fieldsFromSettings(const Settings& settings) {
    const TConfig& c = settings.Config;
    const TImageLimits& l = settings.ImageLimits;
    return {c.Username,
            c.Password,
            c.Hostname,
            c.BasePath,
            c.BaseSite,
            std::to_string(l.MaxImagem),
            std::to_string(l.MaxImagemH),
            std::to_string(l.MaxThumb),
            std::to_string(l.MaxThumbH)};
}

bool salvarEnabled(const ConfigFields& f) {
    return !f.Server.empty() && !f.User.empty() && !f.Passwd.empty() && !f.Path.empty() &&
           !f.Site.empty();
}

namespace {

int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> convertInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;
    // Decimal is bounded by the signed range, hexadecimal by the 32-bit pattern.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull
                                : negative ? 0x80000000ull
                                           : 0x7FFFFFFFull;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0) return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (value > limit) return std::nullopt;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = ~bits + 1u;
    return static_cast<std::int32_t>(bits);
}

std::string invalidIntegerMessage(const std::string& text) {
    return "'" + text + "' is not a valid integer value";
}

std::optional<std::string> takeOverFields(const ConfigFields& f, Settings& settings) {
    TConfig& c = settings.Config;
    c.Hostname = f.Server;
    c.Username = f.User;
    c.Password = f.Passwd;
    c.BasePath = f.Path;
    c.BaseSite = f.Site;
    TImageLimits& l = settings.ImageLimits;
    const std::pair<const std::string*, std::int32_t*> sizes[] = {
        {&f.LargImagem, &l.MaxImagem},
        {&f.AltImagem, &l.MaxImagemH},
        {&f.LargThumb, &l.MaxThumb},
        {&f.AltThumb, &l.MaxThumbH},
    };
    for (const auto& [text, target] : sizes) {
        const auto value = convertInteger(*text);
        if (!value) return invalidIntegerMessage(*text);
        *target = *value;
    }
    return std::nullopt;
}

}  // namespace pelicarta
