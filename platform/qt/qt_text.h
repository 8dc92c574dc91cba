#pragma once
// Conversions at the Qt edge: Windows-1252 text inside, QString outside.
#include <QString>
#include <string>

class QUrl;

namespace pelicarta {

QString toQString(const std::string& cp1252);
std::string fromQString(const QString& text);
// File names: the OS's own bytes (UTF-8) <-> QString. A name that is not
// valid UTF-8 is the system's 8-bit text (Windows-1252) and is shown as such;
// Qt cannot open such a file by its name either way.
QString pathToQString(const std::string& osPath);
std::string pathFromQString(const QString& path);
// The bytes of a local file's name as a dropped URL carries them
// (percent-encoded), also when they are not UTF-8, which QUrl::toLocalFile
// would turn into U+FFFD.
std::string localPathOf(const QUrl& url);

}  // namespace pelicarta
