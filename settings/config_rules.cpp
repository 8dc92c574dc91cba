/*
 * Moves the settings into the dialog's nine text fields and back. fieldsFromSettings writes the
 * sizes as decimal text, and salvarEnabled gates saving on the five connection texts.
 * takeOverFields copies those texts and then converts the four sizes in the dialog's integer form,
 * stopping at the first that fails.
 */
#include "settings/config_rules.h"

#include "settings/integer_text.h"

namespace pelicarta {

ConfigFields fieldsFromSettings(const Settings& settings) {
    const TConfig& c = settings.Config;
    const TImageLimits& l = settings.ImageLimits;
    // The braces follow ConfigFields' member order: user, password, server, path, site, then photo
    // width, photo height, thumbnail width, thumbnail height.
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

std::optional<std::int32_t> convertInteger(const std::string& text) {
    // The dialog's form skips TABs as blanks, does not read a bare "x" as hex, and reads hex as a
    // 32-bit pattern, so "$FFFFFFFF" gives -1.
    return parseIntegerText(text,
                            {.tabIsBlank = true, .bareXIsHex = false, .hexIsBitPattern = true});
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
    // Sizes that convert before a failing one stay stored: if the thumbnail width is "abc", the
    // photo width and height are already set, and both thumbnail sizes keep their old values.
    for (const auto& [text, target] : sizes) {
        const auto value = convertInteger(*text);
        if (!value) return invalidIntegerMessage(*text);
        *target = *value;
    }
    return std::nullopt;
}

}  // namespace pelicarta
