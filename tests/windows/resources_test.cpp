// Reads the resources linked into this test program, which are those of pelimor.exe, the way Windows and the
// program use them.

#include "pelimor/version.h"
#include "res/resource.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>
#include <winver.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The handle of the running executable itself. It is not reference counted, so nobody frees it.
HMODULE thisProgram() {
    return GetModuleHandleW(nullptr);
}

// The bytes of a resource of this program, empty when it is missing.
std::string_view resourceBytes(const wchar_t* type, unsigned id) {
    HRSRC found = FindResourceW(thisProgram(), MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
        return {};
    }
    // LoadResource and LockResource only locate data in the mapped program image. The returned
    // view therefore needs no release and stays valid while the program runs.
    HGLOBAL loaded = LoadResource(thisProgram(), found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return {};
    }
    return {static_cast<const char*>(data), SizeofResource(thisProgram(), found)};
}

// Reads little-endian fields one after the other. Reading past the end gives zeros and marks the reader as
// overrun, so a short resource fails the test instead of reading foreign memory.
class FieldReader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit FieldReader(std::string_view bytes) : data(bytes) {}

    std::uint32_t u8() { return take(1); }
    std::uint32_t u16() { return take(2); }
    std::uint32_t u32() { return take(4); }
    // The cast restores the sign: the bytes FE FF give 0xFFFE, which becomes -2.
    int i16() { return static_cast<std::int16_t>(take(2)); }

    // A zero-terminated UTF-16 string.
    std::wstring text() {
        std::wstring result;
        // The terminator is consumed, so the next read starts behind it. Running out of data also
        // reads as zero and ends the loop.
        for (std::uint32_t unit = u16(); unit != 0 && !overrun; unit = u16()) {
            result.push_back(static_cast<wchar_t>(unit));
        }
        return result;
    }

    // A dialog template's menu or class: 0 for none, 0xFFFF and an ordinal, or a string. Ordinals are given
    // as "#n".
    std::wstring nameOrOrdinal() {
        // The first unit decides the form. If it is neither 0 nor 0xFFFF it is already the first
        // character of a string, so the offset goes back before text() reads it again.
        const std::size_t start = offset;
        const std::uint32_t first = u16();
        if (first == 0) {
            return {};
        }
        if (first == 0xFFFF) {
            // The unit after 0xFFFF is the number itself: FF FF 80 00 gives "#128".
            return L"#" + std::to_wstring(u16());
        }
        offset = start;
        return text();
    }

    bool overran() const { return overrun; }

private:
    std::uint32_t take(std::size_t bytes) {
        // The offset never passes the end, so the subtraction cannot wrap around. After a short
        // read the offset moves to the end, so every later read of a field fails too instead of
        // resuming at a wrong place.
        if (data.size() - offset < bytes) {
            overrun = true;
            offset = data.size();
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            // The step through unsigned char prevents sign extension: a byte 0x80 would otherwise
            // set all the higher bits as well. The bytes 34 12 give 0x34 | 0x12 << 8, which is
            // 0x1234.
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + i])) << (8 * i);
        }
        offset += bytes;
        return value;
    }

    std::string_view data;
    std::size_t offset = 0;
    bool overrun = false;
};

