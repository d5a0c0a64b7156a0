// The settings box of the main window: the output folder with "浏览..." and
// "打开", the existing-file choice and the after-all choice.
#pragma once

#include <QGroupBox>

#include "platform/IniFile.h"
#include "profiles/OutputNaming.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kx::ui {

class IDesktopShell;
class IUserPrompts;

enum TAfterAllChoice {
    acNothing,    // "无任何操作"
    acPowerOff,   // "直接关闭计算机"
    acOpenFolder, // "打开文件夹查看转换的文件"
};

class TSettingsBox : public QGroupBox {
    Q_OBJECT
public:
    TSettingsBox(kx::TIniFile& settings, IUserPrompts& prompts, IDesktopShell& shell,
                 QWidget* parent = nullptr);

    // Reads [OutPath] OutPath (creating the folder, or the default folder and
    // the key when not set) and shows it. When the saved folder cannot be
    // made the default is shown and used, the setting is kept, and the text
    // returned says so; otherwise it is empty.
    QString ReadOutputFolder();
    QString OutputFolder() const;
    kx::TExistingFileChoice ExistingFileChoice() const;
    TAfterAllChoice AfterAllChoice() const;
    // During a batch "浏览..." and the existing-file choice are disabled; the
    // after-all choice may still be changed.
    void SetBatchRunning(bool running);
    // Opens the output folder in the file manager when it exists as a folder.
    bool OpenOutputFolder();

private:
    void Browse();
    QWidget* MakeFolderRow();
    QWidget* MakeChoiceRow();

    kx::TIniFile& settings_;
    IUserPrompts& prompts_;
    IDesktopShell& shell_;
    QLineEdit* folderEdit_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QComboBox* existingFileBox_ = nullptr;
    QComboBox* afterAllBox_ = nullptr;
};

} // namespace kx::ui
