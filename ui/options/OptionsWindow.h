// The options window "选项设置": the source line, the ten choice lists, the
// three filter boxes, the clip range with its six time fields, "确定",
// "取消" and "预览视频". It shows the options model's state and hands it every
// user action; the lists, rules and mappings live in the model. The source's
// duration is read on a thread through an engine component of the window's own.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "profiles/OptionsModel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kx {
class TFFmpegVCL;
}

namespace kx::ui {

class IDesktopShell;
class IUserPrompts;
class TDurationReader;

class TOptionsWindow : public QDialog {
    Q_OBJECT
public:
    TOptionsWindow(kx::TOptionsModel& model, IUserPrompts& prompts, IDesktopShell& shell,
                   QWidget* parent = nullptr);
    ~TOptionsWindow() override;

    // Before each showing: lists filled for the chosen profile, the clip
    // fields preset, the duration read started.
    void PrepareShowing();
    // The add commands untick the clip option and enable or disable it.
    void PrepareClipOption(bool enabled);

    QLineEdit* SourceLine() const { return source_; }
    QComboBox* Box(kx::TChoiceBox box) const { return boxes_[box]; }
    QCheckBox* Filter(kx::TVideoFilter filter) const { return filters_[filter]; }
    QCheckBox* ClipBox() const { return clipBox_; }
    QLineEdit* TimeField(kx::TTimeField field) const { return timeFields_[field]; }
    QPushButton* AcceptButton() const { return accept_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* PreviewButton() const { return preview_; }
    // A duration read runs whose result has not arrived.
    bool DurationPending() const;
    // Reads sources' lengths with `source` from now on instead of the
    // window's own engine (it runs on the reader's thread and must outlive
    // the window); for callers and tests that read lengths their own way.
    void SetDurationSource(kx::TDurationSource source);

    // "取消", Escape and the close box: back to the chooser.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildSourceRow();
    QWidget* BuildVideoColumn();
    QWidget* BuildAudioColumn();
    QWidget* BuildClipGroup();
    QWidget* BuildButtons();
    QComboBox* MakeBox(kx::TChoiceBox box, const char* label);
    void ShowBoxes();
    void ShowClip();
    void ShowModel();
    void DurationRead(qint64 durationUs);
    void Accept();
    void Preview();
    void ShowMessage(const std::optional<kx::TUserMessage>& message);

    kx::TOptionsModel& model_;
    IUserPrompts& prompts_;
    IDesktopShell& shell_;
    std::unique_ptr<kx::TFFmpegVCL> durationEngine_; // used for nothing but the duration read
    std::unique_ptr<TDurationReader> reader_;
    QLineEdit* source_ = nullptr;
    std::array<QComboBox*, kx::ChoiceBoxCount> boxes_{};
    std::array<QCheckBox*, kx::VideoFilterCount> filters_{};
    QCheckBox* clipBox_ = nullptr;
    std::array<QLineEdit*, kx::TimeFieldCount> timeFields_{};
    void EndAcceptWait();

    bool acceptWhenRead_ = false; // "确定" waits for the source's length
    QPushButton* accept_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* preview_ = nullptr;
};

} // namespace kx::ui
