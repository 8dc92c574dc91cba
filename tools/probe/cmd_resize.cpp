// pelicarta-probe resize <source> <photo target> <thumb target> [--limits W,H,TW,TH]
// Prepares a photo as the upload run does (in a worker process) and prints
// the sizes written.
#include <cstdio>
#include <optional>

#include "platform/errors.h"
#include "platform/freeimage/freeimage_library.h"
#include "platform/posix/worker_pool.h"
#include "tools/probe/probe.h"
#include "transfer/image/prep_limits.h"

namespace pelicarta::probe {
namespace {

const char* const kUsage = "resize <source> <photo target> <thumb target> [--limits W,H,TW,TH]";

// sscanf returns 4 only for exactly four integers with nothing after them; %c catches trailing
// text, so "500,500,141,141x" returns 5 and is refused.
std::optional<TImageLimits> parseLimits(const std::string& text) {
    TImageLimits limits;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &limits.MaxImagem, &limits.MaxImagemH,
                    &limits.MaxThumb, &limits.MaxThumbH, &end) != 4)
        return std::nullopt;
    return limits;
}

// Prints the width and height of the written file as "WxH"; an unreadable or missing file prints
// nothing.
void printWritten(ImageLibrary& library, const char* name, const std::string& path) {
    const int format = library.getFileType(path);
    if (format == ImageLibrary::kFormatUnknown) return;
    const ImageHandle bitmap = library.load(format, path, 0);
    if (bitmap == nullptr) return;
    printValue(name, std::to_string(library.getWidth(bitmap)) + "x" +
                         std::to_string(library.getHeight(bitmap)));
    library.unload(bitmap);
}

int resize(const Args& args) {
    TImageLimits limits;  // 500, 500, 141, 141
    // --limits is accepted only as the fourth argument, with its value as the fifth.
    if (args.size() == 5 && args[3] == "--limits") {
        const auto parsed = parseLimits(args[4]);
        if (!parsed) return usageError(kUsage);
        limits = *parsed;
    } else if (args.size() != 3) {
        return usageError(kUsage);
    }
    FreeImageLibrary library;
    // Stale targets would pass for written ones.
    for (const std::string& target : {args[1], args[2]})
        if (target != args[0]) std::remove(target.c_str());
    // The same worker process the upload run prepares in.
    WorkerPoolSettings settings{WorkerPool::besideExecutable()};
    settings.workers = 1;
    WorkerPool pool(settings);
    // The job runs in the worker and the call blocks until its result arrives.
    const PrepResult result =
        pool.wait(pool.submit({args[0], args[1], args[2], prepLimits(limits)}), nullptr);
    // A preparation error ends the command with that error instead of a printed result.
    if (result.error) throw Error(*result.error);
    // When neither target is readable as an image, "written=none" is printed with exit code 0.
    const bool any = library.getFileType(args[1]) != ImageLibrary::kFormatUnknown ||
                     library.getFileType(args[2]) != ImageLibrary::kFormatUnknown;
    if (!any) {
        printValue("written", "none");
        return 0;
    }
    printWritten(library, "photo", args[1]);
    printWritten(library, "thumb", args[2]);
    return 0;
}

}  // namespace

PELICARTA_PROBE_COMMAND("resize", kUsage, resize);

}  // namespace pelicarta::probe
