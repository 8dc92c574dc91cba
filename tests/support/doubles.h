#pragma once
// Doubles of the OS services the logic reaches through small interfaces: a
// clock that stands still on a given day and records the pauses asked of it,
// folders fixed in advance, and an image library that knows no file (a
// preparation over it writes nothing and raises nothing).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/image_library.h"
#include "platform/system_paths.h"

namespace pelicarta::test {

class FixedClock : public Clock {
public:
    FixedClock() = default;
    explicit FixedClock(LocalDate day) : date(day) {}
    LocalDate today() override { return date; }
    void sleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }

    LocalDate date{2026, 3, 5};  // access code XY53 for the prefix XY
    std::vector<int> sleeps;
};

class FixedPaths : public SystemPaths {
public:
    explicit FixedPaths(std::string temp, std::string current = "/nonexistent")
        : temp_(std::move(temp)), current_(std::move(current)) {}
    std::string executablePath() override { return "/nonexistent/pelicarta"; }
    std::string temporaryDirectory() override { return temp_; }
    std::string currentDirectory() override { return current_; }

private:
    std::string temp_, current_;
};

class NoImages : public ImageLibrary {
public:
    int getFileType(const std::string&) override { return kFormatUnknown; }
    ImageHandle load(int, const std::string&, int) override { return nullptr; }
    int getWidth(ImageHandle) override { return 0; }
    int getHeight(ImageHandle) override { return 0; }
    int getBitsPerPixel(ImageHandle) override { return 0; }
    ImageHandle makeThumbnail(ImageHandle, int, bool) override { return nullptr; }
    ImageHandle rescale(ImageHandle, int, int, int) override { return nullptr; }
    ImageHandle quantizeTo8Bits(ImageHandle) override { return nullptr; }
    void clearOrientation(ImageHandle) override {}
    bool save(int, ImageHandle, const std::string&, int) override { return false; }
    void unload(ImageHandle) override {}
    std::optional<ImageSize> readDeclaredSize(int, const std::string&) override { return {}; }
    bool isCmykJpeg(const std::string&) override { return false; }
};

}  // namespace pelicarta::test
