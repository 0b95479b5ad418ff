// The host program: starts Qt and hands the command line to the panel.
#include <QApplication>

#include "main.h"

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.pelmor"));
    QApplication::setApplicationName(QStringLiteral("korvane_panel"));
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return appMain(arguments);
}
