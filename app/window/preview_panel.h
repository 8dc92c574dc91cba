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
// The picture is decoded on a pool thread, at the reduced scale of the box
// (a JPEG through the decoder's scaled decode, never at full size), so that
// the window goes on answering meanwhile; the picture, the size text (the
// source's real size) and the path appear together once it is ready. One
// decode runs at a time: a row made current meanwhile is decoded next, and a
// result no longer wanted is dropped.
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

#include "queue/queue_table.h"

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
    };

    void dataChanged() override;
    void loadCurrent();
    void startDecode(const Shown& key);
    void decodeFinished();
    bool showPicture(const std::string& path, const Decoded& decoded);
    static Decoded decode(const QString& path);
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
    std::optional<Shown> wanted_;    // the row to decode once it ends
    bool dropResult_ = false;        // the preview was cleared meanwhile
    QFutureWatcher<Decoded> watcher_;
    int decodes_ = 0;
};

}  // namespace pelicarta
