#pragma once
// Conversions at the Qt edge: Windows-1252 text inside, QString outside.
#include <QString>
#include <string>

namespace pelicarta {

QString toQString(const std::string& cp1252);
std::string fromQString(const QString& text);
// File names: the OS's own bytes (UTF-8) <-> QString.
QString pathToQString(const std::string& osPath);
std::string pathFromQString(const QString& path);

}  // namespace pelicarta
