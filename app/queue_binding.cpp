/*
 * Connects the PhotoQueue to the window. It builds the queue with itself as host and a QueueModel
 * over the queue's table, and it binds the actions that add, remove and clear photos. Adding goes
 * through a multi-select file dialog; its filters come from kOpenDialogFilters made
 * case-insensitive, and its folder is remembered between uses. As host it answers the selected
 * gallery and the running flag through the Needs callbacks, and it compares names with a
 * case-insensitive collator.
 */
#include "app/queue_binding.h"

#include <QAction>
#include <QFileDialog>
#include <QStringList>
#include <algorithm>

#include "app/guarded.h"
#include "app/user_preferences.h"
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
        // Each table entry lists its patterns separated by ';'. A list such as "*.jpg;*.jpeg"
        // would end as "(*.[jJ][pP][gG] *.[jJ][pP][eE][gG])" after the text.
        for (const QString& p : QString::fromLatin1(f.patterns).split(QLatin1Char(';')))
            patterns << caseInsensitivePattern(p);
        filters << toQString(f.text) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

}  // namespace

// needs_ is declared before queue_, so needs_ already holds the moved Needs when queue_ reads
// needs_.ui.
QueueBinding::QueueBinding(Needs needs) : needs_(std::move(needs)), queue_(needs_.ui, *this) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    // Built only after queue_ exists, since the model reads queue_.table().
    model_ = std::make_unique<QueueModel>(queue_.table(), needs_.percent);
}

QueueBinding::~QueueBinding() { model_.reset(); }

void QueueBinding::bindCommands(QAction* actArqIncFoto, QAction* actArqRemover,
                                QAction* actArqClearList) {
    auto bind = [this](QAction* action, auto handler) {
        // The handler is copied into the slot, so it outlives the local bind lambda.
        connect(action, &QAction::triggered, this,
                [this, handler] { guarded(needs_.ui, handler); });
    };
    bind(actArqIncFoto, [this] { actArqIncFotoExecute(); });
    bind(actArqRemover, [this] { queue_.Remove(); });
    bind(actArqClearList, [this] { queue_.Clear(); });
}

void QueueBinding::open() { queue_.table().open(); }

void QueueBinding::actArqIncFotoExecute() {
    QFileDialog dialog(needs_.dialogOwner, QString());
    dialog.setWindowTitle(QString());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(openDialogFilters());
    // The dialog opens on the first filter, in the table's order.
    dialog.selectNameFilter(dialog.nameFilters().constFirst());
    dialog.setSizeGripEnabled(true);
    dialog.setDirectory(photoDialogFolder());
    // On cancel, no folder is remembered and the queue stays as it is.
    if (dialog.exec() != QDialog::Accepted) return;
    // Saved only after an accepted choice, so the next dialog opens where this one ended.
    rememberPhotoDialogFolder(dialog.directory().absolutePath());
    std::vector<std::string> paths;
    for (const QString& file : dialog.selectedFiles()) paths.push_back(pathFromQString(file));
    queue_.addChosenFiles(std::move(paths));
}

std::optional<std::int32_t> QueueBinding::selectedGallery() { return needs_.selectedGallery(); }

bool QueueBinding::running() { return needs_.running(); }

int QueueBinding::compareIgnoringCase(const std::string& a, const std::string& b) {
    // Both paths become QStrings first. The collator, made case-insensitive in the constructor,
    // returns a negative, zero or positive result.
    return collator_.compare(pathToQString(a), pathToQString(b));
}

}  // namespace pelicarta
