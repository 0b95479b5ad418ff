#pragma once

#include <QColor>

// The meaning of a status, which colours its chip.
enum class Tone { positive, pending, critical, neutral };

namespace tone {

QColor background(Tone tone);
QColor text(Tone tone);

} // namespace tone
