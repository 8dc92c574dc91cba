#pragma once
// The gate every JPEG passes before FreeImage sees it. FreeImage's readers
// of camera metadata (Exif with its maker notes and thumbnail, IPTC, XMP,
// comments) trust the counts and offsets they find and have crashed, read
// past their buffers or decoded huge thumbnails on files made to do so; the
// gate makes sure they never see any.
//
// Contract: the file's markers are walked with every length checked against
// the bytes there are; the result is a copy without metadata segments (every
// APPn and COM, except a JFIF APP0, an ICC profile chunk and an Adobe APP14,
// which the decoder itself needs) and without anything after the end of the
// image. From the frame header and the first Exif block it also gives the
// size, the colour components, and the Exif orientation. It refuses, with a
// Portuguese text, what no camera makes and what would cost the decoder too
// much: more than kMaxJpegScans scans, or coefficient buffers (progressive
// and multi-scan images) above kMaxJpegCoefficientBytes; and a file that is
// not a JPEG or whose headers are cut short. Data cut short inside a scan is
// copied as it is (the decoder pads it, as it always did).
#include <cstdint>
#include <optional>
#include <string>

namespace pelicarta {

constexpr int kMaxJpegScans = 300;
constexpr std::uint64_t kMaxJpegCoefficientBytes = std::uint64_t{256} << 20;

struct JpegGateResult {
    std::string cleaned;  // the JPEG FreeImage is given
    int width = 0;        // as stored, before any turn
    int height = 0;
    int components = 0;
    bool progressive = false;
    int scans = 0;
    int orientation = 1;  // Exif orientation, 1 to 8 (1 when none or unreadable)
};

// Throws Error on a file it refuses.
JpegGateResult passJpegGate(const std::string& file);

// The orientation entry of IFD0 in an APP1 payload ("Exif\0\0" and a TIFF
// structure); 1 when there is none or it cannot be followed.
int readExifOrientation(const std::string& app1);

}  // namespace pelicarta
