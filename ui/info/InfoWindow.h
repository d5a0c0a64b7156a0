// The information window "视频信息提示": the container, video and audio facts
// of one file in three groups, and "确定" to close it. It only shows texts
// made elsewhere (probe/MediaInfo.h).
#pragma once

#include <QDialog>
#include <QHash>

#include "probe/MediaInfo.h"

class QGridLayout;
class QLabel;

namespace kx::ui {

class TInfoWindow : public QDialog {
    Q_OBJECT
public:
    explicit TInfoWindow(QWidget* parent = nullptr);

    void SetTexts(const kx::TMediaInfoTexts& texts);
    // While the facts of `fileName` are read: its name, and "正在读取..." as its format.
    void ShowReading(const std::string& fileName);
    // The value shown beside a caption ("文件名：" ...); empty for no such caption.
    QString Value(const QString& caption) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowValues();
    QWidget* BuildGroup(const char* title,
                        std::initializer_list<std::initializer_list<const char*>> lines);
    void SetValue(const char* caption, const std::string& text);

    QHash<QString, QLabel*> values_; // caption -> value label
    QHash<QString, QString> full_;   // caption -> the whole value
};

} // namespace kx::ui
