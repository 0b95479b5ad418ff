// The fixture server as a program for the demo run:
// fixture_server --data DIR --port N [--sessions FILE] [--as-written]
#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>

#include "fixture_server.h"

// Sets up a fixture server from the command line, then serves until the event loop ends. The
// options are applied in order, dates, data, sessions, then port, so what they load is in place
// before the port opens. Data, sessions or a port it can't use end the program with code 2, a
// failed listen with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("REST server on 127.0.0.1 playing from a fixture data folder"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data"), QStringLiteral("Data folder (admin.json, routes/*.json)."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("as-written"), QStringLiteral("Keeps the data's dates as written instead of moving them to today.")});
    parser.addOption({QStringLiteral("sessions"), QStringLiteral("File that keeps the sessions across a restart."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1; 0 lets the system choose."), QStringLiteral("N"), QStringLiteral("0")});
    parser.process(app);

    // Declared after app, so it is destroyed before it.
    FixtureServer server;
    if (!parser.isSet(QStringLiteral("as-written")))
        server.moveDatesTo(QDate::currentDate());
    if (parser.isSet(QStringLiteral("data"))) {
        QString error;
        if (!server.loadFixtures(parser.value(QStringLiteral("data")), &error)) {
            std::fprintf(stderr, "fixture_server: %s\n", qPrintable(error));
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("sessions"))) {
        QString error;
        if (!server.keepSessionsIn(parser.value(QStringLiteral("sessions")), &error)) {
            std::fprintf(stderr, "fixture_server: %s\n", qPrintable(error));
            return 2;
        }
    }
    bool ok = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&ok);
    // The range is checked before the cast to quint16: 65536 would wrap to 0 and quietly let the
    // system choose, while "-1" or "abc" leaves ok false.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "fixture_server: --port takes a number from 0 to 65535\n");
        return 2;
    }
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "fixture_server: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("fixture_server listening on %s\n", qPrintable(server.url()));
    // A piped stdout is buffered and exec() blocks, so without this a process waiting for the line
    // would not see it.
    std::fflush(stdout);
    return app.exec();
}
