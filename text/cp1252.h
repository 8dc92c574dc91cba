#pragma once
// Windows-1252 <-> UTF-8. Text inside the program is Windows-1252; these are
// the conversions at its edges (Qt strings, file names of the OS, the probe).
#include <string>
#include <string_view>

namespace pelicarta {

std::string cp1252ToUtf8(std::string_view cp1252);
// Characters that Windows-1252 cannot hold, and bytes that are not UTF-8,
// become "?".
std::string utf8ToCp1252(std::string_view utf8);
// Text of the system, such as a file name on disk: UTF-8 when it is valid
// UTF-8; otherwise it is the system's 8-bit text (a name made on Windows or
// kept from an older system), Windows-1252, and its bytes stay as they are.
std::string systemTextToCp1252(std::string_view text);
bool isValidUtf8(std::string_view text);
// Code point of one Windows-1252 byte (the five unassigned bytes map to the
// C1 controls of the same value, as Windows does).
char32_t cp1252ToCodePoint(unsigned char byte);
// The Windows-1252 byte of a code point, or '?' when there is none.
char codePointToCp1252(char32_t codePoint);

}  // namespace pelicarta
