#pragma once
// Precompiled for every test program: the app layer's headers and the test
// library, which nearly every test file includes as a whole.
#include "pch.h"

#include <QtTest>
