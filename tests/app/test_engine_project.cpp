// The engine's reading of the project it is started on: relative paths below
// the program's folder only, naming this very library and an assets folder.
#include <QtTest>

#include "engine/korvane_engine.h"

using namespace Qt::StringLiterals;

// Hands the engine three relative paths through KorvaneEngineCreate and checks whether it returns
// an engine. The refusal slot runs once per row of its _data table and expects null each time; the
// accepting slot passes one good set and checks what creation leaves behind.
class TestEngineProject : public QObject {
    Q_OBJECT
private slots:
    void refusesPathsOutsideTheProgramsData_data();
    void refusesPathsOutsideTheProgramsData();
    // Qt Test runs slots in declaration order, so this one, which changes the working directory of
    // the whole process, comes last.
    void acceptsTheProgramsOwnData();
};

void TestEngineProject::refusesPathsOutsideTheProgramsData_data()
{
    QTest::addColumn<QString>("assets");
    QTest::addColumn<QString>("icu");
    QTest::addColumn<QString>("library");
    // Each row spoils one path and keeps the other two as the accepting test has them, so a null
    // can be put down to that path.
    QTest::newRow("absolute library") << "data\\assets" << "data\\icudtl.dat" << "/tmp/app.so";
    QTest::newRow("drive letter") << "data\\assets" << "data\\icudtl.dat" << "C:\\data\\app.so";
    // Resolves to data\app.so, the very library accepted below, so the ".." itself has to be
    // refused, not the place it leads to.
    QTest::newRow("climbing library") << "data\\assets" << "data\\icudtl.dat" << "data\\..\\data\\app.so";
    QTest::newRow("climbing assets") << "..\\data\\assets" << "data\\icudtl.dat" << "data\\app.so";
    QTest::newRow("climbing icu data") << "data\\assets" << "data/../icudtl.dat" << "data\\app.so";
    QTest::newRow("another library") << "data\\assets" << "data\\icudtl.dat" << "data\\web_reading.so";
    QTest::newRow("missing library") << "data\\assets" << "data\\icudtl.dat" << "data\\nothing.so";
    QTest::newRow("missing assets") << "data\\no-assets" << "data\\icudtl.dat" << "data\\app.so";
    // Reaches the engine as a pointer to an empty string, not as a null pointer.
    QTest::newRow("empty library") << "data\\assets" << "data\\icudtl.dat" << "";
}

void TestEngineProject::refusesPathsOutsideTheProgramsData()
{
    QFETCH(QString, assets);
    QFETCH(QString, icu);
    QFETCH(QString, library);
    // The properties only borrow c_str() pointers, so these strings need names that outlive the
    // create call.
    const std::u16string a = assets.toStdU16String(), i = icu.toStdU16String(), l = library.toStdU16String();
    KorvaneEngineProperties properties{};
    properties.assets_path = a.c_str();
    properties.icu_data_path = i.c_str();
    properties.app_library_path = l.c_str();
    properties.entrypoint = "";
    QCOMPARE(KorvaneEngineCreate(&properties), nullptr);
}

void TestEngineProject::acceptsTheProgramsOwnData()
{
    // From another working directory: the paths are the program's.
    QTemporaryDir elsewhere;
    // The new folder is empty: data\assets looked up from here would not be found.
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const std::u16string a = u"data\\assets", i = u"data\\icudtl.dat", l = u"data\\app.so";
    const char *arguments[] = {"--one", "مرحبا"};
    KorvaneEngineProperties properties{};
    properties.assets_path = a.c_str();
    properties.icu_data_path = i.c_str();
    properties.app_library_path = l.c_str();
    properties.entrypoint = "";
    // Must match the number of entries in arguments, which has no null terminator.
    properties.entrypoint_argc = 2;
    properties.entrypoint_argv = arguments;
    KorvaneEngineRef engine = KorvaneEngineCreate(&properties);
    QVERIFY(engine != nullptr);
    QCOMPARE(QCoreApplication::organizationName(), u"com.pelmor"_s);
    QCOMPARE(QCoreApplication::applicationName(), u"korvane_panel"_s);
    // A refused view controller takes the engine with it.
    QCOMPARE(KorvaneViewControllerCreate(0, 0, engine), nullptr);
}

QTEST_MAIN(TestEngineProject)
#include "test_engine_project.moc"
