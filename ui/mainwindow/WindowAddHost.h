// The main window's side of the add commands: the open-file dialogs (or the
// files named on the command line or dropped on the list), the chooser, the
// message boxes and the diagnostic log. While many files are probed it shows
// their progress, with "取消" to end the add, and keeps the window painting.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "profiles/AssemblyPorts.h"

class QProgressDialog;
class QWidget;

namespace kx::ui {

class IProfileChooser;
class IUserPrompts;
class TDiagnosticLog;

// What the host asks of the window.
struct TAddHostWindow {
    std::function<std::string()> OutputFolder;
    std::function<kx::TExistingFileChoice()> ExistingFileChoice;
    std::function<void(int row)> SelectRow;
    std::function<void()> FileAdded;
};

class TWindowAddHost : public kx::IAddHost {
public:
    TWindowAddHost(QWidget* window, TAddHostWindow hooks, IUserPrompts& prompts,
                   IProfileChooser& chooser, TDiagnosticLog& log);
    ~TWindowAddHost() override;

    // The next add of several files takes these files instead of asking the
    // dialog (command line, dropped files); they are added in the given order.
    // `setAside` were refused before (a dropped folder with nothing to add);
    // they are told with the files the add skips, all in the place they have
    // in `order` (empty: `files`).
    void GiveFiles(const QStringList& files, std::vector<kx::TSkippedFile> setAside = {},
                   const QStringList& order = {});
    // One file of an add of several files has been handled (stored or refused).
    void FileHandled();
    // The add command has returned: the progress display goes.
    void EndAdd();

    void AddLine(const std::string& line) override;
    void Clear() override;
    std::string OutputFolder() override { return hooks_.OutputFolder(); }
    kx::TExistingFileChoice ExistingFileChoice() override { return hooks_.ExistingFileChoice(); }
    bool ChooseFile(std::string& path) override;
    bool ChooseFiles(std::vector<std::string>& paths) override;
    void PrepareClipOption(bool enabled) override;
    bool RunChooser() override;
    // The queue keeps the rows; these three are not used by it.
    void AppendRow(const kx::TQueueRow&) override {}
    int RowCount() override { return 0; }
    void RenumberRows() override {}
    void SelectRow(int row) override { hooks_.SelectRow(row); }
    void FileAdded() override { hooks_.FileAdded(); }
    void ShowMessage(const kx::TUserMessage& message) override;
    // One message names every file of the add that was not added, and why.
    void FilesSkipped(const std::vector<kx::TSkippedFile>& skipped) override;
    // "取消" in the progress window.
    bool AddCancelled() override;
    // Runs a file's read on a thread of its own while the window goes on
    // painting; once it takes a while the progress window shows with "取消",
    // which leaves the read to its thread.
    bool RunAside(const std::function<void()>& work) override;

private:
    void BeginProgress(int fileCount);
    void MakeProgress(int fileCount);
    void KeepPainting();

    QWidget* window_;
    TAddHostWindow hooks_;
    IUserPrompts& prompts_;
    IProfileChooser& chooser_;
    TDiagnosticLog& log_;
    QStringList givenFiles_;
    QStringList givenOrder_;
    std::vector<kx::TSkippedFile> setAside_;
    QPointer<QProgressDialog> progress_;
    int filesToProbe_ = 0; // of the add of several files, until the chooser has run
    int handled_ = 0;
};

} // namespace kx::ui
