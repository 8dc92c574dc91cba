#pragma once
// Where the upload run puts things and under which names: the prepared files
// in the work directory, the photo and thumbnail on the FTP server, the
// gallery's server directories and the address that registers a photo.
//
// Encodings: `path` and `workDir` are file paths as the OS gave them (UTF-8
// on POSIX), and so are the local paths built from them. Everything else is
// Windows-1252, like all text inside the program. The photo name is formed
// from the Windows-1252 form of the file name, so that its 12-character cut
// counts characters; the local paths carry the same name back in the OS form.
#include <cstdint>
#include <string>

#include "platform/random_source.h"
#include "platform/system_paths.h"
#include "settings/config.h"

namespace pelicarta {

// Everything one queue entry is stored and registered under.
struct RemoteNames {
    std::string photoName;            // e.g. "praia-do-sol-57.JPG"
    std::string thumbName;            // "th-" + photoName
    std::string localPhotoPath;       // workDir + photoName (OS form)
    std::string localThumbPath;       // workDir + thumbName (OS form)
    std::string remotePhotoName;      // RemoveAccents(photoName)
    std::string remoteThumbName;      // RemoveAccents(thumbName)
    std::string photoDir;             // remoteBase + code + "/"
    std::string thumbDir;             // see thumbnailDirectory
    std::string registeredName;       // RemoveAccents(CleanName(photoName))
    std::string registrationAddress;  // BaseSite + Insere + code + Foto + registered name
};

// BasePath followed by "/" unless it already ends in one ("" gives "/").
std::string remoteBase(const std::string& basePath);

// The user's private folder for work files, ending in "/"; raises Error when
// the platform has none (never falls back to a shared or current folder).
std::string workDirectory(SystemPaths& paths);

// A new folder inside the work directory for one run's prepared files, made
// exclusively with owner-only rights under an unpredictable name; ends in
// "/". Raises Error when none can be made.
std::string makeRunFolder(SystemPaths& paths);
// Deletes a run folder and everything in it; errors are ignored.
void removeRunFolder(const std::string& folder);

// The random number of one entry, 0..998, from a generator seeded anew.
int drawNameNumber(RandomSource& random);

// The photo name of a queued file (OS path) and its random number:
// the first 12 characters of the file name's stem (before its first "."),
// with A-Z lowered, then "-", the number and the extension from the first
// "." on; spaces become "-". A file name without "." is all stem.
std::string photoNameOf(const std::string& path, int randomNumber);

// The registration address with the registered name percent-encoded: every
// byte other than A-Z a-z 0-9 - . _ ~ becomes %XX, so that a file name holding
// "&", "#", "+", "%" or "?" reaches the site as that name and cannot add to or
// cut the query. BaseSite, Insere and Foto are used as they stand.
std::string registrationAddress(const TConfig& config, const TSitePaths& sitePaths,
                                std::int32_t galleryCode, const std::string& registeredName);

// The gallery's thumbnail directory, built from the remote base alone:
// remoteBase + code + "\" + Thumb (Backslash: one name, as the sites written
// for this program expect), or remoteBase + code + "/" + Thumb (Subfolder).
std::string thumbnailDirectory(const std::string& remoteBase, std::int32_t galleryCode,
                               const std::string& thumb, ThumbFolderLayout layout);

RemoteNames nameEntry(const std::string& path, int randomNumber, std::int32_t galleryCode,
                      const std::string& remoteBase, const std::string& workDir,
                      const TConfig& config, const TSitePaths& sitePaths,
                      ThumbFolderLayout thumbLayout);

}  // namespace pelicarta
