#include "ui/platform/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <exception>

namespace kx::ui {

void TQtMainThreadDispatcher::InvokeBlocking(const std::function<void()>& call) {
    std::exception_ptr error;
    const bool posted = QMetaObject::invokeMethod(
        context_,
        [&call, &error] {
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!posted)
        call(); // no event loop to post to any more: run where we are
    if (error)
        std::rethrow_exception(error);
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
}

} // namespace kx::ui
