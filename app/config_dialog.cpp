/*
 * Builds the fixed-size server-settings dialog: nine labelled fields plus Salvar and Cancelar.
 * EditConfig runs it. setFields loads the fields from ConfigFields and fields reads them back.
 * Every text change re-runs applySalvarRule, which enables Salvar only while salvarEnabled accepts
 * the current values. EditConfig copies the values out before the dialog is destroyed and converts
 * them into the settings with takeOverFields. It then saves, and only after saving does it throw
 * any conversion error, so the file is written even when a conversion failed.
 */
#include "app/config_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/case_validator.h"
#include "app/fonts.h"
#include "platform/errors.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/screen_centre.h"
#include "settings/settings_file.h"

namespace pelicarta {

namespace {

// This typing limit applies to the user, password and four size fields; the server, path and site
// fields get no limit.
constexpr int kShortFieldLimit = 30;

QLineEdit* field(QWidget* parent, const char* name, const char* label, QPoint labelAt, QRect at) {
    auto* l = new QLabel(toQString(label), parent);
    l->move(labelAt);
    // The fallback face runs a little wider than the original: a label that
    // would run under its field gets a pixel smaller instead.
    const int room = at.left() - labelAt.x() - 2;
    // The font shrinks one pixel at a time until the label fits, stopping at 9 px even if the
    // label still overflows. pixelSize() is -1 for a point-sized font, which ends the loop at
    // once; the dialog's font is set in pixels.
    for (QFont font = l->font(); l->sizeHint().width() > room && font.pixelSize() > 9;) {
        font.setPixelSize(font.pixelSize() - 1);
        l->setFont(font);
    }
    // The label is resized only after its final font is chosen, so its geometry matches the text
    // that is drawn.
    l->adjustSize();
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1StringView(name));
    e->setGeometry(at);
    l->setBuddy(e);
    return e;
}

// A text longer than the limit is shown whole (as stored); only typing is limited.
void setLimitedText(QLineEdit* edit, const QString& text) {
    // The maximum length is raised before setText because QLineEdit cuts text to its maximum
    // length. For example, a stored 40-character user gets a limit of 40, while a 12-character one
    // keeps 30.
    edit->setMaxLength(std::max<int>(kShortFieldLimit, static_cast<int>(text.size())));
    edit->setText(text);
}

}  // namespace

TfrmConfig::TfrmConfig(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(toQString("Configura\xE7\xF5"
                             "es"));
    setFont(msSansSerifFont(8));
    setFixedSize(382, 195);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    centreFrameOnScreen(this);

    auto* heading = new QLabel(toQString("Informa\xE7\xF5"
                                         "es do servidor FTP"),
                               this);
    heading->setFont(msSansSerifFont(10, true));
    heading->move(10, 0);

    edtUser = field(this, "edtUser", "Usu\xE1rio:", {16, 22}, {64, 19, 120, 21});
    edtPasswd = field(this, "edtPasswd", "Senha:", {202, 22}, {250, 19, 120, 21});
    edtServer = field(this, "edtServer", "Servidor:", {16, 46}, {64, 43, 306, 21});
    edtPath = field(this, "edtPath", "Caminho:", {16, 70}, {64, 67, 306, 21});
    edtSite = field(this, "edtSite", "Endere\xE7o do Site:", {16, 94}, {112, 91, 258, 21});
    edtLargImagem = field(this, "edtLargImagem", "Largura Imagem", {16, 119}, {112, 116, 90, 21});
    edtAltImagem = field(this, "edtAltImagem", "Altura Imagem", {209, 119}, {280, 116, 90, 21});
    edtLargThumb = field(this, "edtLargThumb", "Largura Thumb", {16, 144}, {112, 141, 90, 21});
    edtAltThumb = field(this, "edtAltThumb", "Altura Thumb", {209, 144}, {280, 141, 90, 21});

    edtPasswd->setEchoMode(QLineEdit::Password);
    edtPasswd->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    edtServer->setValidator(new CaseValidator(CaseValidator::Case::Lower, edtServer));
    // These limits are set at construction; setFields may raise them to fit longer stored values.
    for (QLineEdit* e :
         {edtUser, edtPasswd, edtLargImagem, edtAltImagem, edtLargThumb, edtAltThumb})
        e->setMaxLength(kShortFieldLimit);

    btnSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnSalvar->setGeometry(115, 169, 75, 25);
    btnSalvar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setGeometry(195, 169, 75, 25);
    // A focused button takes Enter: Cancelar then cancels, as Space would.
    btnCancelar->setAutoDefault(true);

    QWidget* order[] = {edtUser,     edtPasswd,     edtServer,    edtPath,
                        edtSite,     edtLargImagem, edtAltImagem, edtLargThumb,
                        edtAltThumb, btnSalvar,     btnCancelar};
    // Each adjacent pair is chained, so 11 widgets give 10 setTabOrder calls, and the i + 1 bound
    // keeps the last index in range.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    edtUser->setFocus();

    connect(btnSalvar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The lookup finds all nine line edits, since all of them are children of the dialog.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textChanged, this, &TfrmConfig::applySalvarRule);
    // This sets the initial state of Salvar for the empty fields.
    applySalvarRule();
}

void TfrmConfig::setFields(const ConfigFields& f) {
    setLimitedText(edtUser, toQString(f.User));
    setLimitedText(edtPasswd, toQString(f.Passwd));
    // setText does not run the validator, so the loaded server name is lowered here to match what
    // typing produces.
    edtServer->setText(toQString(f.Server).toLower());
    edtPath->setText(toQString(f.Path));
    edtSite->setText(toQString(f.Site));
    setLimitedText(edtLargImagem, toQString(f.LargImagem));
    setLimitedText(edtAltImagem, toQString(f.AltImagem));
    setLimitedText(edtLargThumb, toQString(f.LargThumb));
    setLimitedText(edtAltThumb, toQString(f.AltThumb));
    // The rule runs once more on the full set of loaded values, in case no field's text actually
    // changed.
    applySalvarRule();
}

ConfigFields TfrmConfig::fields() const {
    return {fromQString(edtUser->text()),      fromQString(edtPasswd->text()),
            fromQString(edtServer->text()),    fromQString(edtPath->text()),
            fromQString(edtSite->text()),      fromQString(edtLargImagem->text()),
            fromQString(edtAltImagem->text()), fromQString(edtLargThumb->text()),
            fromQString(edtAltThumb->text())};
}

void TfrmConfig::applySalvarRule() { btnSalvar->setEnabled(salvarEnabled(fields())); }

bool EditConfig(Settings& settings, SettingsFile& settingsFile) {
    ConfigFields fields;
    {
        TfrmConfig dialog;
        dialog.setFields(fieldsFromSettings(settings));
        // A cancel returns before the settings or the file are touched.
        if (dialog.exec() != QDialog::Accepted) return false;
        fields = dialog.fields();
    }
    // Any error message is held until the settings have been saved, then raised.
    const std::optional<std::string> conversionError = takeOverFields(fields, settings);
    settingsFile.SaveConfig(settings);
    if (conversionError) throw Error(*conversionError);
    return true;
}

}  // namespace pelicarta
