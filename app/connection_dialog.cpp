#include "app/connection_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/fonts.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_file.h"
#include "transfer/remote_naming.h"

namespace pelicarta {

namespace {

constexpr std::int32_t kExampleGallery = 12;
constexpr int kExampleWidth = 330;

// "ex.: " and the thumbnail directory of gallery 12 in that layout, cut in
// the middle when it does not fit.
void showExample(QLabel* label, const std::string& basePath, const std::string& thumb, ThumbFolderLayout layout) {
    const std::string dir =
        thumbnailDirectory(remoteBase(basePath), kExampleGallery, thumb.empty() ? "thumbs" : thumb, layout);
    const QString text = QStringLiteral("ex.: ") + toQString(dir);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, kExampleWidth));
    label->setToolTip(text);
}

QRadioButton* choice(QWidget* parent, const char* name, const char* text, QRect at) {
    auto* r = new QRadioButton(toQString(text), parent);
    r->setObjectName(QLatin1StringView(name));
    r->setGeometry(at);
    return r;
}

QLabel* exampleLabel(QWidget* parent, const char* name, QRect at) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1StringView(name));
    l->setGeometry(at);
    return l;
}

}  // namespace

TfrmConexao::TfrmConexao(const std::string& basePath, const std::string& thumb, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmConexao"));
    setWindowTitle(toQString("Conex\xE3o"));
    setFont(msSansSerifFont(8));
    setFixedSize(382, 160);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* heading = new QLabel(toQString("Pasta das miniaturas no servidor"), this);
    heading->setFont(msSansSerifFont(10, true));
    heading->move(10, 0);

    rbtBarraInvertida = choice(this, "rbtBarraInvertida",
                               "Nome com barra invertida na pasta da galeria (padr\xE3o)", {16, 24, 354, 19});
    lblExemploBarra = exampleLabel(this, "lblExemploBarra", {34, 44, kExampleWidth + 6, 15});
    rbtSubpasta = choice(this, "rbtSubpasta",
                         "Subpasta da galeria (servidores que recusam \"\\\" no nome)", {16, 68, 354, 19});
    lblExemploSubpasta = exampleLabel(this, "lblExemploSubpasta", {34, 88, kExampleWidth + 6, 15});
    showExample(lblExemploBarra, basePath, thumb, ThumbFolderLayout::Backslash);
    showExample(lblExemploSubpasta, basePath, thumb, ThumbFolderLayout::Subfolder);
    rbtBarraInvertida->setChecked(true);

    // Enter on a focused button presses that button (both are auto-default);
    // anywhere else it presses Salvar, the default.
    btnSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnSalvar->setGeometry(115, 126, 75, 25);
    btnSalvar->setAutoDefault(true);
    btnSalvar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setGeometry(195, 126, 75, 25);
    btnCancelar->setAutoDefault(true);

    setTabOrder(rbtBarraInvertida, rbtSubpasta);
    setTabOrder(rbtSubpasta, btnSalvar);
    setTabOrder(btnSalvar, btnCancelar);

    connect(btnSalvar, &QPushButton::clicked, this, &QDialog::accept);
    // Cancelar, Esc and the close box all end in reject().
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmConexao::setConexao(const TConexao& conexao) {
    conexao_ = conexao;
    QRadioButton* chosen =
        conexao.PastaMiniaturas == ThumbFolderLayout::Subfolder ? rbtSubpasta : rbtBarraInvertida;
    chosen->setChecked(true);
    chosen->setFocus();
}

TConexao TfrmConexao::conexao() const {
    TConexao c = conexao_;
    c.PastaMiniaturas = rbtSubpasta->isChecked() ? ThumbFolderLayout::Subfolder : ThumbFolderLayout::Backslash;
    return c;
}

bool EditConexao(Settings& settings, SettingsFile& settingsFile, const std::string& thumb) {
    TConexao chosen;
    {
        TfrmConexao dialog(settings.Config.BasePath, thumb);
        dialog.setConexao(settings.Conexao);
        if (dialog.exec() != QDialog::Accepted) return false;
        chosen = dialog.conexao();
    }
    // Taken over only once it is in the file, so that what the next run uses
    // is what the next start will load.
    settingsFile.SaveConexao(chosen);
    settings.Conexao = chosen;
    return true;
}

}  // namespace pelicarta
