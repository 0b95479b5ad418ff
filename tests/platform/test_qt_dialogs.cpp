// Qt's own file dialogs as the panel opens them: in the user's folders, in
// Arabic, with no mnemonic underline cutting through Arabic words.
#include <QAbstractFileIconProvider>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "desktop/qt_file_dialogs.h"
#include "panel_harness.h"
#include "screenshots.h"

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {

// Reads the file dialog once it is up and closes it, from the event loop.
void whenDialogOpens(QObject *context, std::function<void(QFileDialog *)> act)
{
    auto *poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                poll->stop();
                poll->deleteLater();
                act(dialog);
                dialog->reject();
                return;
            }
        }
    });
    poll->start();
}

QImage drawn(QWidget &widget)
{
    widget.ensurePolished();
    widget.resize(widget.sizeHint());
    return widget.grab().toImage();
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QTemporaryDir m_workingFolder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid() && m_workingFolder.isValid());
        // A home of the test's own; the program runs from somewhere else.
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(QDir::setCurrent(m_workingFolder.path()));
        test_support::preparePanel();
    }

    void init()
    {
        QDir(m_home.path()).mkpath(u"Documents"_s);
        QDir(m_home.path()).mkpath(u"Downloads"_s);
    }

    void dialogsStartInTheUsersFolders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("open a file") << u"open"_s << QString() << u"Documents"_s;
        QTest::newRow("open files") << u"open many"_s << QString() << u"Documents"_s;
        QTest::newRow("save a download or an export") << u"save"_s << QString() << u"Downloads"_s;
        QTest::newRow("open, without a documents folder") << u"open"_s << u"Documents"_s << QString();
        QTest::newRow("save, without a downloads folder") << u"save"_s << u"Downloads"_s << QString();
    }

    void dialogsStartInTheUsersFolders()
    {
        QFETCH(QString, kind);
        QFETCH(QString, missing);
        QFETCH(QString, expected);
        if (!missing.isEmpty())
            QVERIFY(QDir(m_home.path()).rmdir(missing));
        platform::QtFileDialogs dialogs;
        QString started;
        bool widgetOnly = true;
        whenDialogOpens(this, [&](QFileDialog *dialog) {
            started = dialog->directory().absolutePath();
            widgetOnly = dialog->testOption(QFileDialog::DontUseNativeDialog);
        });
        if (kind == u"save")
            QVERIFY(!awaitTask(dialogs.saveFile(u"حفظ الملف"_s, u"كشف.pdf"_s)).has_value());
        else if (kind == u"open")
            QVERIFY(!awaitTask(dialogs.openFile(u"اختيار ملف"_s, {u"xlsx"_s})).has_value());
        else
            QVERIFY(awaitTask(dialogs.openFiles(u"اختيار ملفات"_s, {u"jpg"_s})).isEmpty());
        QCOMPARE(started, QDir(QDir(m_home.path()).filePath(expected)).absolutePath());
        QVERIFY2(!widgetOnly, "the desktop's own dialog is refused");
    }

    // Qt's own dialog, right to left: the file types show short names only, one
    // per kind, whole in the closed box; the filter itself keeps every
    // pattern; sizes, times and the folder's path read in their own direction;
    // and the places panel is shown whole.
    void fileTypesAndPlacesReadWhole()
    {
        platform::QtFileDialogs dialogs;
        QStringList shown;
        QStringList filters;
        QString closed;
        int closedNeeds = 0;
        int closedHas = 0;
        QStringList cells;
        int placesWidth = 0;
        int placesNeeds = 0;
        QFile file(QDir(m_home.path()).filePath(u"Documents/scan.png"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(20560, 'x'));
        file.close();
        whenDialogOpens(this, [&](QFileDialog *dialog) {
            if (auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s)) {
                for (int i = 0; i < types->count(); ++i)
                    shown << types->itemText(i);
                closed = types->currentText();
                closedNeeds = types->fontMetrics().horizontalAdvance(closed);
                QStyleOptionComboBox option;
                option.initFrom(types);
                closedHas = types->style()
                                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types)
                                .width();
            }
            filters = dialog->nameFilters();
            if (auto *tree = dialog->findChild<QAbstractItemView *>(u"treeView"_s)) {
                for (const QVariant &value : {QVariant(u"20.08 KiB"_s), QVariant(u"2026/12/18 10:00"_s)})
                    cells << static_cast<QStyledItemDelegate *>(tree->itemDelegate())->displayText(value, QLocale());
            }
            if (auto *folder = dialog->findChild<QComboBox *>(u"lookInCombo"_s))
                test_support::screenshot(folder, u"file_dialog_folder"_s);
            if (auto *places = dialog->findChild<QListView *>(u"sidebar"_s)) {
                placesWidth = places->viewport()->width();
                // Its longest place, up to a third of the dialog (the test's own
                // home folder has a long made-up name).
                placesNeeds = std::min(places->sizeHintForColumn(0), dialog->width() / 3 - 40);
            }
            test_support::screenshot(dialog, u"file_dialog"_s);
        });
        QVERIFY(!awaitTask(dialogs.openFile(u"اختيار صورة"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s})).has_value());
        QCOMPARE(shown, (QStringList{u"الملفات المسموح بها"_s, u"صور JPEG"_s, u"صور PNG"_s}));
        QCOMPARE(filters, (QStringList{u"الملفات المسموح بها (*.jpg *.JPG *.jpeg *.JPEG *.png *.PNG)"_s,
                                       u"صور JPEG (*.jpg *.JPG *.jpeg *.JPEG)"_s, u"صور PNG (*.png *.PNG)"_s}));
        QCOMPARE(closed, u"الملفات المسموح بها"_s);
        QVERIFY2(closedNeeds <= closedHas, qPrintable(u"%1 of %2"_s.arg(closedNeeds).arg(closedHas)));
        QCOMPARE(cells, (QStringList{u"\u206820.08 KiB\u2069"_s, u"\u20682026/12/18 10:00\u2069"_s}));
        QVERIFY2(placesWidth >= placesNeeds, qPrintable(u"%1 of %2"_s.arg(placesWidth).arg(placesNeeds)));
    }

    // The type column of the file dialog names a folder in Arabic, and Qt's
    // own catalogue is in (the dialog's labels).
    void theFileDialogSpeaksArabic()
    {
        QAbstractFileIconProvider provider;
        QCOMPARE(provider.type(QFileInfo(m_home.path())), u"مجلّد"_s);
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        QVERIFY2(lookIn != u"Look in:"_s, qPrintable(lookIn));
        // What the catalogue has stays its own.
        QVERIFY(QCoreApplication::translate("QFileDialog", "Folder") != u"Folder"_s);
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "no such text"), u"no such text"_s);
    }

    // A mnemonic is not underlined: the label and the button are drawn exactly
    // as without the ampersand (Qt's dialogs mark most of their labels so).
    void mnemonicsAreNotUnderlined_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Arabic") << u"ابحث في:"_s;
        QTest::newRow("Latin") << u"Look in:"_s;
    }

    void mnemonicsAreNotUnderlined()
    {
        QFETCH(QString, text);
        QLabel marked(u"&"_s + text);
        QLabel plain(text);
        marked.setBuddy(&plain);
        QCOMPARE(drawn(marked), drawn(plain));
        QPushButton markedButton(u"&"_s + text);
        QPushButton plainButton(text);
        QCOMPARE(drawn(markedButton), drawn(plainButton));
    }
};

QTEST_MAIN(TestQtDialogs)
#include "test_qt_dialogs.moc"