// Walks the extended dialog template from front to back. Each read moves the offset, so the
// expectations must stay in the order of the fields, and a removed line would shift all that
// follow.
TEST(DialogTemplate, IsTheEmptyResizableMainWindowInSegoeUi) {
    const std::string_view bytes = resourceBytes(RT_DIALOG, IDD_MAIN);
    ASSERT_FALSE(bytes.empty()) << "no dialog template " << IDD_MAIN;
    FieldReader dialog(bytes);

    EXPECT_EQ(dialog.u16(), 1u) << "version of an extended template";
    EXPECT_EQ(dialog.u16(), 0xFFFFu) << "signature of an extended template";
    EXPECT_EQ(dialog.u32(), 0u) << "help identifier";
    EXPECT_EQ(dialog.u32(), static_cast<std::uint32_t>(WS_EX_APPWINDOW)) << "extended style";
    const std::uint32_t style = dialog.u32();
    // The number pins the exact bits and the next check spells them out by name. For example,
    // DS_SETFONT (0x40) and DS_FIXEDSYS (0x08) make up the 0x48 at the end.
    EXPECT_EQ(style, 0x90CF0048u);
    EXPECT_EQ(style,
              static_cast<std::uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                         WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT | DS_FIXEDSYS));
    EXPECT_EQ(dialog.u16(), 0u) << "controls: all are created at run time";
    // Position and size are in dialog units, which scale with the dialog's font, not in pixels.
    EXPECT_EQ(dialog.i16(), 0) << "x";
    EXPECT_EQ(dialog.i16(), 0) << "y";
    EXPECT_EQ(dialog.i16(), 620) << "width";
    EXPECT_EQ(dialog.i16(), 420) << "height";
    EXPECT_EQ(dialog.nameOrOrdinal(), L"") << "menu";
    EXPECT_EQ(dialog.nameOrOrdinal(), L"") << "window class: the standard dialog class";
    EXPECT_EQ(dialog.text(), L"Pelimor") << "caption";
    // The font fields from here to the face name are in the template only because the style
    // contains DS_SETFONT.
    EXPECT_EQ(dialog.u16(), 9u) << "point size";
    EXPECT_EQ(dialog.u16(), 400u) << "weight";
    EXPECT_EQ(dialog.u8(), 0u) << "italic";
    EXPECT_EQ(dialog.u8(), 1u) << "character set";
    EXPECT_EQ(dialog.text(), L"Segoe UI") << "face";
    // Missing fields read as zero, and several expectations above want zero, so only this check
    // reveals a template that is too short.
    EXPECT_FALSE(dialog.overran()) << "the template ends early";
}

struct GroupEntry {
    int width;
    int height;
    std::uint32_t bitsPerPixel;
    std::uint32_t bytes;
    unsigned iconId;
};

// The icon group: a directory of the RT_ICON resources that hold the images.
std::vector<GroupEntry> readIconGroup(std::string_view bytes, bool& wellFormed) {
    FieldReader group(bytes);
    // The header is a reserved zero and then the type, 1 for icons. The && keeps the two reads in
    // that order.
    wellFormed = group.u16() == 0 && group.u16() == 1;
    const std::uint32_t count = group.u16();
    std::vector<GroupEntry> entries;
    // A count larger than the data supports stops at the first overrun. The entry being read then
    // is still added, but wellFormed becomes false, so callers must check it before using the
    // entries.
    for (std::uint32_t i = 0; i < count && !group.overran(); ++i) {
        GroupEntry entry{};
        // A width or height of 256 does not fit the byte and is stored as 0.
        entry.width = static_cast<int>(group.u8());
        entry.height = static_cast<int>(group.u8());
        entry.width = entry.width == 0 ? 256 : entry.width;
        entry.height = entry.height == 0 ? 256 : entry.height;
        // These fields are read only to move on to the next one. An entry takes 14 bytes in all:
        // four single bytes, two 16-bit fields, a 32-bit size and a 16-bit identifier.
        group.u8();  // colours
        group.u8();  // reserved
        group.u16(); // planes
        entry.bitsPerPixel = group.u16();
        entry.bytes = group.u32();
        // In a resource the entry ends with the identifier of an RT_ICON resource, where an .ico
        // file has a 32-bit file offset.
        entry.iconId = group.u16();
        entries.push_back(entry);
    }
    wellFormed = wellFormed && !group.overran();
    return entries;
}

// Ascending, because the test compares it with the group's entries position by position.
constexpr std::array<int, 7> iconSizes{16, 24, 32, 48, 64, 128, 256};

class IconGroupTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a parsed
    // group. The view in group stays valid because the resource is part of the loaded program.
    void SetUp() override {
        group = resourceBytes(RT_GROUP_ICON, IDI_MAIN);
        ASSERT_FALSE(group.empty()) << "no icon group " << IDI_MAIN;
        bool wellFormed = false;
        entries = readIconGroup(group, wellFormed);
        ASSERT_TRUE(wellFormed);
    }

    std::string_view group;
    std::vector<GroupEntry> entries;
};

TEST_F(IconGroupTest, HoldsSevenSquare32BitImagesFrom16To256Pixels) {
    // Fatal, because the loop below indexes the entries by the positions of iconSizes.
    ASSERT_EQ(entries.size(), iconSizes.size());
    for (std::size_t i = 0; i < iconSizes.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(entries[i].width, iconSizes[i]);
        EXPECT_EQ(entries[i].height, iconSizes[i]);
        EXPECT_EQ(entries[i].bitsPerPixel, 32u);
    }
}

