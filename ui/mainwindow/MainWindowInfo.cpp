// "信息" and a double click on a row: the information window for the row's
// file, its facts read with the engine's own prober.
#include "engine/FFmpegVCL.h"
#include "platform/Exceptions.h"
#include "platform/FileUtils.h"
#include "probe/MediaInfo.h"
#include "profiles/UserMessage.h"
#include "ui/info/InfoWindow.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/platform/UserPrompts.h"

namespace kx::ui {

// Nothing happens without a row or when its file is gone; a file the prober
// cannot open gets the unknown-file message instead of an empty window.
void TMainWindow::ShowInformation(int row) {
    if (row < 0 || row >= queue_->RowCount())
        return;
    const std::string file = queue_->Row(row).SourceFile;
    if (!kx::WideFileExists(file))
        return;
    std::optional<kx::TMediaInfoFacts> facts;
    try {
        facts = kx::ReadMediaInfoFacts(*queue_->Engine().Prober(), file);
    } catch (const std::exception&) {
        facts.reset(); // a library is missing
    }
    if (!facts) {
        prompts_->ShowMessage(QString::fromStdString(kx::msg::UnknownMediaFile + file),
                              QString::fromUtf8(kx::msg::CaptionHint), TPromptIcon::Information);
        return;
    }
    if (infoWindow_ == nullptr)
        infoWindow_ = new TInfoWindow(this);
    infoWindow_->SetTexts(kx::MediaInfoTexts(*facts));
    infoWindow_->open();
}

} // namespace kx::ui
