/*
 * Builds the chooser dialog from a prompt, a QTabWidget holding one TProfileIconList per catalogue
 * tab, and the Next and Cancel buttons, and keeps the dialog as a view of the TProfileChooser
 * model. Tab and list signals go to the model first. The window then redraws selections from what
 * the model reports, through ShowSelection, which does not echo back as a user change. The model
 * and the prompts are held by reference, so both must outlive the window.
 */
#include "ui/chooser/ChooserWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/chooser/ProfileIconList.h"
#include "ui/chooser/ProfileWindowTexts.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {
namespace {

// Buttons are not auto-default, so focusing one does not make it the button that Enter presses.
QPushButton* MakeButton(const char* caption, const char* objectName) {
    auto* button = new QPushButton(QString::fromUtf8(caption));
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAccessibleName(button->text());
    button->setAutoDefault(false);
    return button;
}

} // namespace

TChooserWindow::TChooserWindow(kx::TProfileChooser& model, IUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), model_(model), prompts_(prompts) {
    setObjectName(QStringLiteral("chooserWindow"));
    setWindowTitle(QString::fromUtf8(ptext::ChooserTitle));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QString::fromUtf8(ptext::ChooserPrompt));
    layout->addWidget(prompt);
    // BuildTabs creates tabs_, so it must run before tabs_ is added to the layout.
    BuildTabs();
    layout->addWidget(tabs_, 1);
    auto* buttons = new QHBoxLayout;
    next_ = MakeButton(ptext::Next, "nextButton");
    cancel_ = MakeButton(ptext::Cancel, "chooserCancelButton");
    buttons->addStretch(1);
    buttons->addWidget(next_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(next_, &QPushButton::clicked, this, &TChooserWindow::GoOn);
    connect(cancel_, &QPushButton::clicked, this, &TChooserWindow::reject);
    setFixedSize(700, 520);
    ShowModelSelection();
}

// The lists are filled in the order tab 3, 2, 4, 1; the model made the
// selections that filling leaves.
void TChooserWindow::BuildTabs() {
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("profileTabs"));
    tabs_->setAccessibleName(QString::fromUtf8(ptext::ChooserTitle));
    const auto tabs = kx::ProfileTabs();
    for (int tab : {2, 1, 3, 0})
        lists_[static_cast<size_t>(tab)] = new TProfileIconList(tabs[static_cast<size_t>(tab)]);
    for (int tab = 0; tab < kx::ProfileTabCount; ++tab) {
        TProfileIconList* list = lists_[static_cast<size_t>(tab)];
        const std::string_view caption = tabs[static_cast<size_t>(tab)].Caption;
        tabs_->addTab(list, QString::fromUtf8(caption.data(), int(caption.size())));
        // Each handler captures its tab index by value, so the model learns which tab a report
        // came from; position -1 means the selection was cleared.
        connect(list, &TProfileIconList::PositionChanged, this,
                [this, tab](int position) { model_.SelectionChanged(tab, position); });
        connect(list, &TProfileIconList::Clicked, this, [this, tab] { ListClicked(tab); });
        connect(list, &TProfileIconList::DoubleClicked, this,
                [this, tab] { ListDoubleClicked(tab); });
    }
    // This is set before currentChanged is connected, so restoring the model's active tab does not
    // report a tab change back to the model.
    tabs_->setCurrentIndex(model_.ActiveTab());
    connect(tabs_, &QTabWidget::currentChanged, this, &TChooserWindow::TabChanged);
}

void TChooserWindow::ShowModelSelection() {
    for (int tab = 0; tab < kx::ProfileTabCount; ++tab)
        lists_[static_cast<size_t>(tab)]->ShowSelection(model_.Selection(tab));
}

void TChooserWindow::PrepareShowing() {
    model_.Shown();
    ShowModelSelection();
}

void TChooserWindow::TabChanged(int tab) {
    model_.TabChanged(tab);
    // Only the newly shown tab is refreshed, with the selection the model holds after hearing of
    // the change.
    lists_[static_cast<size_t>(tab)]->ShowSelection(model_.Selection(tab));
}

void TChooserWindow::ListClicked(int tab) {
    // The model decides whether the click left a needed selection missing; true brings up the
    // hint.
    if (model_.ListClicked(tab))
        ShowMissingSelection();
}

void TChooserWindow::ListDoubleClicked(int tab) {
    kx::TUserMessage message;
    // A successful double click goes on exactly as Next does, including GoOn's own selection
    // check.
    if (model_.ListDoubleClicked(tab, message))
        GoOn();
    else
        ShowMissingSelection();
}

// "下一步" goes on only with an entry selected on the active tab.
void TChooserWindow::GoOn() {
    // The tab widget's index is the model's tab number, since tabs were added in order from 0.
    if (model_.Selection(tabs_->currentIndex()) < 0) {
        ShowMissingSelection();
        return;
    }
    // NextStep is 2, so exec's result differs from QDialog's Accepted (1) and Rejected (0).
    done(NextStep);
}

void TChooserWindow::ShowMissingSelection() {
    prompts_.ShowMessage(QString::fromUtf8(kx::msg::NoProfileSelected),
                         QString::fromUtf8(kx::msg::CaptionHint), TPromptIcon::Information);
}

void TChooserWindow::reject() {
    // The model is told of the cancel before the dialog closes and exec returns.
    model_.Cancel();
    QDialog::reject();
}

} // namespace kx::ui
