#include "platform/qt/screen_centre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace pelicarta {

namespace {

class FrameCentring : public QObject {
public:
    explicit FrameCentring(QWidget* window) : QObject(window), window_(window) {
        watch_.setInterval(kWatchMs);
        connect(&watch_, &QTimer::timeout, this, &FrameCentring::look);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Show) {
            // After the window's own handlers: a message box takes its size there.
            ticks_ = 0;
            QTimer::singleShot(0, this, [this] {
                place();
                watch_.start();
            });
        } else if (watched == window_ && event->type() == QEvent::Hide) {
            watch_.stop();
        }
        return false;
    }

private:
    static constexpr int kWatchMs = 25;
    static constexpr int kWatchTicks = 120;  // three seconds

    QMargins frame() const {
        // Asked of the platform window: the widget's own idea of its frame may
        // come from before the window manager framed it.
        const QWindow* handle = window_->windowHandle();
        const QMargins m = handle ? handle->frameMargins() : QMargins();
        // Worked out against a parent that is no frame yet (negative
        // margins) while the window manager reparents the window: unknown.
        if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) return {};
        return m;
    }

    QPoint centredFrameTopLeft(const QMargins& m) const {
        const QScreen* screen =
            window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QSize outer = window_->size() + QSize(m.left() + m.right(), m.top() + m.bottom());
        return area.topLeft() +
               QPoint((area.width() - outer.width()) / 2, (area.height() - outer.height()) / 2);
    }

    QPoint frameTopLeft(const QMargins& m) const {
        const QWindow* handle = window_->windowHandle();
        const QPoint client = handle ? handle->position() : window_->pos();
        return client - QPoint(m.left(), m.top());
    }

    void place() {
        const QMargins m = frame();
        placedWith_ = m;
        placedSize_ = window_->size();
        const QPoint outerTopLeft = centredFrameTopLeft(m);
        // The client area's place, through the platform window: the widget
        // may still take its frame for none.
        if (QWindow* handle = window_->windowHandle())
            handle->setPosition(outerTopLeft + QPoint(m.left(), m.top()));
        else
            window_->move(outerTopLeft);
    }

    void look() {
        if (!window_->isVisible()) {
            watch_.stop();
            return;
        }
        const QMargins m = frame();
        const bool framed = !m.isNull();
        if (m != placedWith_ || window_->size() != placedSize_ ||
            (framed && frameTopLeft(m) != centredFrameTopLeft(m)))
            place();
        else if (framed)
            watch_.stop();  // framed, and the frame stands in the middle
        if (++ticks_ >= kWatchTicks) watch_.stop();
    }

    QWidget* window_;
    QTimer watch_;
    int ticks_ = 0;
    QMargins placedWith_;
    QSize placedSize_;
};

}  // namespace

void centreFrameOnScreen(QWidget* window) { new FrameCentring(window); }

}  // namespace pelicarta
