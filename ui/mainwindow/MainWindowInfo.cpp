// "信息" and a double click on a row: the information window for the row's
// file. Its facts are read on a thread of their own with a prober of its
// own, so that a file on a slow or stalled disk never holds the window: the
// window opens at once, says that it is reading, and can be closed meanwhile.
#include <QApplication>
#include <thread>

#include "platform/FileUtils.h"
#include "probe/AVProbe.h"
#include "profiles/UserMessage.h"
#include "ui/info/InfoWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {

namespace {

std::optional<kx::TMediaInfoFacts> ReadFacts(const std::string& file) {
    try {
        kx::TAVProbe probe;
        return kx::ReadMediaInfoFacts(probe, file);
    } catch (const std::exception&) {
        return std::nullopt; // a library is missing
    }
}

} // namespace

// Nothing happens without a row or when its file is gone.
void TMainWindow::ShowInformation(int row) {
    if (row < 0 || row >= queue_->RowCount())
        return;
    const std::string file = queue_->Row(row).SourceFile;
    if (!kx::WideFileExists(file))
        return;
    if (infoWindow_ == nullptr)
        infoWindow_ = new TInfoWindow(this);
    infoWindow_->ShowReading(kx::WideExtractFileName(file));
    infoWindow_->open();
    const int read = ++informationReads_;
    QPointer<TMainWindow> self(this);
    std::thread([self, file, read] {
        const std::optional<kx::TMediaInfoFacts> facts = ReadFacts(file);
        QMetaObject::invokeMethod(
            qApp,
            [self, file, read, facts] {
                if (self)
                    self->InformationRead(read, file, facts);
            },
            Qt::QueuedConnection);
    }).detach();
}

// Only the latest read counts, and only while its window is open; a file the
// prober cannot open gets the unknown-file message instead of an empty window.
void TMainWindow::InformationRead(int read, const std::string& file,
                                  const std::optional<kx::TMediaInfoFacts>& facts) {
    if (read != informationReads_ || infoWindow_ == nullptr || !infoWindow_->isVisible())
        return;
    if (!facts) {
        infoWindow_->reject();
        prompts_->ShowMessage(QString::fromStdString(kx::msg::UnknownMediaFile + file),
                              QString::fromUtf8(kx::msg::CaptionHint), TPromptIcon::Information);
        return;
    }
    infoWindow_->SetTexts(kx::MediaInfoTexts(*facts));
}

} // namespace kx::ui
