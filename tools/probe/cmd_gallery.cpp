// pelicarta-probe gallery-parse <file>: the gallery box entries that a reply
// body (read from a file) yields.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "gallery/gallery_reply.h"
#include "text/cp1252.h"
#include "tools/probe/probe.h"

namespace pelicarta::probe {
namespace {

constexpr const char* kUsage = "gallery-parse <file>";

// Reads the whole file in binary, hands the body to readGalleryReply and prints one line per item,
// its code and its text converted from Windows-1252 to UTF-8.
int runGalleryParse(const Args& args) {
    if (args.size() != 1) return usageError(kUsage);
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::cerr << "pelicarta-probe: cannot open " << args[0] << '\n';
        return 1;
    }
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() flags only a read failure; reaching the end of the file is the normal way out of the
    // copy.
    if (in.bad()) {
        std::cerr << "pelicarta-probe: cannot read " << args[0] << '\n';
        return 1;
    }
    // Filled by readGalleryReply alongside items; only items is printed.
    GalleryTable memGalerias;
    std::vector<GalleryItem> items;
    readGalleryReply(body, memGalerias, items);
    for (const auto& item : items) {
        std::cout << "code=" << item.code << " text=" << cp1252ToUtf8(item.text) << '\n';
    }
    std::cout << std::flush;
    return 0;
}

}  // namespace

PELICARTA_PROBE_COMMAND("gallery-parse", kUsage, runGalleryParse);

}  // namespace pelicarta::probe
