#pragma once

#include <QStringList>

// The panel's entry point. The host creates the QApplication, hands over the
// command-line arguments after the program name (the panel ignores them) and
// returns what this returns as its exit code.
int appMain(const QStringList &arguments);
