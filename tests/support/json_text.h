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

// The value as the server would send it, for comparing bodies as text.
inline QByteArray dumped(const Json &value)
{
    return QByteArray::fromStdString(value.dump());
}

} // namespace test_support
