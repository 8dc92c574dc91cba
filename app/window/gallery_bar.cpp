/*
 * Builds the top strip's gallery button, box and code label, fills the box on request without
 * raising choices, and forwards only the user's activations to the onChosen handler; the box width
 * and label position follow topStripForOuterWidth.
 */
#include "app/window/gallery_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/window/action_binding.h"
#include "app/window/window_size_rules.h"
#include "platform/qt/qt_text.h"

namespace pelicarta {

GalleryBar::GalleryBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlTop"));
    btnAlbuns_ = new QPushButton(this);
    btnAlbuns_->setObjectName(QStringLiteral("btnAlbuns"));
    btnAlbuns_->setGeometry(8, 8, 129, 25);

    cmbAlbuns_ = new QComboBox(this);
    cmbAlbuns_->setObjectName(QStringLiteral("cmbAlbuns"));
    cmbAlbuns_->setEditable(false);
    cmbAlbuns_->setGeometry(143, 10, 434, 21);
    // activated comes only from the user, also when the selected entry is picked again;
    // setCurrentIndex does not raise it.
    connect(cmbAlbuns_, &QComboBox::activated, this, [this](int index) {
        if (chosen_) chosen_(index);
    });

    lblCodigo_ = new QLabel(QStringLiteral(" "), this);
    lblCodigo_->setObjectName(QStringLiteral("lblCodigo"));
    lblCodigo_->setAutoFillBackground(false);
    lblCodigo_->setAttribute(Qt::WA_TranslucentBackground);
    lblCodigo_->move(585, 13);

    // The starting layout uses an outer width of 700.
    layoutForOuterWidth(700);
}

void GalleryBar::bindListAction(QAction* actGetList) { bindButton(btnAlbuns_, actGetList); }

void GalleryBar::onChosen(std::function<void(int)> chosen) { chosen_ = std::move(chosen); }

void GalleryBar::showEntries(const std::vector<GalleryItem>& items, int selected) {
    // Blocks the box's signals while it is cleared and refilled; each entry carries its code as
    // item data.
    const QSignalBlocker blocker(cmbAlbuns_);
    cmbAlbuns_->clear();
    for (const GalleryItem& item : items) cmbAlbuns_->addItem(toQString(item.text), item.code);
    // A selected of -1 leaves the box with no current entry.
    cmbAlbuns_->setCurrentIndex(selected);
}

void GalleryBar::showSelection(int selected, const std::string& codeText) {
    {
        const QSignalBlocker blocker(cmbAlbuns_);
        cmbAlbuns_->setCurrentIndex(selected);
    }
    lblCodigo_->setText(toQString(codeText));
    // Fits the label to the new code text so it is not clipped.
    lblCodigo_->adjustSize();
}

void GalleryBar::layoutForOuterWidth(int outerWidth) {
    const TopStripLayout l = topStripForOuterWidth(outerWidth);
    lblCodigo_->move(l.codeLeft, 13);
    lblCodigo_->adjustSize();
    // Only the box width changes; its height and the label's top stay.
    cmbAlbuns_->resize(l.boxWidth, cmbAlbuns_->height());
}

}  // namespace pelicarta
