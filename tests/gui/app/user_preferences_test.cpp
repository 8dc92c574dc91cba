// Qt's own dialogs in Brazilian Portuguese, and the open-file dialog's folder
// kept in the user's config folder.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTranslator>

#include <gtest/gtest.h>

#include "app/user_preferences.h"
#include "tests/support/temp_dir.h"

namespace pelicarta::test {
namespace {

class QtTranslations : public testing::Test {
protected:
    // Translators installed during a case are children of qApp; each is removed from the
    // application and deleted so the next case sees untranslated Qt.
    void TearDown() override {
        // The other cases of this program expect Qt as it starts.
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
};

TEST_F(QtTranslations, TheOpenFileDialogAndTheStandardButtonsAreNotInEnglish) {
    // Returns false when Qt's translation files cannot be loaded, and the case stops there.
    ASSERT_TRUE(installQtTranslations(*qApp))
        << "qt6-translations-l10n is missing (scripts/setup.sh installs it)";

    QFileDialog dialog;
    // Qt's own dialog rather than the platform's, so its QDialogButtonBox exists as a child to
    // inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    const QString open = buttons->button(QDialogButtonBox::Open)->text();
    const QString cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    // Ampersands mark keyboard shortcuts and are removed before comparing.
    EXPECT_EQ(QString(open).remove(QLatin1Char('&')), QStringLiteral("Abrir"));
    EXPECT_EQ(QString(cancel).remove(QLatin1Char('&')), QStringLiteral("Cancelar"));

    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The message box buttons are only checked to be non-empty and not English, without fixing
    // their exact wording.
    for (auto [which, english] :
         {std::pair{QMessageBox::Yes, "Yes"}, std::pair{QMessageBox::No, "No"},
          std::pair{QMessageBox::Cancel, "Cancel"}}) {
        const QString text = box.button(which)->text().remove(QLatin1Char('&'));
        EXPECT_NE(text, QLatin1String(english));
        EXPECT_FALSE(text.isEmpty());
    }
}

TEST(PhotoDialogFolder, OpensInPicturesFirstThenWhereTheUserLastWas) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Pictures when that folder exists, otherwise the home folder.
    const QString first = QDir(pictures).exists() ? pictures : QDir::homePath();
    EXPECT_EQ(photoDialogFolder(), first);

    TempDir chosen;
    rememberPhotoDialogFolder(QString::fromStdString(chosen.path()));
    EXPECT_EQ(photoDialogFolder(), QString::fromStdString(chosen.path()));
    // In the user's config folder (the test's own), not beside the program.
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/pelicarta/preferencias.ini");
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

    // A remembered folder that no longer exists falls back to the first choice instead of opening
    // there.
    rememberPhotoDialogFolder(QString::fromStdString(chosen.path() + "/apagada"));  // gone since
    EXPECT_EQ(photoDialogFolder(), first);
}

}  // namespace
}  // namespace pelicarta::test
