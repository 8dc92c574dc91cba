#pragma once
// The four text rules applied before text leaves the program or lands in a
// one-line place. All take Windows-1252 text (one byte per character), return
// a new string and cannot fail.
#include <string>

namespace pelicarta {

// Folds the 48 accented Latin letters of Windows-1252 (C0-FC, see the table in
// text_rules.cpp) to their plain ASCII letter, keeping the case. Every other
// byte, including Å, Æ, Ø, ß, ý, ÿ, stays. Same length.
std::string RemoveAccents(std::string text);
// Every CR LF pair, and then every CR still left, becomes "-". A lone LF stays.
std::string SingleLine(std::string text);
// Every space becomes "-". Same length.
std::string SpaceToHyphen(std::string text);
// Drops LF, CR, space, "$", ª (AA), ° (B0) and º (BA); nothing takes their place.
std::string CleanName(std::string text);

}  // namespace pelicarta
