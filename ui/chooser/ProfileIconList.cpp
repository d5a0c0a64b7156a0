/*
 * Shows one catalogue tab as a single-selection icon grid, where the item at position i draws
 * profile Base + i. User selection changes and mouse clicks become the signals the chooser listens
 * to, and quiet_ separates selections the code makes from the user's.
 */
#include "ui/chooser/ProfileIconList.h"

#include <QMouseEvent>

#include "profiles/ProfileCatalogue.h"
#include "ui/chooser/ProfileIcons.h"

namespace kx::ui {

TProfileIconList::TProfileIconList(const kx::TProfileTab& tab, QWidget* parent)
    : QListWidget(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(ProfileIconSize, ProfileIconSize));
    setGridSize(QSize(128, 116)); // room for three lines of caption under the icon
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setSpacing(2);
    const QString caption = QString::fromUtf8(tab.Caption.data(), int(tab.Caption.size()));
    setAccessibleName(caption);
    setObjectName(QString::fromUtf8(tab.ListName.data(), int(tab.ListName.size())));
    for (size_t i = 0; i < tab.Captions.size(); ++i) {
        const std::string_view text = tab.Captions[i];
        // Icon numbers follow positions: with a Base of 10, the third caption (i = 2) gets
        // ProfileIcon(12).
        auto* item = new QListWidgetItem(QIcon(ProfileIcon(tab.Base + static_cast<int>(i))),
                                         QString::fromUtf8(text.data(), int(text.size())), this);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setToolTip(item->text());
    }
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // A selection made inside ShowSelection is skipped here, so the model never hears its own
        // selection echoed back as the user's.
        if (!quiet_)
            emit PositionChanged(SelectedPosition());
    });
}

int TProfileIconList::SelectedPosition() const {
    const QList<QListWidgetItem*> items = selectedItems();
    // Single selection leaves at most one selected item.
    return items.isEmpty() ? -1 : row(items.first());
}

void TProfileIconList::ShowSelection(int position) {
    quiet_ = true;
    // Any position outside 0 to count()-1, -1 included, clears the selection instead.
    if (position >= 0 && position < count()) {
        setCurrentRow(position, QItemSelectionModel::ClearAndSelect);
        scrollToItem(item(position));
    } else {
        clearSelection();
    }
    quiet_ = false;
}

void TProfileIconList::mousePressEvent(QMouseEvent* event) {
    // Pressing empty space clears the selection and skips the base handler; because quiet_ is
    // false, the change is reported as position -1.
    if (!indexAt(event->position().toPoint()).isValid()) {
        clearSelection();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void TProfileIconList::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler runs first, so any selection change is emitted before Clicked; right and
    // middle releases emit nothing.
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit Clicked();
}

void TProfileIconList::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs only over an item, but DoubleClicked is emitted either way, so the
    // chooser also hears double clicks on empty space.
    if (indexAt(event->position().toPoint()).isValid())
        QListWidget::mouseDoubleClickEvent(event);
    emit DoubleClicked();
}

} // namespace kx::ui
