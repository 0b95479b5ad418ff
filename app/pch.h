#pragma once
// Precompiled for every file of the app layer (widgets, screens, start-up): the
// headers most of its files include, named one by one. Whole modules
// (<QtWidgets>, <QtGui>) would double the header's size and every file pays to
// load it; a file includes what it uses beyond this list itself.
#include "pch_core.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
