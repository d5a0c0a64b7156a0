/*
 * Accepts only text that IsDigitText passes; otherwise it returns Invalid and queues one call of
 * refused_ on this object, which runs after the current edit has been handled.
 */
#include "ui/options/DigitsValidator.h"

#include <QMetaObject>

#include "profiles/OptionMapping.h"

namespace kx::ui {

TDigitsValidator::TDigitsValidator(std::function<void()> refused, QObject* parent)
    : QValidator(parent), refused_(std::move(refused)) {}

QValidator::State TDigitsValidator::validate(QString& input, int&) const {
    if (kx::IsDigitText(input.toStdString()))
        return Acceptable;
    // One edit may be judged more than once; it is refused once.
    if (!pending_) {
        pending_ = true;
        auto* self = const_cast<TDigitsValidator*>(this);
        // The call is queued on self, so it is dropped if the validator goes first; pending_ is
        // cleared before refused_ runs.
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->pending_ = false;
                if (self->refused_)
                    self->refused_();
            },
            Qt::QueuedConnection);
    }
    return Invalid;
}

} // namespace kx::ui
