// Reads a source's duration on a thread of its own, so that the options
// window keeps painting and answering while the file is opened. One read runs
// at a time; a newer read or Forget makes an older one's result go unreported.
#pragma once

#include <QObject>
#include <atomic>
#include <thread>

#include "profiles/OptionsModel.h"

namespace kx::ui {

class TDurationReader : public QObject {
    Q_OBJECT
public:
    // `source` runs on the reader's thread; it must outlive the reader.
    explicit TDurationReader(kx::TDurationSource source, QObject* parent = nullptr);
    ~TDurationReader() override;

    // Starts a read; an earlier read still running is waited for first.
    void Start(const kx::TInputOptions& input);
    // The running read's result will not be reported.
    void Forget() {
        ++generation_;
        pending_ = false;
    }
    // A read was started and its result is not reported yet.
    bool Pending() const { return pending_; }
    // Waits for the running read, keeping the window painting, and reports
    // its result (when not forgotten) before returning.
    void Wait();

signals:
    // The duration in microseconds; negative when the read failed.
    void Finished(qint64 durationUs);

private:
    void Join();

    kx::TDurationSource source_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    int generation_ = 0;   // main thread only
    bool pending_ = false; // main thread only
};

} // namespace kx::ui
