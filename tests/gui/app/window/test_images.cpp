/*
 * Makes small picture files for the preview tests. Each writer paints a QImage, encodes it in
 * memory, pads the bytes with zeros when asked and hands them to writeFile. GIF goes through a
 * hand-made encoder and every other format through QImage::save. The halves JPEG may also get an
 * Exif orientation block spliced in.
 */
#include "tests/gui/app/window/test_images.h"

#include <stdexcept>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

// Little-endian, as GIF stores its sizes: 300 gives 0x2C then 0x01.
void put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Qt reads GIF but does not write it. An uncompressed GIF: 128 grey levels,
// 8-bit codes, the dictionary cleared before it would need 9 bits.
std::string encodeGif(const QImage& image) {
    std::string out = "GIF89a";
    put16(out, image.width());
    put16(out, image.height());
    out += static_cast<char>(0xF6);  // global colour table of 128 entries
    out += '\0';
    out += '\0';
    // Entry i is the grey 2*i, so a pixel of grey 255 becomes index 127 and is shown as 254.
    for (int i = 0; i < 128; ++i) out.append(3, static_cast<char>(i * 2));
    out += ',';
    put16(out, 0);
    put16(out, 0);
    put16(out, image.width());
    put16(out, image.height());
    out += '\0';
    out += '\x07';  // minimum code size: clear = 128, end = 129
    std::string codes;
    // Starting at 126 makes the first code a clear; each clear then precedes at most 126 one-byte
    // pixel codes.
    int sinceClear = 126;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (sinceClear == 126) {
                codes += static_cast<char>(0x80);
                sinceClear = 0;
            }
            // Indices stay between 0 and 127, below the clear (128) and end (129) codes.
            codes += static_cast<char>(qGray(image.pixel(x, y)) / 2);
            ++sinceClear;
        }
    }
    codes += static_cast<char>(0x81);
    // The data goes in sub-blocks of at most 255 bytes, each after its length byte: a 3 x 1
    // picture gives clear, three pixels and end, one block of length 5.
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::string block = codes.substr(at, 255);
        out += static_cast<char>(block.size());
        out += block;
    }
    out += '\0';
    out += ';';
    return out;
}

std::string encode(const QImage& image, const char* format) {
    if (std::string(format) == "GIF") return encodeGif(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An unsupported format makes save fail, so the test stops on this exception.
    if (!image.save(&buffer, format, 95)) throw std::runtime_error("cannot encode test picture");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// An APP1 Exif block (little-endian TIFF) whose IFD0 holds the orientation only.
std::string exifOrientation(int orientation) {
    std::string tiff("II*\0\x08\0\0\0", 8);
    tiff += std::string("\x01\0", 2);                    // one entry
    tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8);  // 0x0112, SHORT, count 1
    tiff += static_cast<char>(orientation);
    tiff += std::string(3, '\0');
    tiff += std::string(4, '\0');  // no next IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The length counts its own two bytes but not the marker: TIFF 26 bytes, payload 32, length
    // 34, written big-endian as 0x00 0x22.
    const std::size_t length = payload.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return segment + payload;
}

}  // namespace

void writeSolidPicture(const std::string& path, int width, int height, const char* format,
                       unsigned rgb, std::size_t padTo) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(static_cast<QRgb>(rgb)));
    std::string data = encode(image, format);
    // The zeros go after the encoded end; a padTo not above the encoded size changes nothing.
    if (padTo > data.size()) data.resize(padTo, '\0');
    writeFile(path, data);
}

void writeHalvesJpeg(const std::string& path, int width, int height, DarkHalf dark,
                     int orientation) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For width 5, width / 2 is 2, so columns 0 and 1 are dark and the other three light;
            // Top splits the rows the same way.
            const bool isDark = dark == DarkHalf::Left ? x < width / 2 : y < height / 2;
            image.setPixel(x, y, isDark ? qRgb(20, 20, 20) : qRgb(235, 235, 235));
        }
    std::string data = encode(image, "JPG");
    // Orientation 1 gets no Exif block.
    if (orientation != 1) data.insert(2, exifOrientation(orientation));  // after SOI
    writeFile(path, data);
}

void writePicture(const std::string& path, int width, int height, const char* format,
                  std::size_t padTo) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    std::string data;
    if (std::string(format) == "GIF") {
        data = encodeGif(image);
    } else {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, format)) throw std::runtime_error("cannot encode test picture");
        data.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    if (padTo > data.size()) data.resize(padTo, '\0');
    writeFile(path, data);
}

}  // namespace pelicarta::test
