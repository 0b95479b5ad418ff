/*
 * Turns a list of bare file extensions into filter strings for file dialogs, each a label followed
 * by its patterns in brackets. The extensions are first grouped by label, and each group's
 * patterns then come from the same routine that builds the combined filter. It keeps no state, so
 * the result depends on the list alone.
 */
#include "platform/file_dialogs.h"

#include <algorithm>

#include <QList>
#include <QStringList>

namespace platform {

namespace {

struct Kind {
    QString name;
    QStringList extensions;
};

// The kinds of file the panel asks for, each once, in the order asked.
QList<Kind> kindsOf(const QStringList &extensions)
{
    QList<Kind> kinds;
    for (const QString &given : extensions) {
        const QString extension = given.toLower();
        if (extension.isEmpty())
            continue;
        QString name;
        if (extension == u"jpg" || extension == u"jpeg")
            name = QStringLiteral("صور JPEG");
        else if (extension == u"png")
            name = QStringLiteral("صور PNG");
        else if (extension == u"webp")
            name = QStringLiteral("صور WebP");
        else if (extension == u"pdf")
            name = QStringLiteral("مستندات PDF");
        else if (extension == u"xlsx" || extension == u"xls")
            name = QStringLiteral("جداول Excel");
        else
            name = QStringLiteral("ملفات ") + extension.toUpper();
        // The label is the grouping key: jpg, png, jpeg gives two kinds, the first holding jpg and
        // jpeg.
        auto same = std::find_if(kinds.begin(), kinds.end(), [&](const Kind &kind) { return kind.name == name; });
        if (same == kinds.end())
            kinds.append({name, {extension}});
        else if (!same->extensions.contains(extension))
            same->extensions.append(extension);
    }
    return kinds;
}

} // namespace

QStringList FileDialogs::nameFilters(const QStringList &extensions)
{
    QStringList filters{nameFilter(extensions)};
    const QList<Kind> kinds = kindsOf(extensions);
    // With a single kind, a second filter would only repeat the patterns of the first.
    if (kinds.size() > 1) {
        for (const Kind &kind : kinds) {
            const QString all = nameFilter(kind.extensions);
            // Keeps only the bracketed patterns, so png yields its short name plus " (*.png
            // *.PNG)".
            filters << kind.name + all.mid(all.lastIndexOf(u" ("));
        }
    }
    return filters;
}

QString FileDialogs::nameFilter(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions) {
        // An extension without letters has identical forms, and the contains check keeps one.
        for (const QString &form : {extension.toLower(), extension.toUpper()}) {
            const QString pattern = QStringLiteral("*.") + form;
            if (!form.isEmpty() && !patterns.contains(pattern))
                patterns << pattern;
        }
    }
    // Also reached when every extension given is empty.
    if (patterns.isEmpty())
        return QStringLiteral("كل الملفات (*)");
    return QStringLiteral("الملفات المسموح بها (%1)").arg(patterns.join(u' '));
}

} // namespace platform
