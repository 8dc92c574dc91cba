/*
 * Converts between the program's Windows-1252 strings and QString one character at a time, and
 * between file names as OS bytes and QString. A file name taken from a dropped URL keeps its bytes
 * even when they are not UTF-8.
 */
#include "platform/qt/qt_text.h"

#include <QFile>
#include <QUrl>

#include "text/cp1252.h"

namespace pelicarta {

QString toQString(const std::string& cp1252) {
    QString out;
    out.reserve(static_cast<qsizetype>(cp1252.size()));
    // Each byte becomes exactly one UTF-16 unit, so the reserved size is exact.
    for (unsigned char c : cp1252) out.append(QChar(static_cast<char16_t>(cp1252ToCodePoint(c))));
    return out;
}

std::string fromQString(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
        out += c.isSurrogate() ? '?' : codePointToCp1252(c.unicode());
    }
    return out;
}

QString pathToQString(const std::string& osPath) {
    // Names that are not UTF-8 are shown as Windows-1252 text, one character per byte.
    if (!isValidUtf8(osPath)) return toQString(osPath);
    return QFile::decodeName(QByteArray(osPath.data(), static_cast<qsizetype>(osPath.size())));
}

std::string pathFromQString(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string localPathOf(const QUrl& url) {
    // A file on another host ("file://host/path") has a name of Qt's own making.
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return pathFromQString(url.toLocalFile());
    // Decoding the percent-encoded path by hand keeps every byte as it was.
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace pelicarta