TEST_F(IconGroupTest, EveryImageIsA32BitDibThatWindowsTurnsIntoAnIcon) {
    for (const GroupEntry& entry : entries) {
        SCOPED_TRACE("image of " + std::to_string(entry.width) + " pixels");
        const std::string_view image = resourceBytes(RT_ICON, entry.iconId);
        // The size in the directory must match the resource it points to. A missing resource gives
        // an empty view and stops the test here.
        ASSERT_EQ(image.size(), entry.bytes);

        FieldReader header(image);
        EXPECT_EQ(header.u32(), 40u) << "BITMAPINFOHEADER";
        EXPECT_EQ(header.u32(), static_cast<std::uint32_t>(entry.width));
        // An icon's DIB stacks the colour rows and the transparency mask, so the header gives
        // twice the visible height: 32 for the image of 16 pixels.
        EXPECT_EQ(header.u32(), static_cast<std::uint32_t>(2 * entry.height)) << "colour and mask rows";
        EXPECT_EQ(header.u16(), 1u);
        EXPECT_EQ(header.u16(), 32u);

        // The image Windows picks from the group for this size is this one.
        auto* directory = reinterpret_cast<BYTE*>(const_cast<char*>(group.data()));
        // TRUE asks for an icon rather than a cursor, and the result is the identifier of the
        // chosen RT_ICON. The cast above only satisfies the parameter type; the resource must not
        // be written to.
        EXPECT_EQ(LookupIconIdFromDirectoryEx(directory, TRUE, entry.width, entry.height, LR_DEFAULTCOLOR),
                  static_cast<int>(entry.iconId));

        auto* bits = reinterpret_cast<BYTE*>(const_cast<char*>(image.data()));
        // 0x00030000 is the icon format version the function expects. Without LR_SHARED the new
        // icon belongs to the caller, hence the DestroyIcon below.
        HICON icon = CreateIconFromResourceEx(bits, static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                              entry.width, entry.height, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr);
        DestroyIcon(icon);
    }
}

// The size and the top-down 32-bit pixels of an icon's colour bitmap.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// Copies the pixels out, so the result does not depend on the icon afterwards. The icon stays the
// caller's. On failure argb is empty, while width and height may already be set.
IconPixels iconPixels(HICON icon) {
    IconPixels result;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return result;
    }
    BITMAP bitmap{};
    if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap) == sizeof bitmap) {
        result.width = bitmap.bmWidth;
        result.height = bitmap.bmHeight;
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = bitmap.bmWidth;
        // A negative height asks for rows from the top down, so the pixel in column x and row y is
        // argb[y * width + x]. With a positive height row 0 would be the bottom one.
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        // Uncompressed 32-bit pixels have no colour table, so a plain BITMAPINFO has room enough.
        format.bmiHeader.biCompression = BI_RGB;
        result.argb.resize(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight);
        HDC screen = GetDC(nullptr);
        // GetDIBits returns the number of rows it copied. Anything but the full height discards
        // the pixels, so a partial image cannot pass for a whole one.
        if (GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), result.argb.data(),
                      &format, DIB_RGB_COLORS) != bitmap.bmHeight) {
            result.argb.clear();
        }
        ReleaseDC(nullptr, screen);
    }
    // GetIconInfo creates both bitmaps for the caller, so they must be deleted here even when
    // reading the pixels failed.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return result;
}

