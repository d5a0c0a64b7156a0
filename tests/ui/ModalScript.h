// Drives modal windows from inside their own event loops: each step waits
// until its window is the active modal one, then acts as the user would.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <utility>

namespace kx::test {

class ModalScript {
public:
    using Step = std::pair<std::function<QWidget*()>, std::function<void()>>;

    ModalScript() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start();
    }
    // When `window()` is the active modal window, run `action`.
    void Then(std::function<QWidget*()> window, std::function<void()> action) {
        steps_.emplace_back(std::move(window), std::move(action));
    }
    bool Done() const { return steps_.empty(); }

private:
    void Tick() {
        if (steps_.empty() || running_)
            return;
        QWidget* expected = steps_.front().first();
        if (expected == nullptr || QApplication::activeModalWidget() != expected ||
            !expected->isVisible())
            return;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        running_ = true;
        step.second();
        running_ = false;
    }

    QTimer timer_;
    std::deque<Step> steps_;
    bool running_ = false;
};

} // namespace kx::test
