// The main window: a frame around the tool bar, the conversion list, the
// settings box and the status bar. It owns the conversion queue and follows
// its news; the window's commands are split by feature:
//
//   MainWindow.cpp       construction, controls' states, closing, help menu
//   MainWindowList.cpp   remove, clear, move up and down, selection
//   MainWindowAdd.cpp    the add commands, files from the command line or a drop
//   MainWindowBatch.cpp  start, pause, resume, stop, the ends of tasks and batch
//   MainWindowInfo.cpp   the information window of the selected row's file
//   MainWindowPreview.cpp the preview of the selected row's file
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app/queue/BatchQueue.h"
#include "platform/IniFile.h"
#include "probe/MediaInfo.h"
#include "ui/mainwindow/DiagnosticLog.h"

class QLabel;

namespace kx::ui {

class IDesktopShell;
class IProfileChooser;
class IUserPrompts;
class TAuxDialogs;
class TConversionList;
class TInfoWindow;
class TMainToolBar;
class TPreviewPanel;
class TQueueListModel;
class TSettingsBox;
class TWindowAddHost;

// The services the window hands work to; tests replace them. A null entry
// gets the real one.
struct TMainWindowServices {
    IUserPrompts* Prompts = nullptr;
    IDesktopShell* Shell = nullptr;
    IProfileChooser* Chooser = nullptr;
    // Bytes free for a new file in a folder (-1: not known); the disk's own
    // figure when empty. Tests give a small disk here.
    std::function<int64_t(const std::string& folder)> FreeSpace;
};

class TMainWindow : public QMainWindow, private kx::IQueueObserver {
    Q_OBJECT
public:
    explicit TMainWindow(TMainWindowServices services = {}, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // Adds files as "添加多个视频文件" would with them chosen in its dialog
    // (the files named on the command line).
    void AddFiles(const QStringList& files);
    // Adds what was dropped on the list: files, and the media files of folders.
    void AddDroppedFiles(const QStringList& dropped);

    kx::TBatchQueue& Queue() { return *queue_; }
    const TDiagnosticLog& DiagnosticLog() const { return log_; }
    TMainToolBar* ToolBar() const { return toolBar_; }
    TConversionList* List() const { return list_; }
    TSettingsBox* Settings() const { return settingsBox_; }
    TPreviewPanel* Preview() const { return preview_; }
    TAuxDialogs& Dialogs() const { return *dialogs_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- MainWindow.cpp
    void BuildFrame();
    void ConnectCommands();
    void AttachLogger();
    void UpdateControls();
    void OpenHelpFile();
    void ShutDownQueue();
    // ---- MainWindowList.cpp
    void RemoveSelected();
    void ClearList();
    void MoveSelected(bool up);
    void ShowSelectedRowMessage();
    // ---- MainWindowAdd.cpp
    void AddOneFile();
    void AddSeveralFiles();
    void AddGivenFiles(const QStringList& files, std::vector<kx::TSkippedFile> setAside,
                       const QStringList& order);
    // ---- MainWindowInfo.cpp
    void ShowInformation(int row);
    // A read of the information window's facts has ended (main thread).
    void InformationRead(int read, const std::string& file,
                         const std::optional<kx::TMediaInfoFacts>& facts);
    // ---- MainWindowPreview.cpp
    void BuildPreview();
    void PreviewSelectedRow();
    // ---- MainWindowBatch.cpp
    void StartOrResume();
    void PauseBatch();
    void StopBatch();
    void RunAfterAllAction();
    // Whether the batch's outputs fit in the output folder, or the user wants
    // to start anyway.
    bool OutputFitsOrStartAnyway(const std::string& folder);
    void Defer(std::function<void()> work);
    void RunDeferred();

    // Queue news (MainWindowBatch.cpp and MainWindowList.cpp).
    void RowAdded(int row) override;
    void RowEnded(int row, const kx::TTerminateInfo& info) override;
    void BatchEnded(bool stopped) override;
    void PhaseChanged(kx::TBatchPhase phase) override;
    void RowChanged(int row, bool progress) override;
    // The status bar's "剩余时间：01:23" while a batch runs; empty otherwise.
    void ShowBatchTimeLeft();

    kx::TIniFile settings_;
    TDiagnosticLog log_;
    std::unique_ptr<IUserPrompts> ownPrompts_;
    std::unique_ptr<IDesktopShell> ownShell_;
    std::unique_ptr<IProfileChooser> ownChooser_;
    IUserPrompts* prompts_ = nullptr;
    IDesktopShell* shell_ = nullptr;
    IProfileChooser* chooser_ = nullptr;
    std::unique_ptr<kx::TBatchQueue> queue_;
    std::unique_ptr<TQueueListModel> model_;
    std::unique_ptr<TWindowAddHost> addHost_;
    std::unique_ptr<TAuxDialogs> dialogs_;
    TMainToolBar* toolBar_ = nullptr;
    TConversionList* list_ = nullptr;
    TSettingsBox* settingsBox_ = nullptr;
    TPreviewPanel* preview_ = nullptr;
    QLabel* batchTimeLeft_ = nullptr;
    std::function<int64_t(const std::string&)> freeSpace_;
    QPointer<TInfoWindow> infoWindow_;
    int informationReads_ = 0; // the latest read counts; earlier ones are dropped

    // Work a report asked for that may show a modal box (a failure, the
    // after-all action): it runs after the report's handler has returned, in
    // order, and never inside a command that is still running.
    std::deque<std::function<void()>> deferred_;
    bool busy_ = false; // a command handler runs
    bool runningDeferred_ = false;
    bool adding_ = false; // an add command runs
    bool closing_ = false;
    bool listRearranging_ = false; // a move selects its row again: no new preview
    int previewedRow_ = -1;        // the row whose file the preview holds, or -1
};

} // namespace kx::ui
