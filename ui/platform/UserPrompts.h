// The modal questions the main window asks: message boxes, the open-file
// dialogs and the folder browser. The window asks through this interface so
// that tests can answer in place of a user.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kx::ui {

enum class TPromptIcon { Information, Warning, Critical };

class IUserPrompts {
public:
    virtual ~IUserPrompts() = default;
    virtual void ShowMessage(const QString& text, const QString& caption, TPromptIcon icon) = 0;
    // OK and Cancel with an information icon; true for OK.
    virtual bool ConfirmOkCancel(const QString& text, const QString& caption) = 0;
    // Open-file dialogs with the filter list; false when cancelled.
    virtual bool ChooseFile(const QStringList& filters, QString& path) = 0;
    virtual bool ChooseFiles(const QStringList& filters, QStringList& paths) = 0;
    // The folder browser; false when cancelled.
    virtual bool ChooseFolder(const QString& title, const QString& start, QString& folder) = 0;
};

// Qt's own dialogs, parented to the main window.
class TQtUserPrompts : public IUserPrompts {
public:
    explicit TQtUserPrompts(QWidget* parent) : parent_(parent) {}

    void ShowMessage(const QString& text, const QString& caption, TPromptIcon icon) override;
    bool ConfirmOkCancel(const QString& text, const QString& caption) override;
    bool ChooseFile(const QStringList& filters, QString& path) override;
    bool ChooseFiles(const QStringList& filters, QStringList& paths) override;
    bool ChooseFolder(const QString& title, const QString& start, QString& folder) override;

private:
    QWidget* parent_;
};

} // namespace kx::ui
