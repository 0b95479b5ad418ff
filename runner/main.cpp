// The host program: starts Qt and hands the command line to the panel.
#include <QApplication>

#include "main.h"
#include "platform/app_assets.h"

int main(int argc, char *argv[])
{
    // Overlaps building the application, the longest wait before the first screen.
    app_assets::startWarmUp();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.pelmor"));
    QApplication::setApplicationName(QStringLiteral("korvane_panel"));
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return appMain(arguments);
}
