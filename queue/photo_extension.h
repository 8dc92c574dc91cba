#pragma once
// Which file names the queue takes: by extension only, nothing on disk is
// looked at.
#include <string>

namespace pelicarta {

// The text from the last "." to the end, provided no path delimiter follows
// that "."; otherwise empty. The delimiter is "/" (POSIX). "\" and ":" are
// ordinary file-name characters here; since none of the accepted extensions
// holds a delimiter, this choice never changes which names are accepted.
std::string extractFileExt(const std::string& path);
// ".JPG", ".JPEG" or ".GIF", ignoring the case of ASCII letters.
bool hasAcceptedPhotoExtension(const std::string& path);

}  // namespace pelicarta
