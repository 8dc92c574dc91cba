/*
 * Builds the site paths dialog at a fixed size and place: a heading, four labelled line edits made
 * by row, and Salvar and Cancelar. Showing it while hidden loads the four paths from the settings
 * file into the fields. Salvar reads the fields back in the same order and hands them to the
 * settings file with a callback that hides the dialog. Cancelar only rejects, so edits are
 * dropped, and the next show reloads the file.
 */
#include "app/site_paths_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/fonts.h"
#include "app/guarded.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_file.h"

namespace pelicarta {

namespace {

// The label stands right-aligned against the fields: it ends where the
// original's ends, so a wider fallback face grows it to the left.
QLineEdit* row(QWidget* parent, const char* name, const char* label, int labelLeft, int labelTop,
               int fieldTop) {
    constexpr int kLabelRight = 97;
    auto* l = new QLabel(toQString(label), parent);
    l->adjustSize();
    // The label starts at labelLeft unless it would then pass kLabelRight. E.g. an 80-pixel label
    // with labelLeft 8 starts at min(8, 17) = 8. A 110-pixel label would start at -13, which is
    // clamped to 0.
    const int left = std::max(0, std::min(labelLeft, kLabelRight - l->width()));
    // The width always runs to kLabelRight, and the right alignment keeps the text ending there.
    l->setGeometry(left, labelTop, kLabelRight - left, l->height());
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1StringView(name));
    // Every field shares left 101 and width 284, four pixels right of the labels' common right
    // edge.
    e->setGeometry(101, fieldTop, 284, 21);
    l->setBuddy(e);
    return e;
}

}  // namespace

TUfrmConfigPelic::TUfrmConfigPelic(SettingsFile& settingsFile, Ui& ui, QWidget* parent)
    : QDialog(parent), settingsFile_(settingsFile), ui_(ui) {
    setObjectName(QStringLiteral("UfrmConfigPelic"));
    const QString title = toQString("Configura\xE7\xF5"
                                    "es do Pelicarta");
    setWindowTitle(title);
    setFont(msSansSerifFont(8));
    // Non-modal, so the main window stays usable while the dialog is open.
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(400, 230);
    move(628, 256);

    auto* heading = new QLabel(title, this);
    heading->setFont(msSansSerifFont(10, true));
    heading->move(2, 8);

    edtGaleria = row(this, "edtGaleria", "Caminho  galerias:", 8, 46, 43);
    edtInsere = row(this, "edtInsere", "Caminho fotos:", 24, 78, 75);
    edtFoto = row(this, "edtFoto", "Insere fotos:", 36, 112, 107);
    edtThumb = row(this, "edtThumb", "Diretorio thumbs:", 17, 144, 139);

    btnSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnSalvar->setGeometry(122, 185, 75, 25);
    // Salvar takes Enter unless another auto-default button, such as a focused Cancelar, has
    // focus.
    btnSalvar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setGeometry(202, 185, 75, 25);
    // A focused button takes Enter: Cancelar then cancels, as Space would.
    btnCancelar->setAutoDefault(true);

    QWidget* order[] = {btnSalvar, btnCancelar, edtGaleria, edtInsere, edtFoto, edtThumb};
    // Links each widget to the next: five links for six widgets. Tab runs from the buttons through
    // the four fields in order.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(btnSalvar, &QPushButton::clicked, this,
            [this] { guarded(ui_, [this] { btnSalvarClick(); }); });
    // Cancelar, Esc and the close box all end in reject(), which hides the dialog.
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TUfrmConfigPelic::showModeless() {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // The fields are filled before the dialog shows, so they never appear with older text.
    FormShow();
    show();
    // Focus starts on Salvar, where Enter writes the just-loaded paths back as they are.
    btnSalvar->setFocus();
}

void TUfrmConfigPelic::FormShow() {
    const TSitePaths paths = settingsFile_.readSitePaths();
    edtGaleria->setText(toQString(paths.Galeria));
    edtInsere->setText(toQString(paths.Insere));
    edtFoto->setText(toQString(paths.Foto));
    edtThumb->setText(toQString(paths.Thumb));
}

void TUfrmConfigPelic::btnSalvarClick() {
    // The braced order must match TSitePaths' members; it follows the Galeria, Insere, Foto and
    // Thumb order that FormShow reads.
    const TSitePaths paths{fromQString(edtGaleria->text()), fromQString(edtInsere->text()),
                           fromQString(edtFoto->text()), fromQString(edtThumb->text())};
    // The dialog hides whatever the outcome, before a failed write is reported.
    settingsFile_.saveSitePaths(paths, [this] { hide(); });
}

}  // namespace pelicarta
