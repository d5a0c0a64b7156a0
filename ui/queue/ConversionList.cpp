/*
 * A queue table with a row of buttons below it. The table accepts drops of local files and reports
 * them as a list. The buttons and double clicks become signals, and the information request
 * carries the selected or clicked row. Selection changes, model resets and row removals all go to
 * SelectionChanged, which sets the buttons through SetButtons and SetInformationAvailable.
 */
#include "ui/queue/ConversionList.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/mainwindow/MainTexts.h"
#include "ui/queue/ProgressDelegate.h"
#include "ui/queue/QueueListModel.h"

namespace kx::ui {
namespace {

// URLs that are not local files are skipped; with no mime data or only such URLs the list is empty
// and the drag is refused.
QStringList LocalFiles(const QMimeData* mime) {
    QStringList files;
    if (mime == nullptr)
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

TQueueView::TQueueView(QWidget* parent) : QTableView(parent) {
    // Drops land on the viewport, which hands them to this view's handlers.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
}

void TQueueView::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQueueView::dragMoveEvent(QDragMoveEvent* event) {
    // The same check on every move keeps the drop allowed as the cursor crosses the viewport.
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQueueView::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    // Files come in the order the drag gave them, with any non-local URLs already left out.
    event->acceptProposedAction();
    emit FilesDropped(files);
}

TConversionList::TConversionList(TQueueListModel& model, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("conversionList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view is made without a parent; adding it to the layout makes this widget its parent.
    view_ = new TQueueView;
    SetUpView(model);
    layout->addWidget(view_, 1);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    moveUp_ = AddButton(text::MoveUp, "moveUpButton");
    moveDown_ = AddButton(text::MoveDown, "moveDownButton");
    remove_ = AddButton(text::Remove, "listRemoveButton");
    clear_ = AddButton(text::Clear, "listClearButton");
    information_ = AddButton(text::Information, "informationButton");
    for (QPushButton* button : {moveUp_, moveDown_, remove_, clear_, information_})
        buttons->addWidget(button);
    buttons->addStretch(1);
    connect(moveUp_, &QPushButton::clicked, this, &TConversionList::MoveUpClicked);
    connect(moveDown_, &QPushButton::clicked, this, &TConversionList::MoveDownClicked);
    connect(remove_, &QPushButton::clicked, this, &TConversionList::RemoveClicked);
    connect(clear_, &QPushButton::clicked, this, &TConversionList::ClearClicked);
    connect(information_, &QPushButton::clicked, this,
            [this] { emit InformationRequested(SelectedRow()); });
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click does not pass through the button, so it checks the same flag the button's
        // enabled state follows.
        if (informationAvailable_ && index.isValid())
            emit InformationRequested(index.row());
    });
    // Every button starts off until the first SelectionChanged sets them.
    SetButtons(false, false);
    SetInformationAvailable(false);
}

void TConversionList::SetUpView(TQueueListModel& model) {
    view_->setObjectName(QStringLiteral("queueView"));
    view_->setAccessibleName(QStringLiteral("转换列表"));
    view_->setModel(&model);
    // The view is the delegate's parent, so the delegate lives as long as the view.
    view_->setItemDelegateForColumn(lcProgress, new TProgressDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(true);
    view_->setWordWrap(false);
    view_->setTextElideMode(Qt::ElideMiddle); // a long path keeps its file name in sight
    view_->verticalHeader()->hide();
    // Rows are the font's height plus 8 pixels: with a 14-pixel font, 22.
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 8);
    view_->horizontalHeader()->setHighlightSections(false);
    for (int column = 0; column < ListColumnCount; ++column)
        view_->setColumnWidth(column, ListColumnWidth(static_cast<TListColumn>(column)));
    // The columns keep their widths beside the preview box (a scroll bar shows
    // when they do not fit); the last one takes any room left.
    view_->horizontalHeader()->setStretchLastSection(true);
    // The selection model exists only after setModel, so this connection must follow it.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TConversionList::SelectionChanged);
    // A reset or a removal can change which row is selected, so both also refresh the buttons.
    connect(&model, &QAbstractItemModel::modelReset, this, &TConversionList::SelectionChanged);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &TConversionList::SelectionChanged);
}

QPushButton* TConversionList::AddButton(const char* caption, const char* objectName) {
    // The button is parented to this widget; the caption is read as UTF-8, the object name as
    // Latin-1.
    auto* button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

int TConversionList::SelectedRow() const {
    // Single selection allows at most one row; -1 means none.
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TConversionList::SelectRow(int row) {
    // Column 0 of the row; a row out of range gives an invalid index, and nothing changes.
    const QModelIndex index = view_->model()->index(row, 0);
    if (!index.isValid())
        return;
    // ClearAndSelect with Rows selects the whole row and makes it current, which fires
    // SelectionChanged.
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    view_->scrollTo(index);
    view_->setFocus();
}

// Up, down and clear share one flag; remove has its own.
void TConversionList::SetButtons(bool moveAndClear, bool remove) {
    moveUp_->setEnabled(moveAndClear);
    moveDown_->setEnabled(moveAndClear);
    clear_->setEnabled(moveAndClear);
    remove_->setEnabled(remove);
}

void TConversionList::SetInformationAvailable(bool available) {
    // The flag is kept for the double-click handler, which the enabled state does not reach.
    informationAvailable_ = available;
    information_->setEnabled(available);
}

} // namespace kx::ui
