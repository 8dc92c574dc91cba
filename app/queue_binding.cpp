#include "app/queue_binding.h"
#include "app/user_preferences.h"

#include <QStatusBar>

#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "app/command_strip.h"
#include "app/gallery_binding.h"
#include "app/main_window.h"
#include "platform/qt/qt_text.h"
#include "queue/open_dialog_filters.h"

namespace pelicarta {

namespace {

// "*.jpg" -> "*.[jJ][pP][gG]": the files of a POSIX folder differ in case,
// and the dialog's patterns must take ".JPG" and ".Jpeg" as well.
QString caseInsensitivePattern(const QString& pattern) {
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

// The filter's own text stays as the user sees it; the patterns Qt reads
// follow in a last pair of brackets, which the dialog hides.
QStringList openDialogFilters() {
    QStringList filters;
    for (const OpenDialogFilter& f : kOpenDialogFilters) {
        QStringList patterns;
        for (const QString& p : QString::fromLatin1(f.patterns).split(QLatin1Char(';')))
            patterns << caseInsensitivePattern(p);
        filters << toQString(f.text) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

}  // namespace

QueueBinding::QueueBinding(TfrmPelicarta& window, QWidget* parentOfGrid)
    : window_(window), queue_(window.ui(), *this) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    model_ = std::make_unique<QueueModel>(queue_.table(), [&window](std::int32_t id) { return window.runPercent(id); });
    view_ = new QueueView(*model_, parentOfGrid);
    view_->setObjectName(QStringLiteral("pnlGrid"));
    view_->setRemoveAction(window_.actArqRemover);
    preview_ = std::make_unique<PreviewPanel>(queue_.table(), window_.pnlLeft, view_->barArquivo());
    preview_->setRules({[this] { return queue_.pending().size(); },
                        [&window] { return window.runInProgress(); },
                        [&window](bool on) { window.actArqRemover->setEnabled(on); },
                        [&window](bool on) { window.btnTransferir->setEnabled(on); }});

    auto bind = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, [this, handler] { window_.guarded(handler); });
    };
    bind(window_.actArqIncFoto, [this] { actArqIncFotoExecute(); });
    bind(window_.actArqRemover, [this] { queue_.Remove(); });
    bind(window_.actArqClearList, [this] { queue_.Clear(); });
    window_.filesDropped = [this](std::vector<std::string> paths) { queue_.DropFiles(std::move(paths)); };
}

QueueBinding::~QueueBinding() {
    preview_.reset();
    model_.reset();
}

void QueueBinding::open() { queue_.table().open(); }

void QueueBinding::actArqIncFotoExecute() {
    QFileDialog dialog(&window_, QString());
    dialog.setWindowTitle(QString());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(openDialogFilters());
    dialog.selectNameFilter(dialog.nameFilters().constFirst());
    dialog.setSizeGripEnabled(true);
    dialog.setDirectory(photoDialogFolder());
    if (dialog.exec() != QDialog::Accepted) return;
    rememberPhotoDialogFolder(dialog.directory().absolutePath());
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles()) paths.push_back(pathFromQString(file));
    queue_.AddChosenFiles(std::move(paths));
}

std::optional<std::int32_t> QueueBinding::selectedGallery() {
    return window_.gallery().catalogue().selectedCode();
}

bool QueueBinding::running() { return window_.runWorking(); }

void QueueBinding::showStatus(const std::string& text) { window_.statusBar()->showMessage(toQString(text)); }

int QueueBinding::compareIgnoringCase(const std::string& a, const std::string& b) {
    return collator_.compare(pathToQString(a), pathToQString(b));
}

}  // namespace pelicarta
