/*
 * Assembles the main window. It uses injected services or makes and owns default ones, builds the
 * frame, applies the saved skin and settings, and creates the add host with hooks back into the
 * window. It then registers the list model and itself as queue observers and connects the commands
 * and the logger. Every control's enabled state comes from UpdateControls. ShutDownQueue runs
 * once, from closing or from the destructor, and unhooks the preview, the logger and the observers
 * before it stops a running or paused batch.
 */
#include "ui/mainwindow/MainWindow.h"

#include <QLabel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QStatusBar>
#include <QVBoxLayout>

#include "platform/FileUtils.h"
#include "platform/AppSettings.h"
#include "ui/dialogs/AuxDialogs.h"
#include "ui/dialogs/skins/Skins.h"
#include "ui/mainwindow/MainTexts.h"
#include "ui/mainwindow/MainToolBar.h"
#include "ui/chooser/ProfileWindows.h"
#include "ui/mainwindow/SettingsBox.h"
#include "ui/mainwindow/WindowAddHost.h"
#include "ui/preview/PreviewPanel.h"
#include "ui/platform/DesktopShell.h"
#include "ui/platform/UserPrompts.h"
#include "ui/queue/ConversionList.h"
#include "ui/queue/QueueListModel.h"

namespace kx::ui {

TMainWindow::TMainWindow(TMainWindowServices services, QWidget* parent)
    : QMainWindow(parent), settings_(kx::SettingsFileName()),
      queue_(std::make_unique<kx::TBatchQueue>()) {
    // Prompts and the shell are settled first because the default chooser needs both. own* members
    // own the defaults; injected services are only borrowed.
    if (services.Prompts == nullptr)
        ownPrompts_ = std::make_unique<TQtUserPrompts>(this);
    if (services.Shell == nullptr)
        ownShell_ = std::make_unique<TQtDesktopShell>();
    prompts_ = services.Prompts ? services.Prompts : ownPrompts_.get();
    shell_ = services.Shell ? services.Shell : ownShell_.get();
    if (services.Chooser == nullptr)
        ownChooser_ = std::make_unique<TProfileWindows>(queue_->Chosen(), *prompts_, *shell_, this);
    chooser_ = services.Chooser ? services.Chooser : ownChooser_.get();
    // Without an injected function, free space is measured by kx::FolderFreeBytes.
    freeSpace_ = services.FreeSpace ? services.FreeSpace : kx::FolderFreeBytes;
    // The model must exist before BuildFrame, because the conversion list is built on it.
    model_ = std::make_unique<TQueueListModel>(*queue_);
    BuildFrame();
    ApplySavedSkin(*this);
    dialogs_ = std::make_unique<TAuxDialogs>(*this, *shell_);
    // A saved folder that cannot be made (a drive not plugged in) is kept;
    // this run uses the default, which the status bar and the log tell.
    if (const QString notice = settingsBox_->ReadOutputFolder(); !notice.isEmpty()) {
        statusBar()->showMessage(notice);
        log_.AddLine(notice.toStdString());
    }
    // preview_ is created inside BuildFrame, so this call must come after it.
    preview_->ReadSnapshotType();
    TAddHostWindow hooks;
    // These hooks capture this; the add host is a member, so it goes away with the window.
    hooks.OutputFolder = [this] { return settingsBox_->OutputFolder().toStdString(); };
    hooks.ExistingFileChoice = [this] { return settingsBox_->ExistingFileChoice(); };
    hooks.SelectRow = [this](int row) { list_->SelectRow(row); };
    hooks.FileAdded = [this] { UpdateControls(); };
    addHost_ = std::make_unique<TWindowAddHost>(this, hooks, *prompts_, *chooser_, log_);
    // The model registers before the window and is removed after it in ShutDownQueue.
    queue_->AddObserver(model_.get());
    queue_->AddObserver(this);
    ConnectCommands();
    AttachLogger();
    UpdateControls();
}

TMainWindow::~TMainWindow() {
    // After a close, this call returns at once because closing_ is already set.
    ShutDownQueue();
    list_->View()->setModel(nullptr); // the model goes before the window's children
}

// Fixed size, as the window was laid out for: tool bar, a bevel line, the
// list, the settings box, the status bar.
void TMainWindow::BuildFrame() {
    setWindowTitle(QString::fromUtf8(text::WindowTitle));
    setObjectName(QStringLiteral("mainWindow"));
    setAccessibleName(QString::fromUtf8(text::WindowTitle));
    toolBar_ = new TMainToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    toolBar_->SetSkinMenu(MakeSkinMenu(*this, toolBar_));
    addAction(toolBar_->HelpSystem()); // F1 works while the menu is closed
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* bevel = new QFrame;
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Raised);
    layout->addWidget(bevel);
    // The list is created before the preview but added after it, so the preview sits at the left,
    // aligned to the top, and the list takes all the stretch.
    list_ = new TConversionList(*model_);
    auto* boxes = new QHBoxLayout;
    layout->addLayout(boxes, 1);
    BuildPreview();
    boxes->addWidget(preview_, 0, Qt::AlignTop);
    boxes->addWidget(list_, 1);
    settingsBox_ = new TSettingsBox(settings_, *prompts_, *shell_);
    layout->addWidget(settingsBox_);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setAccessibleName(QStringLiteral("状态栏"));
    statusBar()->setSizeGripEnabled(false);
    // As a permanent widget this label stays at the right and is not covered by showMessage texts.
    batchTimeLeft_ = new QLabel(this);
    batchTimeLeft_->setObjectName(QStringLiteral("batchTimeLeft"));
    batchTimeLeft_->setAccessibleName(QString::fromUtf8(text::BatchTimeLeft));
    batchTimeLeft_->setContentsMargins(0, 0, 8, 0);
    statusBar()->addPermanentWidget(batchTimeLeft_);
    setFixedSize(851, 588);
}

