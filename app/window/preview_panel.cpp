#include "app/window/preview_panel.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPromise>
#include <QThreadPool>
#include <memory>

#include "app/view/file_size_text.h"
#include "app/view/preview_fit.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {

PreviewPanel::PreviewPanel(QueueTable& table, QWidget* pnlLeft, QLabel* barArquivo, QObject* parent)
    : QObject(parent), table_(table), bar_(barArquivo) {
    info_ = new QLabel(QStringLiteral(" "), pnlLeft);
    info_->setObjectName(QStringLiteral("lblInfo"));
    info_->setGeometry(8, 94, 103, 30);
    info_->setAlignment(Qt::AlignCenter);
    info_->setTextFormat(Qt::PlainText);

    frame_ = new QFrame(pnlLeft);
    frame_->setObjectName(QStringLiteral("lvlThumbs"));
    frame_->setGeometry(7, 124, 108, 108);
    frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);

    thumb_ = new QLabel(pnlLeft);
    thumb_->setObjectName(QStringLiteral("imgThumb"));
    thumb_->setGeometry(8, 126, kPreviewBox, kPreviewBox);
    thumb_->setAlignment(Qt::AlignCenter);

    decodePool_.setMaxThreadCount(1);
    decodePool_.setObjectName(QStringLiteral("preview decode"));
    connect(&watcher_, &QFutureWatcher<Decoded>::finished, this, [this] { decodeFinished(); });
    awaitTimer_.setSingleShot(true);
    awaitTimer_.setInterval(kPreparedWaitMs);
    connect(&awaitTimer_, &QTimer::timeout, this, [this] {
        if (!awaiting_) return;
        awaitedInVain_ = awaiting_->key;
        awaiting_.reset();
        loadPending_ = true;
        flush();
    });
    table_.addObserver(this);
}

PreviewPanel::~PreviewPanel() {
    if (pictures_) pictures_->setListener({});
    table_.removeObserver(this);
    // The decode under way ends (the pool waits for it); its result goes nowhere.
    watcher_.disconnect(this);
}

void PreviewPanel::setFileLine(QLabel* barArquivo) { bar_ = barArquivo; }

void PreviewPanel::setPreparedPictures(PreparedPictures* pictures) {
    if (pictures_) pictures_->setListener({});
    stopAwaiting();
    pictures_ = pictures;
    if (pictures_) pictures_->setListener([this](std::int32_t id) { preparedChanged(id); });
}

