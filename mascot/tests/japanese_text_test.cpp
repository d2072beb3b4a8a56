// Japanese text in the fonts the talk window draws with: on a system whose
// interface fonts have no Japanese (Wine with its own fonts), the font links
// must supply the glyphs, or every character comes out as the same empty box.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// One character drawn dark on white as the talk window draws its text
// (CreateFontW as there, 9 points at 96 DPI); the pixels, 1 for ink.
std::vector<char> drawn(const wchar_t* face, wchar_t character) {
    const int size = 32;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size, size);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, size, size};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT font = CreateFontW(-12, 0, 0, 0, 800, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, face);
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, &character, 1, &all, DT_NOPREFIX);
    std::vector<char> ink(size * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            ink[y * size + x] = GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128;
        }
    SelectObject(dc, old_font);
    DeleteObject(font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ink;
}

int ink_of(const std::vector<char>& pixels) {
    int n = 0;
    for (char p : pixels) n += p;
    return n;
}

}  // namespace

TEST(JapaneseText, TheTalkFontsDrawEachCharacterAsItself) {
    // The default face of the talk text (the system's icon title font), the
    // face of the Japanese language file, and the dialogs' face.
    LOGFONTW title{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof title, &title, 0));
    std::wstring faces[] = {title.lfFaceName, L"MS UI Gothic", L"MS Shell Dlg"};
    // Two kana and two kanji of the greeting; a missing glyph would draw all
    // four alike (and like a character that no font has, U+0378).
    const wchar_t characters[] = {L'\u3053', L'\u3093', L'\u65E5', L'\u672C'};
    for (const std::wstring& face : faces) {
        SCOPED_TRACE("in the face " + std::string(face.begin(), face.end()) +
                     " (Japanese comes from the font links and replacements that setup writes)");
        std::vector<char> none = drawn(face.c_str(), L'\u0378');
        std::vector<std::vector<char>> glyphs;
        for (wchar_t c : characters) {
            glyphs.push_back(drawn(face.c_str(), c));
            EXPECT_GT(ink_of(glyphs.back()), 10) << "U+" << std::hex << static_cast<int>(c) << " has ink in the face";
            EXPECT_NE(glyphs.back(), none) << "U+" << std::hex << static_cast<int>(c) << " is drawn as a missing glyph";
        }
        for (std::size_t a = 0; a < glyphs.size(); ++a)
            for (std::size_t b = a + 1; b < glyphs.size(); ++b)
                EXPECT_NE(glyphs[a], glyphs[b]) << "characters " << a << " and " << b << " look alike";
    }
}
