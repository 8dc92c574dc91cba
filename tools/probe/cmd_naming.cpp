// pelicarta-probe naming: every name and place of one queue entry.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/posix/posix_paths.h"
#include "tools/probe/probe.h"
#include "transfer/naming/remote_naming.h"

namespace pelicarta::probe {
namespace {

constexpr const char* kUsage =
    "naming --base-path P --base-site S --insere I --foto F --thumb T --random N --code C "
    "[--pasta-miniaturas 0|1] <path>";

// The whole text must be a base-10 number within [min, max]: used != size rejects "12x", and
// stoll's invalid_argument and out_of_range both end in nullopt.
std::optional<long long> parseInteger(const std::string& text, long long min, long long max) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, 10);
        if (used != text.size() || value < min || value > max) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int runNaming(const Args& args) {
    // Every option takes the next argument as its value and a repeated option overwrites the
    // earlier one. The first word that is not an option is the path; a second one, or an option
    // with nothing after it, is a usage error.
    std::map<std::string, std::string> options = {
        {"--base-path", ""}, {"--base-site", ""}, {"--insere", ""}, {"--foto", ""},
        {"--thumb", ""},     {"--random", ""},    {"--code", ""},   {"--pasta-miniaturas", "0"}};
    std::optional<std::string> path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto option = options.find(args[i]);
        if (option != options.end() && i + 1 < args.size()) {
            option->second = args[++i];
        } else if (!path && option == options.end()) {
            path = args[i];
        } else {
            return usageError(kUsage);
        }
    }
    // The empty defaults do not parse, so --random and --code are required; --random must be
    // 0..998, --code fits std::int32_t, and --pasta-miniaturas is 0 or 1, which the cast turns
    // into a ThumbFolderLayout.
    const auto random = parseInteger(options["--random"], 0, 998);
    const auto code = parseInteger(options["--code"], INT32_MIN, INT32_MAX);
    const auto layout = parseInteger(options["--pasta-miniaturas"], 0, 1);
    if (!path || !random || !code || !layout) return usageError(kUsage);

    TConfig config;
    // Arguments come in the shell's form and are converted to Windows-1252 before they enter the
    // settings.
    config.BasePath = argToCp1252(options["--base-path"]);
    config.BaseSite = argToCp1252(options["--base-site"]);
    TSitePaths site;
    site.Insere = argToCp1252(options["--insere"]);
    site.Foto = argToCp1252(options["--foto"]);
    site.Thumb = argToCp1252(options["--thumb"]);
    PosixPaths systemPaths;
    // Computed once from the base path, printed, and passed to nameEntry.
    const std::string base = remoteBase(config.BasePath);
    // The path is a file name of the OS and stays as it came.
    const RemoteNames n = nameEntry(
        *path, static_cast<int>(*random), static_cast<std::int32_t>(*code), base,
        workDirectory(systemPaths), config, site, static_cast<ThumbFolderLayout>(*layout));
    printValue("remote_base", base);
    printValue("photo_name", n.photoName);
    printValue("thumb_name", n.thumbName);
    // Local paths are already in the OS form; printValue expects Windows-1252.
    printValue("local_photo", argToCp1252(n.localPhotoPath));
    printValue("local_thumb", argToCp1252(n.localThumbPath));
    printValue("remote_photo", n.remotePhotoName);
    printValue("remote_thumb", n.remoteThumbName);
    printValue("photo_dir", n.photoDir);
    printValue("thumb_dir", n.thumbDir);
    printValue("registered_name", n.registeredName);
    printValue("registration_address", n.registrationAddress);
    return 0;
}

}  // namespace

PELICARTA_PROBE_COMMAND("naming", kUsage, runNaming);

}  // namespace pelicarta::probe