// Heard from within the run: the load it may start waits for the next turn.
void PreviewPanel::preparedChanged(std::int32_t id) {
    if (!awaiting_ || awaiting_->id != id) return;
    stopAwaiting();
    loadPending_ = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void PreviewPanel::stopAwaiting() {
    awaiting_.reset();
    awaitTimer_.stop();
}

void PreviewPanel::dataChanged() { dtsArquivosDataChange(); }

void PreviewPanel::dtsArquivosDataChange() {
    if (table_.busy()) {
        loadPending_ = false;
        clearPreview();
    } else if (!loadPending_) {
        // Posted calls, not a timer: the upload run's processEvents delivers
        // each at an event point, so the preview follows the photo sent. The
        // load waits for the second: the run makes an entry's row current,
        // marks it as being sent, lets the window breathe (the first), and
        // only then takes the result of the entry's preparation, which it had
        // started ahead; so the prepared picture is there at the second
        // whenever the preparation had finished in time.
        loadPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                QMetaObject::invokeMethod(
                    this, [this] { flush(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void PreviewPanel::flush() {
    if (!loadPending_) return;
    loadPending_ = false;
    loadCurrent();
}

void PreviewPanel::loadCurrent() {
    if (table_.busy()) return clearPreview();
    const int current = table_.isOpen() ? table_.current() : -1;
    const bool hasRow = current >= 0 && current < table_.rowCount();
    const std::string path = hasRow ? table_.row(current).Arquivo : std::string();
    const std::int32_t id = hasRow ? table_.row(current).Id : 0;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return clearPreview();

    const Shown key{path, static_cast<std::int64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    if (pictures_ && pictures_->isPreparing(id, path) && !(shown_ == key) &&
        !(awaitedInVain_ == key)) {
        // Its pictures come soon: no decode of the source beside them.
        wanted_.reset();
        const bool sameRow = awaiting_ && awaiting_->key == key;
        awaiting_ = Wanted{key, id};
        if (!sameRow || !awaitTimer_.isActive()) awaitTimer_.start();
        return;
    }
    stopAwaiting();
    if (decoding_) {
        // The one under way is shown if it is still the one wanted.
        if (*decoding_ == key) {
            wanted_.reset();
            dropResult_ = false;
        } else {
            wanted_ = Wanted{key, id};
        }
        return;
    }
    if (shown_ == key) return;
    startDecode(key, id);
}

// The decode is background work: when the cores are busy (photo workers
// preparing) the window's thread goes first. On Linux a thread has a nice
// value of its own; the decode thread keeps it for its later decodes. Only
// the panel's own pool may be lowered so: the window's thread never waits
// for it.
static void yieldToTheWindow() {
#ifdef __linux__
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
}

void PreviewPanel::startDecode(const Shown& key, std::int32_t id) {
    ++decodes_;
    decoding_ = key;
    dropResult_ = false;
    std::optional<PreparedFiles> prepared;
    if (pictures_) {
        const std::optional<PreparedPicture> picture = pictures_->find(id);
        if (picture && picture->source == key.path)
            prepared = PreparedFiles{pathToQString(picture->thumb), pathToQString(picture->photo)};
    }
    auto promise = std::make_shared<QPromise<Decoded>>();
    watcher_.setFuture(promise->future());
    const QString path = pathToQString(key.path);
    decodePool_.start([promise, path, prepared] {
        yieldToTheWindow();
        promise->start();
        try {
            promise->addResult(decode(path, prepared));
        } catch (...) {
            promise->addResult(Decoded{});  // out of memory and the like: no picture
        }
        promise->finish();
    });
}

void PreviewPanel::decodeFinished() {
    if (!decoding_) return;
    const Shown key = *decoding_;
    decoding_.reset();
    const Decoded decoded = watcher_.future().resultCount() > 0 ? watcher_.result() : Decoded{};
    if (wanted_) {
        const Wanted next = *wanted_;
        wanted_.reset();
        if (!(next.key == shown_)) return startDecode(next.key, next.id);
        return;
    }
    if (dropResult_) return;
    shown_ = key;
    if (decoded.fromPrepared) ++fromPrepared_;
    bool ok = false;
    try {
        ok = showPicture(key.path, decoded);
    } catch (const std::exception&) {
        ok = false;
    }
    // A file that cannot be read stays cleared until it changes on disk.
    if (!ok) clearDisplay();
}

void PreviewPanel::waitForPicture() {
    while (decoding_) {
        watcher_.waitForFinished();
        QCoreApplication::sendPostedEvents(&watcher_);
        if (decoding_ && watcher_.future().isFinished()) decodeFinished();
    }
}

// Runs on the decode thread: touches nothing but its own readers.
PreviewPanel::Decoded PreviewPanel::decode(const QString& path,
                                           const std::optional<PreparedFiles>& prepared) {
    QImageReader reader(path);
    // Shown as stored, whatever an Exif orientation says.
    reader.setAutoTransform(false);
    QSize full = reader.size();
    if (full.isValid()) {
        const PreviewSize fit = fitPreview(full.width(), full.height());
        // The prepared pictures are upright: they look like the source only
        // when it is stored upright.
        if (prepared && reader.transformation() == QImageIOHandler::TransformationNone) {
            const QSize drawn(fit.width, fit.height);
            for (const QString& small : {prepared->thumb, prepared->photo}) {
                QImage picture = decodePrepared(small, drawn);
                if (!picture.isNull()) return {std::move(picture), full, true};
            }
        }
        if (fit.width != full.width() || fit.height != full.height())
            reader.setScaledSize(QSize(fit.width, fit.height));
    }
    QImage picture = reader.read();
    if (picture.isNull()) return {};
    if (!full.isValid()) {
        full = picture.size();
        const PreviewSize fit = fitPreview(full.width(), full.height());
        picture =
            picture.scaled(fit.width, fit.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return {std::move(picture), full};
}

// A prepared picture at the drawn size, or none when it cannot be read (gone
// already, say) or is smaller than the drawn size on either side.
QImage PreviewPanel::decodePrepared(const QString& path, QSize drawn) {
    QImageReader reader(path);
    reader.setAutoTransform(false);  // made upright by the preparation
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < drawn.width() || size.height() < drawn.height())
        return {};
    if (size != drawn) reader.setScaledSize(drawn);
    return reader.read();
}

bool PreviewPanel::showPicture(const std::string& path, const Decoded& decoded) {
    if (decoded.picture.isNull()) return false;
    char size[40];
    std::snprintf(size, sizeof size, "%d x %d", decoded.full.width(), decoded.full.height());
    const std::string info = std::string(size) + "\r" + FileSizeText(path);

    thumb_->setPixmap(QPixmap::fromImage(decoded.picture));
    // The label breaks lines at "\n"; the text itself uses "\r".
    info_->setText(toQString(info).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    if (bar_) bar_->setText(pathToQString(path));
    return true;
}

void PreviewPanel::clearPreview() {
    shown_.reset();
    wanted_.reset();
    stopAwaiting();
    if (decoding_) dropResult_ = true;
    clearDisplay();
}

void PreviewPanel::clearDisplay() {
    if (thumb_ && !thumb_->pixmap().isNull()) thumb_->clear();
    if (info_) info_->setText(QStringLiteral(" "));
    if (bar_) bar_->setText(QStringLiteral(" "));
}

}  // namespace pelicarta
