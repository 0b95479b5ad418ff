#pragma once

#include "widgets/controls/shaped_text_cache.h"

namespace test_support {

// What the panel's text blocks laid out on this thread from the making of this
// (or its last restart) until now: layouts, their characters and the lines
// broken (see shaped_text::Work). A count of work, the same on every machine,
// where a time would be a figure of the machine.
class TextWork {
public:
    TextWork() : m_from(shaped_text::work()) {}

    void restart() { m_from = shaped_text::work(); }
    qint64 layouts() const { return shaped_text::work().layouts - m_from.layouts; }
    qint64 characters() const { return shaped_text::work().characters - m_from.characters; }
    qint64 lines() const { return shaped_text::work().lines - m_from.lines; }

private:
    shaped_text::Work m_from;
};

} // namespace test_support
