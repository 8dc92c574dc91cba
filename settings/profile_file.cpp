#include "settings/profile_file.h"

#include "platform/errors.h"
#include "settings/input_file.h"
#include "settings/integer_text.h"
#include "settings/replacing_file.h"
#include "settings/zlib_container.h"

namespace pelicarta {

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {
    try {
        InputFile in(path_);
        text_ = ProfileText(in.readAll(kMaxSettingsText));
    } catch (const Error&) {
        // Missing or unreadable: nothing was written, every key takes its default.
    }
}

std::string ProfileFile::readString(std::string_view section, std::string_view key,
                                    const std::string& def) const {
    return text_.value(section, key).value_or(def);
}

std::int32_t ProfileFile::readInteger(std::string_view section, std::string_view key,
                                      std::int32_t def) const {
    const auto text = text_.value(section, key);
    if (!text) return def;
    return parseIntegerText(*text).value_or(def);
}

void ProfileFile::writeString(std::string_view section, std::string_view key,
                              std::string_view value) {
    text_.set(section, key, value);
    changed_ = true;
}

void ProfileFile::writeInteger(std::string_view section, std::string_view key, std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

void ProfileFile::updateFile() {
    if (!changed_) return;
    store(text_);
    changed_ = false;
}

void ProfileFile::store(const ProfileText& text) {
    // The plain file lives only for one load or save, and the pack that ends
    // it is durable: no fsync here.
    ReplacingFile out(path_, false);
    const std::string bytes = text.text();
    out.write(bytes.data(), bytes.size());
    out.commit();
}

}  // namespace pelicarta
