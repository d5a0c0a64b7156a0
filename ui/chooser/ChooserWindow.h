// The format chooser "选择转换格式": the four tabs of the catalogue, "下一步"
// and "取消". The window shows the chooser model's state and hands it every
// user action; the rules live in the model.
#pragma once

#include <QDialog>
#include <array>

#include "profiles/ProfileCatalogue.h"

class QPushButton;
class QTabWidget;

namespace kx::ui {

class IUserPrompts;
class TProfileIconList;

class TChooserWindow : public QDialog {
    Q_OBJECT
public:
    // What exec() returns when the user went on with "下一步".
    static constexpr int NextStep = 2;

    TChooserWindow(kx::TProfileChooser& model, IUserPrompts& prompts, QWidget* parent = nullptr);

    // Before each showing: the result "1", the model's selection on every tab.
    void PrepareShowing();

    QTabWidget* Tabs() const { return tabs_; }
    TProfileIconList* List(int tab) const { return lists_[static_cast<size_t>(tab)]; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* CancelButton() const { return cancel_; }

    // "取消", Escape and the close box: the caller adds nothing.
    void reject() override;

private:
    void BuildTabs();
    void ShowModelSelection();
    void TabChanged(int tab);
    void ListClicked(int tab);
    void ListDoubleClicked(int tab);
    void GoOn();
    void ShowMissingSelection();

    kx::TProfileChooser& model_;
    IUserPrompts& prompts_;
    QTabWidget* tabs_ = nullptr;
    std::array<TProfileIconList*, kx::ProfileTabCount> lists_{};
    QPushButton* next_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace kx::ui
