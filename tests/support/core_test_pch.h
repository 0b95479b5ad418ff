#pragma once
// Precompiled for the test programs of the core (models, services, core): the
// core's headers and the test library, without a widget.
#include "pch_core.h"

#include <QtTest>
