// Reads korvane_panel.exe's resources back: the icon group 101 with its seven
// sizes, the version block's names and versions, and the manifest's
// execution level, DPI awareness and Windows 10 entry.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;
int passes = 0;

// Counts and goes on, so one run reports each failed check.
void check(bool ok, const char *what)
{
    if (ok)
        ++passes;
    else {
        ++failures;
        std::printf("FAIL: %s\n", what);
    }
}

#pragma pack(push, 2)
// The resource stores these back to back at 14 bytes each. Default alignment would round the
// struct up to 16 and shift the entries after the first, hence the packing of 2.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// Returns a copy, as value points into block. A name the block lacks under this language and code
// page key gives an empty text, which fails the caller's comparison.
std::wstring versionValue(const std::vector<BYTE> &block, const wchar_t *name)
{
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value)
        return L"";
    return std::wstring(static_cast<const wchar_t *>(value));
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    // Maps the file for its resources without running its code, so the check does not start the
    // program.
    HMODULE program = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check(program != nullptr, "program loads as data");
    if (!program)
        return 1;

    HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    check(group != nullptr, "icon group 101");
    if (group) {
        const auto *header = static_cast<const GroupIconHeader *>(LockResource(LoadResource(program, group)));
        check(header && header->count == 7, "seven icon images");
        // The count is tested again because check does not stop the run, and the loop reads
        // exactly seven entries behind the header.
        if (header && header->count == 7) {
            const auto *entries = reinterpret_cast<const GroupIconEntry *>(header + 1);
            const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
            // The width is one byte, so 256 is stored as 0 and turned back here. The entries must
            // stand in ascending order of size.
            for (int i = 0; i < 7; ++i)
                check((entries[i].width == 0 ? 256 : entries[i].width) == sizes[i] && entries[i].bitCount == 32,
                      "icon size and depth");
        }
    }

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<BYTE> block(size);
    check(size > 0 && GetFileVersionInfoW(argv[1], 0, size, block.data()), "version block");
    // With no version block the one failure above is enough; the names are not looked up in an
    // empty buffer.
    if (size > 0) {
        check(versionValue(block, L"CompanyName") == L"com.pelmor", "CompanyName");
        check(versionValue(block, L"ProductName") == L"korvane_panel", "ProductName");
        check(versionValue(block, L"FileDescription") == L"korvane_panel", "FileDescription");
        check(versionValue(block, L"InternalName") == L"korvane_panel", "InternalName");
        check(versionValue(block, L"OriginalFilename") == L"korvane_panel.exe", "OriginalFilename");
        check(versionValue(block, L"FileVersion") == L"1.0.0+1", "FileVersion");
        check(versionValue(block, L"ProductVersion") == L"1.0.0+1", "ProductVersion");
    }

    HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    check(manifest != nullptr, "manifest");
    if (manifest) {
        const char *text = static_cast<const char *>(LockResource(LoadResource(program, manifest)));
        // The length comes from the resource, since its text need not end in a zero. The searches
        // below are literal, so a change of spacing or attribute order fails them too.
        const std::string xml(text, SizeofResource(program, manifest));
        check(xml.find("level=\"asInvoker\" uiAccess=\"false\"") != std::string::npos, "asInvoker");
        check(xml.find(">PerMonitorV2<") != std::string::npos, "PerMonitorV2");
        check(xml.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos, "Windows 10");
    }
    FreeLibrary(program);
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
