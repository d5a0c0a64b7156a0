#include "ui/options/DurationReader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>

namespace kx::ui {

TDurationReader::TDurationReader(kx::TDurationSource source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {}

TDurationReader::~TDurationReader() {
    Forget();
    Join();
}

void TDurationReader::Start(const kx::TInputOptions& input) {
    Forget();
    Join();
    const int generation = ++generation_;
    pending_ = true;
    running_ = true;
    thread_ = std::thread([this, input, generation] {
        const int64_t durationUs = source_(input);
        // Posted to this object: dropped with it, and run on the main thread.
        QMetaObject::invokeMethod(
            this,
            [this, generation, durationUs] {
                if (generation != generation_)
                    return;
                pending_ = false;
                emit Finished(durationUs);
            },
            Qt::QueuedConnection);
        running_ = false;
    });
}

// While the thread runs, calls it hands to the main thread (the logger's
// lines) are served; user input waits.
void TDurationReader::Join() {
    while (running_) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (thread_.joinable())
        thread_.join();
}

void TDurationReader::Wait() {
    Join();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    pending_ = false;
}

} // namespace kx::ui
