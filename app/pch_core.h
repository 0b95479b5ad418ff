#pragma once
// Precompiled for every file of the core library, and the base of the app
// layer's header: the headers most files include, named one by one, and no
// widgets (the core links none). A file includes what it uses beyond these.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <QCoroTask>
#include <nlohmann/json.hpp>
