#include "platform/file_dialogs.h"

#include <QStringList>

namespace platform {

QString FileDialogs::nameFilter(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions) {
        for (const QString &form : {extension.toLower(), extension.toUpper()}) {
            const QString pattern = QStringLiteral("*.") + form;
            if (!form.isEmpty() && !patterns.contains(pattern))
                patterns << pattern;
        }
    }
    if (patterns.isEmpty())
        return QStringLiteral("كل الملفات (*)");
    return QStringLiteral("الملفات المسموح بها (%1)").arg(patterns.join(u' '));
}

} // namespace platform
