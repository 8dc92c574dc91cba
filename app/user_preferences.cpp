/*
 * Keeps per-user choices outside the settings file. Qt's Brazilian Portuguese translation is
 * loaded from Qt's translations folder and installed on the application. The file dialog's folder
 * is read from and written to an INI file in the user scope, under the key dialogo/pasta.
 */
#include "app/user_preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>

namespace pelicarta {
namespace {

const auto kFolderKey = QStringLiteral("dialogo/pasta");

// ~/.config/pelicarta/preferencias.ini (XDG_CONFIG_HOME respected).
QSettings userSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("pelicarta"),
                     QStringLiteral("preferencias"));
}

}  // namespace

bool installQtTranslations(QCoreApplication& app) {
    // Parented to app, so an installed translator lives as long as the application; a failed load
    // deletes it at once.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString photoDialogFolder() {
    const QString last = userSettings().value(kFolderKey).toString();
    // A remembered folder that no longer exists is passed over, as is a missing Pictures folder,
    // ending at home.
    if (!last.isEmpty() && QDir(last).exists()) return last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists()) return pictures;
    return QDir::homePath();
}

void rememberPhotoDialogFolder(const QString& folder) {
    QSettings settings = userSettings();
    settings.setValue(kFolderKey, folder);
}

}  // namespace pelicarta
