#include "widgets/forms/file_actions.h"

#include <algorithm>

#include <QPointer>
#include <QSaveFile>
#include <QTextBoundaryFinder>
#include <QUrl>

#include "platform/file_dialogs.h"
#include "providers/app_services.h"
#include "platform/url_launcher.h"
#include "services/api_client.h"
#include "services/panel_data.h"
#include "widgets/overlays/alert_popup.h"
#include "widgets/overlays/guarded.h"

namespace file_actions {

FileServices FileServices::of(AppServices &services)
{
    return {services.data().online(), services.fileDialogs(), services.urls()};
}

namespace {

bool isUnsafe(QChar c)
{
    // Cc: controls, Cf: format characters, the direction overrides and isolates among them.
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format)
        return true;
    return QStringView(u"<>:\"|?*").contains(c);
}

bool save(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The longest start of `text` that takes at most `bytes` in UTF-8 and ends between two
// graphemes, so a letter never loses its marks and a surrogate pair is never split.
QString startWithin(const QString &text, qsizetype bytes)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    qsizetype from = 0;
    for (qsizetype to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
        used += QStringView(text).mid(from, to - from).toUtf8().size();
        if (used > bytes)
            break;
        kept = to;
        from = to;
    }
    return text.left(kept);
}

// What the name's type is read from: the part after its last dot, when it is short
// enough to be a type (a "type" longer than this is part of the name and may be cut).
// A leading dot marks a hidden file, not a type.
qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || name.size() - dot == 1)
        return -1;
    return QStringView(name).mid(dot).toUtf8().size() <= maxExtensionBytes ? dot : -1;
}

// The longest start of `text` that takes at most `bytes` in UTF-8, cut between two
// code points (a surrogate pair is never split), for a grapheme longer than the limit.
QString codePointsWithin(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype kept = 0;
    while (kept < text.size()) {
        const bool pair = text[kept].isHighSurrogate() && kept + 1 < text.size() && text[kept + 1].isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        used += QStringView(text).mid(kept, units).toUtf8().size();
        if (used > bytes)
            break;
        kept += units;
    }
    return text.left(kept);
}

// Whether a person sees something of `text`: a letter, a digit, a punctuation mark or
// a symbol. Marks, spaces and format characters alone show nothing.
bool showsSomething(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.cbegin(), codePoints.cend(), [](uint c) {
        switch (QChar::category(char32_t(c))) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
            return false;
        default:
            return true;
        }
    });
}

// The start of `stem` that fits `bytes` and still shows something: cut between
// graphemes, or, when the first grapheme alone is longer than that (a letter with
// thousands of marks), inside it, so that its letter stays. Empty when nothing that
// shows fits.
QString stemWithin(const QString &stem, qsizetype bytes)
{
    QString kept = startWithin(stem, bytes).trimmed();
    if (!showsSomething(kept))
        kept = codePointsWithin(stem, bytes).trimmed();
    return showsSomething(kept) ? kept : QString();
}

QString withinNameLimit(const QString &name)
{
    if (name.toUtf8().size() <= maxNameBytes)
        return name;
    const qsizetype dot = extensionStart(name);
    // Nothing that shows is left once cut: the default name, with the type it had.
    if (dot < 0) {
        const QString stem = stemWithin(name, maxNameBytes);
        return stem.isEmpty() ? QString::fromUtf16(defaultName) : stem;
    }
    const QString extension = name.mid(dot);
    const QString stem = stemWithin(name.left(dot), maxNameBytes - extension.toUtf8().size());
    return (stem.isEmpty() ? QString::fromUtf16(defaultName) : stem) + extension;
}

} // namespace

QString safeFileName(const QString &proposed)
{
    const qsizetype cut = std::max(proposed.lastIndexOf(u'/'), proposed.lastIndexOf(u'\\'));
    QString name;
    for (const QChar c : QStringView(proposed).mid(cut + 1)) {
        if (c.isSurrogate() || !isUnsafe(c))
            name += c;
    }
    name = name.trimmed();
    // A name made only of dots would walk out of the chosen folder or hide the file.
    if (name.isEmpty() || std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.'; }))
        return QString::fromUtf16(defaultName);
    return withinNameLimit(name);
}

QCoro::Task<> downloadAndSave(QWidget *context, FileServices services, QString path, DownloadOptions options)
{
    QPointer<QWidget> screen(context);
    auto fetched = guarded::run(
        context, [&services, path, query = options.query]() { return services.online.download(path, query); },
        {.offlineMessage = QString::fromUtf16(offlineMessage)});
    const std::optional<DownloadedFile> file = co_await std::move(fetched);
    if (!file)
        co_return;

    const QString proposed = safeFileName(options.fileName.value_or(file->fileName));
    // `context` may have closed while the file came: only the guarded pointer is read from here on.
    auto asked = guarded::run(screen.data(), [&services, proposed]() {
        return services.dialogs.saveFile(QString::fromUtf16(saveTitle), proposed);
    });
    const std::optional<std::optional<QString>> answer = co_await std::move(asked);
    if (!answer)
        co_return;
    const std::optional<QString> &chosen = *answer;
    if (!chosen || chosen->isEmpty())
        co_return;

    if (!save(*chosen, file->bytes)) {
        if (screen)
            alert_popup::showAlert(screen, QString::fromUtf16(writeFailedPrefix) + *chosen, AlertKind::error);
        co_return;
    }
    if (!screen)
        co_return;
    const QUrl saved = QUrl::fromLocalFile(*chosen);
    alert_popup::AlertOptions alert;
    alert.actionLabel = QString::fromUtf16(openLabel);
    // The alert lives on the root's overlay, past this screen: it keeps the launcher alive itself.
    alert.onAction = [urls = services.urls, saved] {
        if (urls)
            urls->open(saved);
    };
    alert_popup::showAlert(screen, QString::fromUtf16(savedPrefix) + *chosen, AlertKind::success, std::move(alert));
}

QCoro::Task<std::optional<QString>> pickFilePath(platform::FileDialogs &dialogs, QStringList extensions)
{
    return dialogs.openFile(QString::fromUtf16(pickTitle), std::move(extensions));
}

QCoro::Task<QStringList> pickFilePaths(platform::FileDialogs &dialogs)
{
    return dialogs.openFiles(QString::fromUtf16(pickManyTitle),
                             {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                              QStringLiteral("webp"), QStringLiteral("pdf")});
}

} // namespace file_actions
