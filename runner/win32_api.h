// The Windows API as the host sees it: the system's own headers on Windows,
// the layer of runner/win32/ elsewhere. Wide text is always WCHAR (16 bits),
// written through HOST_TEXT.
#pragma once

#include <string>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dwmapi.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>
#define HOST_TEXT(text) L##text
#else
#include "win32/windows_layer.h"
#define HOST_TEXT(text) u##text
#endif

// A wide text owned by the host.
using WideString = std::basic_string<WCHAR>;