TEST(ProgramIcon, LoadsAt16PixelsWithItsTransparencyAndColours) {
    HICON small = static_cast<HICON>(
        LoadImageW(thisProgram(), MAKEINTRESOURCEW(IDI_MAIN), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    ASSERT_NE(small, nullptr);
    const IconPixels pixels = iconPixels(small);
    // Loaded without LR_SHARED, so the icon is owned here; its pixels have already been copied.
    DestroyIcon(small);

    ASSERT_EQ(pixels.width, 16);
    ASSERT_EQ(pixels.height, 16);
    // 16 x 16 pixels; the assertion guards the fixed indexes below.
    ASSERT_EQ(pixels.argb.size(), 256u);
    EXPECT_EQ(pixels.argb[0] >> 24, 0u) << "rounded corner, transparent";
    // Row 2, column 8, which is element 40. The value reads alpha, red, green, blue from the top
    // byte down: FF is opaque, then 0F, 34, 60.
    EXPECT_EQ(pixels.argb[2 * 16 + 8], 0xFF0F3460u) << "heading blue above the cloud";
    EXPECT_EQ(pixels.argb[10 * 16 + 7], 0xFFFFFFFFu) << "white inside the cloud";
}

TEST(ProgramIcon, LoadsAtTheSystemsLargeIconSize) {
    HICON large = LoadIconW(thisProgram(), MAKEINTRESOURCEW(IDI_MAIN));
    ASSERT_NE(large, nullptr);
    const IconPixels pixels = iconPixels(large); // shared icon: not destroyed
    // LoadIconW takes no size and uses the system's large icon size, so the expectation asks the
    // system instead of naming a number.
    EXPECT_EQ(pixels.width, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(pixels.height, GetSystemMetrics(SM_CYICON));
}

TEST(StringTable, HoldsTheProgramsName) {
    std::array<wchar_t, 64> buffer{};
    const int length =
        LoadStringW(thisProgram(), IDS_APP_TITLE, buffer.data(), static_cast<int>(buffer.size()));
    // The length leaves out the terminator and is 0 when the string is missing, which compares as
    // an empty text and fails.
    EXPECT_EQ(std::wstring(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)), L"Pelimor");
}

// The last argument carries the address of the caller's vector. An integer identifier arrives in
// place of a pointer, so it must not be read as a string; identifier 1 becomes "#1". Returning
// TRUE continues the enumeration.
BOOL CALLBACK collectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(
        IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                             : std::wstring(name));
    return TRUE;
}

// Called once for each language of the resource, so the caller's counter must start at zero.
BOOL CALLBACK countLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// A linker that adds a manifest of its own would leave a second one, under another name or language.
TEST(Manifest, IsTheOnlyOne) {
    std::vector<std::wstring> names;
    EnumResourceNamesW(thisProgram(), RT_MANIFEST, collectName, reinterpret_cast<LONG_PTR>(&names));
    // Number 1 is the identifier under which Windows looks for the manifest of an executable.
    EXPECT_EQ(names, std::vector<std::wstring>{L"#1"});
    int languages = 0;
    EnumResourceLanguagesW(thisProgram(), RT_MANIFEST, MAKEINTRESOURCEW(1), countLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, 1);
}

TEST(Manifest, AsksForCommonControls6AndPerMonitorDpiAwareness) {
    const std::string manifest(resourceBytes(RT_MANIFEST, 1));
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    // Each part is searched for on its own, so order and white space between parts do not matter.
    // The last two literals have no comma between them and form the eleventh part.
    const std::array<const char*, 11> expected{
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)",
        R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)",
        R"(<assemblyIdentity name="Pelimor.MFC" version="1.0.0.0" processorArchitecture="*" type="win32"/>)",
        R"(<description>Pelimor</description>)",
        R"(name="Microsoft.Windows.Common-Controls")",
        R"(version="6.0.0.0")",
        R"(publicKeyToken="6595b64144ccf1df")",
        R"(language="*")",
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">)"
        R"(PerMonitorV2, PerMonitor</dpiAwareness>)",
    };
    for (const char* part : expected) {
        EXPECT_NE(manifest.find(part), std::string::npos) << "missing: " << part;
    }
}

// What the file's properties show (Explorer reads them the same way): the project's version in numbers and
// as text, and what the program is.
class VersionResourceTest : public ::testing::Test {
protected:
    // Reads the version block from the executable file on disk. VerQueryValueW returns pointers
    // into that block, so info must stay alive and unchanged while they are in use.
    void SetUp() override {
        std::array<wchar_t, MAX_PATH> path{};
        ASSERT_GT(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())), 0u);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        info.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.data(), 0, size, info.data()));
    }

    // Looks up one string under the first translation the resource lists. On failure it returns a
    // bracketed marker, which fails a comparison and shows in its output.
    std::wstring text(const wchar_t* name) {
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translations = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&translations), &length) ||
            length < sizeof(Translation)) {
            return L"(no translation)";
        }
        std::array<wchar_t, 128> key{};
        // Language and code page become four hexadecimal digits each: 0x0409 and 0x04B0 with
        // FileVersion give \StringFileInfo\040904b0\FileVersion.
        swprintf(key.data(), key.size(), L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                 translations->codePage, name);
        wchar_t* value = nullptr;
        if (!VerQueryValueW(info.data(), key.data(), reinterpret_cast<void**>(&value), &length) ||
            length == 0) {
            return L"(missing)";
        }
        // For strings the length counts characters including the terminating zero, which is
        // dropped here; the check for zero above keeps the subtraction from wrapping.
        return std::wstring(value, length - 1);
    }

    std::vector<BYTE> info;
};

