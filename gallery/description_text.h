#pragma once
// How a gallery's description (UTF-8 bytes, already cut to 60 bytes) becomes
// the text of its entry.
//
// Decoding: a byte below 80 is a character. F0..F7 start a four-byte sequence
// (a character beyond U+FFFF, which Windows-1252 cannot hold, so it shows as
// "?"). Any other byte of 80 or above starts a three-byte sequence when its
// bit 20 is set and a two-byte one when not. Every following byte must be
// 10xxxxxx; a sequence cut off by the end of the text or holding a bad byte
// makes the whole description empty (a Latin-1 description, or a 60-byte cut
// inside a character, gives an empty entry text on purpose: the site shows
// the same gallery by its code).
#include <string>
#include <string_view>

namespace pelicarta {

// The description decoded and converted to Windows-1252; characters it cannot
// hold become "?". Empty when the bytes are not well-formed by the rule above.
std::string decodeDescription(std::string_view utf8);

// The entry text: RemoveAccents of the decoded description.
std::string galleryEntryText(std::string_view descricao);

}  // namespace pelicarta
