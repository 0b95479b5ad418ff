/*
 * Installs two translators on the application: a small built-in table and Qt's own Arabic
 * catalogue. Qt asks the latest installed first, so the table is reached only for texts the
 * catalogue does not answer. Both belong to the application object.
 */
#include "desktop/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace qt_translations {
namespace {

// Texts of Qt's dialogs that its Arabic catalogue lacks, by context and source.
class MissingTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // Either pointer may be null, and the comparisons below need real strings.
        if (!context || !sourceText)
            return {};
        struct Text {
            const char *context;
            const char *source;
            const char16_t *arabic;
        };
        // The type column of the file dialog's list.
        static constexpr Text texts[] = {
            {"QAbstractFileIconProvider", "Folder", u"مجلّد"},
            {"QAbstractFileIconProvider", "Drive", u"قرص"},
            {"QAbstractFileIconProvider", "File", u"ملف"},
            {"QAbstractFileIconProvider", "Shortcut", u"اختصار"},
            {"QAbstractFileIconProvider", "Unknown", u"غير معروف"},
        };
        for (const Text &text : texts)
            if (qstrcmp(context, text.context) == 0 && qstrcmp(sourceText, text.source) == 0)
                return QString::fromUtf16(text.arabic);
        // A null string means "not known here": Qt then goes on to the next translator and at last
        // to the source text.
        return {};
    }

    // With no catalogue loaded the base class would call itself empty, and installTranslator would
    // then report failure and send no language change.
    bool isEmpty() const override { return false; }
};

} // namespace

bool install(QCoreApplication &app)
{
    // The first outcome is kept, failure included: a later call returns it without trying again.
    static bool installed = false;
    static bool loaded = false;
    if (installed)
        return loaded;
    installed = true;
    // Asked last, so installed first: Qt's catalogue answers what it knows.
    QCoreApplication::installTranslator(new MissingTexts(&app));
    auto *catalogue = new QTranslator(&app);
    loaded = catalogue->load(QLocale(QLocale::Arabic), u"qtbase"_s, u"_"_s,
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(catalogue);
    else
        delete catalogue;
    return loaded;
}

} // namespace qt_translations
