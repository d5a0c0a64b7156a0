// The picture of the tool bar's "皮肤" button: a painter's palette, drawn in code.
#pragma once

#include <QIcon>

namespace kx::ui {

QIcon SkinButtonIcon();

} // namespace kx::ui