void TMainWindow::ConnectCommands() {
    connect(toolBar_->AddOneFile(), &QAction::triggered, this, &TMainWindow::AddOneFile);
    connect(toolBar_->AddSeveralFiles(), &QAction::triggered, this, &TMainWindow::AddSeveralFiles);
    connect(toolBar_->Remove(), &QAction::triggered, this, &TMainWindow::RemoveSelected);
    connect(toolBar_->Clear(), &QAction::triggered, this, &TMainWindow::ClearList);
    connect(toolBar_->Start(), &QAction::triggered, this, &TMainWindow::StartOrResume);
    connect(toolBar_->Pause(), &QAction::triggered, this, &TMainWindow::PauseBatch);
    connect(toolBar_->Stop(), &QAction::triggered, this, &TMainWindow::StopBatch);
    connect(toolBar_->HelpSystem(), &QAction::triggered, this, &TMainWindow::OpenHelpFile);
    connect(toolBar_->WebSite(), &QAction::triggered, this,
            [this] { shell_->OpenAddress(QString::fromUtf8(text::WebSiteAddress)); });
    connect(toolBar_->SupportMail(), &QAction::triggered, this,
            [this] { shell_->OpenAddress(QString::fromUtf8(text::SupportMailAddress)); });
    connect(toolBar_->About(), &QAction::triggered, this, [this] { dialogs_->ShowAbout(); });
    connect(toolBar_->OnlineUpdate(), &QAction::triggered, this,
            [this] { dialogs_->ShowUpdate(); });
    connect(list_, &TConversionList::RemoveClicked, this, &TMainWindow::RemoveSelected);
    connect(list_, &TConversionList::ClearClicked, this, &TMainWindow::ClearList);
    connect(list_, &TConversionList::MoveUpClicked, this, [this] { MoveSelected(true); });
    connect(list_, &TConversionList::MoveDownClicked, this, [this] { MoveSelected(false); });
    // Three slots handle a selection change, running in the order connected: controls, then the
    // row's message, then the preview.
    connect(list_, &TConversionList::SelectionChanged, this, &TMainWindow::UpdateControls);
    connect(list_, &TConversionList::SelectionChanged, this, &TMainWindow::ShowSelectedRowMessage);
    connect(list_, &TConversionList::SelectionChanged, this, &TMainWindow::PreviewSelectedRow);
    connect(list_, &TConversionList::InformationRequested, this, &TMainWindow::ShowInformation);
    list_->SetInformationAvailable(true);
    connect(list_->View(), &TQueueView::FilesDropped, this, &TMainWindow::AddDroppedFiles);
}

// The logger's lines go to the diagnostic log, on the main thread.
void TMainWindow::AttachLogger() {
    kx::Logger().SetTriggerEventInMainThread(true);
    kx::Logger().SetOnLog(
        [this](const void*, uint32_t threadId, kx::TLogLevel level, const std::string& message) {
            log_.AddLine(LoggerLine(threadId, level, message));
        });
}

// Every control's state follows from the batch phase, the rows and the selection.
void TMainWindow::UpdateControls() {
    const kx::TBatchPhase phase = queue_->Phase();
    // An add in progress also counts as busy, so the list cannot change under it.
    const bool idle = phase == kx::bpIdle && !adding_;
    const bool rows = queue_->RowCount() > 0;
    const bool selected = list_->SelectedRow() >= 0;
    toolBar_->Add()->setEnabled(idle);
    toolBar_->Remove()->setEnabled(idle && selected);
    toolBar_->Clear()->setEnabled(idle && rows);
    // Start also resumes a pause. Example: while paused, Start and Stop are enabled, Pause is
    // disabled, and Add, Remove and Clear are disabled, whatever the rows or selection.
    toolBar_->Start()->setEnabled((idle && rows) || phase == kx::bpPaused);
    toolBar_->Pause()->setEnabled(phase == kx::bpRunning);
    toolBar_->Stop()->setEnabled(phase == kx::bpRunning || phase == kx::bpPaused);
    list_->SetButtons(idle && rows, idle && selected);
    // Any phase other than idle, paused included, counts as a running batch for the settings box.
    settingsBox_->SetBatchRunning(phase != kx::bpIdle);
}

void TMainWindow::OpenHelpFile() {
    shell_->OpenAddress(QString::fromStdString(kx::AppDirectory() + text::HelpFileName));
}

// Closing is always allowed: the news stop first, then every task is stopped
// and waited for.
void TMainWindow::closeEvent(QCloseEvent* event) {
    ShutDownQueue();
    event->accept();
}

void TMainWindow::ShutDownQueue() {
    // The flag makes a second call, from the destructor after a close, do nothing.
    if (closing_)
        return;
    closing_ = true;
    deferred_.clear();
    preview_->ShutDown();
    // The logger's callback captures this, so it is cleared before the window goes.
    kx::Logger().SetOnLog(nullptr);
    queue_->RemoveObserver(this);
    queue_->RemoveObserver(model_.get());
    // Stop is called only for a running or paused batch; an idle queue is left as it is.
    if (queue_->Phase() == kx::bpRunning || queue_->Phase() == kx::bpPaused)
        queue_->Stop();
}

} // namespace kx::ui
