/*
 * Builds the places and names for one queued photo. These are a random-named, owner-only run
 * folder in the user's work directory, and a photo name made from the file name's stem and a
 * random number. From that name come the local and remote file names, the gallery's server
 * directories and the registration address with the name percent-encoded. nameEntry composes the
 * other functions into one RemoteNames.
 */
#include "transfer/naming/remote_naming.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/errors.h"

#include "text/cp1252.h"
#include "text/text_rules.h"

namespace pelicarta {
namespace {

constexpr std::size_t kStemLength = 12;
constexpr int kNameNumberRange = 999;

// Only '/' separates, so a path without one is returned whole.
std::string fileNamePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lowerAsciiLetters(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change, so Windows-1252 bytes above 0x7F keep their case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string percentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are unsigned, so c >> 4 and c & 0x0F both index 0..15. A space becomes %20, '&'
    // becomes %26 and a 0xE9 byte becomes %E9.
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string remoteBase(const std::string& basePath) {
    if (!basePath.empty() && basePath.back() == '/') return basePath;
    return basePath + "/";
}

std::string workDirectory(SystemPaths& paths) {
    std::string dir = paths.temporaryDirectory();
    if (dir.empty()) throw Error("N\xE3o foi poss\xEDvel usar a pasta de trabalho particular");
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string makeRunFolder(SystemPaths& paths) {
    const std::string base = workDirectory(paths);
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // Two random_device draws give 16 hex digits after the prefix, 22 characters in all, which
        // fits the 32-byte buffer.
        std::snprintf(name, sizeof name, "envio-%08x%08x", entropy(), entropy());
        const std::filesystem::path folder = base + name;
        std::error_code ec;
        // Made here or not at all: an existing name is never taken over.
        if (!std::filesystem::create_directory(folder, ec)) {
            // A false return without an error means the name exists, so another name is drawn. An
            // error ends the attempts, and so does using up all 100.
            if (ec) break;
            continue;
        }
        // Replace sets exactly owner read, write and execute. If that fails, the new folder is
        // removed rather than left with other rights.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        if (ec) {
            std::filesystem::remove(folder, ec);
            break;
        }
        return folder.string() + "/";
    }
    throw Error("N\xE3o foi poss\xEDvel criar a pasta de trabalho");
}

void removeRunFolder(const std::string& folder) {
    std::error_code ec;
    // An empty folder name deletes nothing.
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

int drawNameNumber(RandomSource& random) {
    random.seedFromClock();
    return random.next(kNameNumberRange);
}

std::string photoNameOf(const std::string& path, int randomNumber) {
    const std::string fileName = systemTextToCp1252(fileNamePart(path));
    const auto dot = fileName.find('.');
    // For "/fotos/Praia do Sol.JPG" and 57, the stem is "Praia do Sol" (12 characters) and the
    // extension is ".JPG", giving "praia-do-sol-57.JPG". The extension keeps its case, and
    // "a.b.jpg" has the extension ".b.jpg".
    const std::string stem = fileName.substr(0, dot).substr(0, kStemLength);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    return SpaceToHyphen(lowerAsciiLetters(stem) + "-" + std::to_string(randomNumber) + extension);
}

std::string registrationAddress(const TConfig& config, const TSitePaths& sitePaths,
                                std::int32_t galleryCode, const std::string& registeredName) {
    return config.BaseSite + sitePaths.Insere + std::to_string(galleryCode) + sitePaths.Foto +
           percentEncode(registeredName);
}

std::string thumbnailDirectory(const std::string& remoteBase, std::int32_t galleryCode,
                               const std::string& thumb, ThumbFolderLayout layout) {
    const char separator = layout == ThumbFolderLayout::Subfolder ? '/' : '\\';
    return remoteBase + std::to_string(galleryCode) + separator + thumb;
}

RemoteNames nameEntry(const std::string& path, int randomNumber, std::int32_t galleryCode,
                      const std::string& remoteBase, const std::string& workDir,
                      const TConfig& config, const TSitePaths& sitePaths,
                      ThumbFolderLayout thumbLayout) {
    RemoteNames names;
    const std::string code = std::to_string(galleryCode);
    names.photoName = photoNameOf(path, randomNumber);
    names.thumbName = "th-" + names.photoName;
    // The names are Windows-1252 and are converted back for the local paths, so the files are
    // created in the OS's encoding; the server names lose their accents instead.
    names.localPhotoPath = workDir + cp1252ToUtf8(names.photoName);
    names.localThumbPath = workDir + cp1252ToUtf8(names.thumbName);
    names.remotePhotoName = RemoveAccents(names.photoName);
    names.remoteThumbName = RemoveAccents(names.thumbName);
    // The photo directory always ends in '/', whatever the thumbnail layout.
    names.photoDir = remoteBase + code + "/";
    names.thumbDir = thumbnailDirectory(remoteBase, galleryCode, sitePaths.Thumb, thumbLayout);
    names.registeredName = RemoveAccents(CleanName(names.photoName));
    names.registrationAddress =
        registrationAddress(config, sitePaths, galleryCode, names.registeredName);
    return names;
}

}  // namespace pelicarta
