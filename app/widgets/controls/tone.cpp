/*
 * Maps a tone to fixed opaque colours through two parallel switches. Neutral breaks out to the
 * final return, so a tone added without a case in both takes the neutral colour there.
 */
#include "widgets/controls/tone.h"

namespace tone {

QColor background(Tone tone)
{
    switch (tone) {
    case Tone::positive: return QColor::fromRgba(0xFFECFDF5u);
    case Tone::pending: return QColor::fromRgba(0xFFFFFBEBu);
    case Tone::critical: return QColor::fromRgba(0xFFFFE9E6u);
    case Tone::neutral: break;
    }
    return QColor::fromRgba(0xFFE5EEFFu);
}

QColor text(Tone tone)
{
    switch (tone) {
    case Tone::positive: return QColor::fromRgba(0xFF065F46u);
    case Tone::pending: return QColor::fromRgba(0xFF92400Eu);
    case Tone::critical: return QColor::fromRgba(0xFF93000Au);
    case Tone::neutral: break;
    }
    return QColor::fromRgba(0xFF45464Du);
}

} // namespace tone
