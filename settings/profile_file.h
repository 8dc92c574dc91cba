#pragma once
// The access object of the plain settings file "Pelicarta.ini": read a text,
// read an integer, write a text, write an integer, flush.
//
// Opening reads the file (at most kMaxSettingsText bytes); a file that is
// missing or cannot be read counts as empty text, so every key takes its
// default. Writes change the text in memory; the flush stores all of them at
// once through ReplacingFile, so a save stopped at any point (a full disk, a
// kill) leaves the file with either none or all of its writes, never some.
// A flush that cannot be carried out throws pelicarta::Error and leaves the
// file as it was.
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/profile_text.h"

namespace pelicarta {

class ProfileFile {
public:
    explicit ProfileFile(std::string path);

    std::string readString(std::string_view section, std::string_view key,
                           const std::string& def) const;
    // Decimal, or hexadecimal after "$", "0x" or "0X"; anything else gives `def`.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t def) const;
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // Written in decimal.
    void writeInteger(std::string_view section, std::string_view key, std::int32_t value);
    // The flush of the pattern: every write is in the file when it returns.
    // Nothing is stored when nothing was written.
    void updateFile();

private:
    void store(const ProfileText& text);

    std::string path_;
    ProfileText text_;
    bool changed_ = false;
};

}  // namespace pelicarta
