#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "services/query_string.h"

class AppServices;
class OnlineCalls;
class QWidget;
namespace platform {
class FileDialogs;
class UrlLauncher;
}

// The panel's dealings with local files: saving a file the server generates where
// the user chooses, and picking files to upload. Downloads go through the
// gateway's online road: they are neither cached nor queued and need the server.
namespace file_actions {

inline constexpr char16_t saveTitle[] = u"حفظ الملف";
inline constexpr char16_t savedPrefix[] = u"تم حفظ الملف في: ";
inline constexpr char16_t openLabel[] = u"فتح";
inline constexpr char16_t offlineMessage[] = u"التنزيل يحتاج اتصالاً بالإنترنت.";
inline constexpr char16_t writeFailedPrefix[] = u"تعذّر حفظ الملف في: ";
inline constexpr char16_t pickTitle[] = u"اختيار ملف";
inline constexpr char16_t pickManyTitle[] = u"اختيار ملفات";

// What a download needs. The gateway and the dialogs must outlive the call; the
// launcher is shared with the success alert, whose "فتح" may be pressed after
// the call and the screen are gone. `urls` must not be null.
struct FileServices {
    OnlineCalls &online;
    platform::FileDialogs &dialogs;
    std::shared_ptr<platform::UrlLauncher> urls;

    // The panel's own: the gateway's online road, its dialogs and its launcher.
    static FileServices of(AppServices &services);
};

struct DownloadOptions {
    std::optional<QString> fileName;   // proposed instead of the server's name
    Query query;
};

// Downloads `path`, asks where to save it (proposing a cleaned name), writes it
// atomically and tells the user, with "فتح" to open it. A cancelled dialog ends
// quietly. Failures become alerts (offline: a warning; a refusal or a failed
// write: an error), shown only while `context` is alive; the dialog and the write
// go on when it was closed meanwhile. Never throws.
QCoro::Task<> downloadAndSave(QWidget *context, FileServices services, QString path, DownloadOptions options = DownloadOptions());

// The longest name a file system takes: 255 bytes of UTF-8 on Linux (Windows and
// macOS count 255 UTF-16 units, which a name within 255 UTF-8 bytes never exceeds).
inline constexpr qsizetype maxNameBytes = 255;
// The longest ending after a name's last dot still kept as its type when the name is cut.
inline constexpr qsizetype maxExtensionBytes = 32;

// The name proposed when the server's leaves nothing usable.
inline constexpr char16_t defaultName[] = u"download";

// A name that is safe to propose: its last path segment, without control or
// direction-override characters and the characters other systems refuse in
// names, cut to `maxNameBytes` keeping its type (the ending from its last dot,
// up to `maxExtensionBytes`) and at least one character that shows before it
// (a grapheme longer than the limit is cut inside, keeping its letter);
// "download" when nothing usable is left, with the type when there was one.
QString safeFileName(const QString &proposed);

// One file of the given extensions (without dots); none when cancelled.
// `dialogs` must outlive the call.
QCoro::Task<std::optional<QString>> pickFilePath(platform::FileDialogs &dialogs, QStringList extensions);
// Several images or PDF files, in the dialog's order; empty when cancelled.
QCoro::Task<QStringList> pickFilePaths(platform::FileDialogs &dialogs);

} // namespace file_actions
