// Keeps a time field to the digits 0-9. Typed keys are judged before they
// reach the field; this catches what arrives as text in other ways (a paste,
// a drop, an input method): an edit that would put any other character in is
// undone, and `refused` runs once it is over, so that a message box does not
// open inside the field's own handling of the edit.
#pragma once

#include <QValidator>
#include <functional>

namespace kx::ui {

class TDigitsValidator : public QValidator {
public:
    TDigitsValidator(std::function<void()> refused, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    std::function<void()> refused_;
    mutable bool pending_ = false; // a call of refused_ is queued
};

} // namespace kx::ui
