#pragma once
// The preview on the left strip (lblInfo, lvlThumbs, imgThumb) and the change
// handler of the queue table, dtsArquivosDataChange. It only previews: the
// enabling rules that run on the same signal live in CommandStates.
//
// The picture is not decoded per signal: a drop of thousands of
// files signals many times, so the handler only notes that the current row may
// have changed and the picture is loaded at the next turn of the event loop,
// and only when the current row's path, size or modification time differ from
// those last loaded. While the table is busy the preview is cleared at once.
// A file that is missing, a folder, or a picture that cannot be read or decoded
// leaves the preview cleared, silently.
//
// The picture is decoded on a thread of the panel's own, at the reduced scale
// of the box (a JPEG through the decoder's scaled decode, never at full size),
// so that the window goes on answering meanwhile; the picture, the size text
// (the source's real size) and the path appear together once it is ready. One
// decode runs at a time: a row made current meanwhile is decoded next, and a
// result no longer wanted is dropped. The picture is shown as stored, whatever
// the Exif orientation of a JPEG says; the size text is the size stored in the
// file.
//
// During an upload run the row's picture may already be prepared (see
// PreparedPictures): when the row's prepared thumbnail, or else its prepared
// photo, is at least as large as the picture drawn for the source, that small
// file is decoded instead of the source, if the source is stored upright (the
// prepared pictures are turned upright). While the row's preparation is under
// way the load waits for it, up to kPreparedWaitMs, instead of decoding the
// source beside the preparation: the photo's turn comes as soon as it is
// prepared anyway. Anything else (nothing prepared in time, a turned source,
// a prepared picture too small or gone by the time it is opened) decodes the
// source.
#include <cstdint>
#include <optional>
#include <string>

#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "queue/queue_table.h"
#include "transfer/prepared_pictures.h"

class QWidget;

namespace pelicarta {

class PreviewPanel : public QObject, private QueueTableObserver {
    Q_OBJECT
public:
    // The widgets are made children of `pnlLeft` at their places; `barArquivo`
    // is the status strip under the grid (none yet: see setFileLine). Destroy
    // the panel before the table.
    PreviewPanel(QueueTable& table, QWidget* pnlLeft, QLabel* barArquivo,
                 QObject* parent = nullptr);
    ~PreviewPanel() override;

    // The status strip that shows the previewed path.
    void setFileLine(QLabel* barArquivo);
    // How long a load waits for the row's pictures under preparation: far
    // longer than a preparation takes, even on a busy machine, but short
    // enough that a worker that hangs does not leave the previous photo in
    // view for long.
    static constexpr int kPreparedWaitMs = 1000;

    // The prepared pictures of the run, looked up when a load starts; the
    // panel listens to them until it goes or another registry is set. Not
    // owned; none by default.
    void setPreparedPictures(PreparedPictures* pictures);

    void dtsArquivosDataChange();
    // Starts the deferred load now, if one is due.
    void flush();
    // Blocks until no decode is under way and its picture is shown (tests and
    // benchmarks).
    void waitForPicture();

    QLabel* lblInfo() const { return info_; }
    QFrame* lvlThumbs() const { return frame_; }
    QLabel* imgThumb() const { return thumb_; }
    // Pictures decoded so far (every attempt counts).
    int decodeCount() const { return decodes_; }
    // Of those, the ones shown from a prepared picture instead of the source.
    int preparedCount() const { return fromPrepared_; }

private:
    struct Shown {
        std::string path;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Shown&) const = default;
    };

    struct Decoded {
        QImage picture;
        QSize full;  // the source's own size
        bool fromPrepared = false;
    };
    struct PreparedFiles {
        QString thumb;
        QString photo;
    };

    void dataChanged() override;
    void loadCurrent();
    void preparedChanged(std::int32_t id);
    void stopAwaiting();
    void startDecode(const Shown& key, std::int32_t id);
    void decodeFinished();
    bool showPicture(const std::string& path, const Decoded& decoded);
    static Decoded decode(const QString& path, const std::optional<PreparedFiles>& prepared);
    static QImage decodePrepared(const QString& path, QSize drawn);
    void clearPreview();
    void clearDisplay();

    QueueTable& table_;
    QPointer<QLabel> info_;
    QPointer<QFrame> frame_;
    QPointer<QLabel> thumb_;
    QPointer<QLabel> bar_;
    bool loadPending_ = false;
    std::optional<Shown> shown_;
    std::optional<Shown> decoding_;  // the decode under way
    struct Wanted {
        Shown key;
        std::int32_t id;  // its row, for its prepared pictures
    };
    std::optional<Wanted> wanted_;  // the row to decode once it ends
    bool dropResult_ = false;  // the preview was cleared meanwhile
    PreparedPictures* pictures_ = nullptr;
    std::optional<Wanted> awaiting_;  // the row whose preparation is awaited
    std::optional<Shown> awaitedInVain_;  // decoded from its source since
    QTimer awaitTimer_;
    QFutureWatcher<Decoded> watcher_;
    // Not Qt's global pool: the raster painting of the window hands parts of
    // its larger fills to that pool and waits for them, so a decode there
    // would hold the painting up. Destroyed first: it waits for a decode
    // under way.
    QThreadPool decodePool_;
    int decodes_ = 0;
    int fromPrepared_ = 0;
};

}  // namespace pelicarta
