#pragma once
// What the program keeps for the user who runs it, apart from the installation's
// settings file: Qt's own texts in Brazilian Portuguese, and the folder the
// open-file dialog last showed (in the user's config folder, never in
// "Pelicarta.plc").
#include <QString>

class QCoreApplication;
class QFileDialog;
class QWidget;

namespace pelicarta {

// Qt's translations (dialog buttons, standard buttons, the file dialog) into
// Brazilian Portuguese, from Debian's qt6-translations-l10n. False when they
// are not installed; the program then goes on with Qt's English texts.
bool installQtTranslations(QCoreApplication& app);

// The folder the open-file dialog opens in: the one last used, or the user's
// Pictures folder (then the home folder) the first time.
QString photoDialogFolder();
void rememberPhotoDialogFolder(const QString& folder);

}  // namespace pelicarta
