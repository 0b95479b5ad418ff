#pragma once

#include <QByteArray>

#include "models/json.h"

namespace test_support {

// JSON written with single quotes, so that it reads well inside C++ strings.
inline Json j(const char *text)
{
    return Json::parse(QByteArray(text).replace('\'', '"').toStdString());
}

inline Json j(const QByteArray &text)
{
    return j(text.constData());
}

} // namespace test_support