TEST_F(VersionResourceTest, CarriesTheProjectsVersion) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each 32-bit half packs two numbers. Version 1.2.3 has 0x00010002 in the MS half and 3 in the
    // high word of the LS half.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), PELIMOR_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), PELIMOR_VERSION_MINOR);
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), PELIMOR_VERSION_PATCH);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // Widens the version one character at a time, which is enough for plain ASCII text.
    const std::wstring version(pelimorVersion.begin(), pelimorVersion.end());
    EXPECT_EQ(text(L"FileVersion"), version);
    EXPECT_EQ(text(L"ProductVersion"), version);
}

TEST_F(VersionResourceTest, NamesTheProgram) {
    EXPECT_EQ(text(L"ProductName"), L"Pelimor");
    // The name of the program, not of the test executable from whose file it is read.
    EXPECT_EQ(text(L"OriginalFilename"), L"pelimor.exe");
    EXPECT_NE(text(L"LegalCopyright").find(L"MIT"), std::wstring::npos);
}

// Wine's ntdll exports wine_get_version, which the one of Windows does not have.
bool runsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Works on its own copy, since the parameter is taken by value. The path test needs it because the
// directory may be spelled WinSxS.
std::wstring lowerCase(std::wstring text) {
    for (wchar_t& unit : text) {
        unit = static_cast<wchar_t>(std::towlower(unit));
    }
    return text;
}

// The loader reads the manifest when the program starts; the tests below show that it took effect.
class CommonControlsTest : public ::testing::Test {
protected:
    // Registers the control classes the tests rely on. The module handle is only looked up, not
    // reference counted, so there is nothing to free.
    void SetUp() override {
        const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                           ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&classes));
        commonControls = GetModuleHandleW(L"comctl32.dll");
        ASSERT_NE(commonControls, nullptr);
    }

    HMODULE commonControls = nullptr;
};

// Without the manifest the program gets the version 5 library from the system directory instead.
TEST_F(CommonControlsTest, LibraryComesFromTheVersion6Assembly) {
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(commonControls, path.data(), static_cast<DWORD>(path.size()));
    ASSERT_GT(length, 0u);
    const std::wstring file = lowerCase(std::wstring(path.data(), length));
    // Version 6 is loaded from the side-by-side store, so the assembly's name, key token and
    // version are part of the path.
    EXPECT_NE(file.find(L"\\winsxs\\"), std::wstring::npos) << file;
    EXPECT_NE(file.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos)
        << file;
}

// BCM_GETIDEALSIZE is answered by the buttons of Common Controls 6 only.
TEST_F(CommonControlsTest, ButtonsAreVersion6Buttons) {
    // A popup without WS_VISIBLE needs no parent and never appears on the screen.
    HWND button = CreateWindowExW(0, L"Button", L"Pelimor", WS_POPUP | BS_PUSHBUTTON, 0, 0, 100, 30, nullptr,
                                  nullptr, thisProgram(), nullptr);
    ASSERT_NE(button, nullptr);
    SIZE ideal{};
    // A button that does not know the message returns 0 and leaves ideal at zero, so both
    // expectations below would fail. The window is destroyed before they are checked.
    const LRESULT answered = SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
    DestroyWindow(button);
    EXPECT_TRUE(answered);
    EXPECT_GT(ideal.cx, 0);
}

TEST_F(CommonControlsTest, LibraryReportsVersion6) {
    if (runsUnderWine()) {
        GTEST_SKIP() << "Wine's comctl32 reports version 5.81 even when loaded as the version 6 assembly";
    }
    // Through a plain function pointer type, which any function pointer may be cast to and from.
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void (*)()>(GetProcAddress(commonControls, "DllGetVersion")));
    ASSERT_NE(getVersion, nullptr);
    DLLVERSIONINFO version{};
    // DllGetVersion uses the size to tell which structure it was given, so it must be set before
    // the call.
    version.cbSize = sizeof version;
    ASSERT_EQ(getVersion(&version), S_OK);
    EXPECT_GE(version.dwMajorVersion, 6u);
}

// Windows starts a program without this manifest unaware of DPI. (Wine makes every program per-monitor
// aware, so there this passes either way.)
TEST(Manifest, ProgramRunsPerMonitorDpiAware) {
    // The conversion yields the same value for per-monitor awareness of the first and second
    // version, so this check does not tell them apart.
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
              DPI_AWARENESS_PER_MONITOR_AWARE);
}

} // namespace
