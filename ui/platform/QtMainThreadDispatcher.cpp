#include "ui/platform/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "engine/Previewer.h"

namespace kx::ui {
namespace {

// What one blocking call shares between the waiting thread and the main thread.
struct TPendingCall {
    std::mutex mutex; // guards done and error
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
};

} // namespace

// The call is posted as a queued call and the caller waits on its own
// condition: the wait is visible to thread checkers, and a call that is
// discarded unrun (its context gone at shutdown) still releases the caller,
// because the posted functor's last copy signals when it is destroyed.
void TQtMainThreadDispatcher::InvokeBlocking(const std::function<void()>& call) {
    auto pending = std::make_shared<TPendingCall>();
    std::shared_ptr<void> release(nullptr, [pending](void*) {
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->done = true;
        pending->finished.notify_all();
    });
    const std::function<void()>* target = &call; // the caller waits, so it stays valid
    const bool posted = QMetaObject::invokeMethod(
        context_,
        [pending, target, release] {
            try {
                (*target)();
            } catch (...) {
                std::lock_guard<std::mutex> lock(pending->mutex);
                pending->error = std::current_exception();
            }
        },
        Qt::QueuedConnection);
    release.reset(); // from here on only the posted functor holds it
    if (!posted) {
        call(); // no event loop to post to any more: run where we are
        return;
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->finished.wait(lock, [&] { return pending->done; });
    if (pending->error)
        std::rethrow_exception(pending->error);
}

void TQtMainThreadDispatcher::ProcessPending() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TDispatcherInstallation::TDispatcherInstallation(QObject* context) : dispatcher_(context) {
    kx::InstallMainThreadDispatcher(&dispatcher_);
}

TDispatcherInstallation::~TDispatcherInstallation() {
    // Calls already posted run now, so no worker stays blocked on them.
    QCoreApplication::sendPostedEvents();
    kx::InstallMainThreadDispatcher(nullptr);
    // Previewer windows left behind by a worker after this point wait for the main thread.
    kx::FreeParkedPreviewWindows();
}

} // namespace kx::ui
