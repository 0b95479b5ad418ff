#pragma once

#include <QString>
#include <QStringView>

class ApiException;

namespace refusal_text {

// What a refused request tells the user: the messages of the fields the server
// named, in its order, one per line (or joined by `separator`); the refusal's
// own message when it named none.
QString of(const ApiException &error, QStringView separator = u"\n");

} // namespace refusal_text
