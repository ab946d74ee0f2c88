/*
 * Measures strings and draws them as one-colour glyph pixels on a device context's surface.
 * CreateFont only records the requested size and style; SizeFace turns them into a scaled FreeType
 * face each time text is measured or drawn. Measuring and drawing both go through SizeFace and
 * LoadGlyph, so they agree on the advances. Fonts that resolve to the same file share one FT_Face,
 * whose size and glyph slot the next user overwrites, so SizeFace must run before glyphs are
 * loaded and its result must not be kept across calls.
 */
#include "platform/gdi/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Rop.h"
#include "platform/gdi/Stretcher.h"

namespace {

constexpr LONG kMaxFontPixels = 16384;
constexpr LONG kDefaultCellHeight = 16;

// The FreeType library and the faces opened so far, by file; the faces stay open for the process.
class Typefaces {
  public:
    static Typefaces& Instance() {
        static Typefaces typefaces;
        return typefaces;
    }

    // The cache owns the face, so callers must not release it. A file that fails to open is not
    // remembered and is tried again on the next call.
    FT_Face Face(const std::string& path) {
        if (library_ == nullptr || path.empty()) {
            return nullptr;
        }
        const auto found = faces_.find(path);
        if (found != faces_.end()) {
            return found->second;
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
            return nullptr;
        }
        faces_.emplace(path, face);
        return face;
    }

    ~Typefaces() {
        // Faces go before the library, because FT_Done_FreeType also destroys the faces still open
        // and would leave these pointers dangling.
        for (const auto& [path, face] : faces_) {
            FT_Done_Face(face);
        }
        if (library_ != nullptr) {
            FT_Done_FreeType(library_);
        }
    }

  private:
    Typefaces() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
    }

    FT_Library library_ = nullptr;
    std::map<std::string, FT_Face> faces_;
};

// A face sized for a font, with the pixel metrics that place its text.
struct SizedFace {
    FT_Face face;
    LONG ascent;
    LONG cellHeight;
};

// Solves for the em height, which is what FreeType scales by. With 1000 units per em, ascent 900
// and descent 300, a height of 24 gives an em of 24 * 1000 / 1200 = 20, an ascent of 18 and a cell
// of 24; a height of -20 sets the em to 20 directly and reaches the same cell.
bool SizeFace(const GdiFont& font, SizedFace& sized) {
    const bool bold = font.weight >= 600;
    FT_Face face = Typefaces::Instance().Face(GdiFontFile(bold, font.italic));
    if (face == nullptr) {
        return false;
    }
    const double unitsPerEm = face->units_per_EM;
    const auto* metrics = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double ascentUnits = metrics != nullptr ? metrics->usWinAscent : face->ascender;
    // FreeType's descender is negative below the baseline while usWinDescent counts downwards as
    // positive, hence the sign change.
    const double descentUnits = metrics != nullptr ? metrics->usWinDescent : -face->descender;
    const double cellUnits = ascentUnits + descentUnits;
    if (unitsPerEm <= 0 || cellUnits <= 0) {
        return false;
    }
    const LONG height = font.height == 0 ? kDefaultCellHeight : font.height;
    const double emHeight = height > 0 ? height * unitsPerEm / cellUnits : -static_cast<double>(height);
    const double averageUnits =
        metrics != nullptr && metrics->xAvgCharWidth > 0 ? metrics->xAvgCharWidth : unitsPerEm / 2;
    // A width of 0 keeps the font's own proportions. With an average of 500 units in an em of
    // 1000, a width of 10 gives an em width of 20.
    const double emWidth = font.width > 0 ? font.width * unitsPerEm / averageUnits : emHeight;
    // At 72 dpi a point is one pixel, so these are pixel sizes in 26.6 fixed point.
    if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(emWidth * 64)),
                         static_cast<FT_F26Dot6>(std::lround(emHeight * 64)), 72, 72) != 0) {
        return false;
    }
    sized.face = face;
    sized.ascent = static_cast<LONG>(std::lround(ascentUnits * emHeight / unitsPerEm));
    sized.cellHeight =
        height > 0 ? height : static_cast<LONG>(std::lround(cellUnits * emHeight / unitsPerEm));
    return true;
}

bool LoadGlyph(FT_Face face, unsigned char character) {
    return FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0;
}

// Sums in 1/64 pixel and rounds once at the end: 672 becomes (672 + 32) >> 6 = 11. A character
// that fails to load adds nothing, as in TextOut.
LONG AdvanceWidth(FT_Face face, LPCSTR text, int length) {
    FT_Pos advance = 0;
    for (int i = 0; i < length; ++i) {
        if (LoadGlyph(face, static_cast<unsigned char>(text[i]))) {
            advance += face->glyph->advance.x;
        }
    }
    return static_cast<LONG>((advance + 32) >> 6);
}

bool GlyphPixel(const FT_Bitmap& bitmap, unsigned row, unsigned column) {
    // The offset is computed signed because FreeType's pitch may be negative.
    const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        // Eight pixels to a byte, the leftmost in the high bit: column 10 is bit 5 of byte 1.
        return (line[column >> 3] >> (7 - (column & 7))) & 1;
    }
    return line[column] >= 128;
}

const GdiFont* SelectedFont(const GdiDc& context) {
    return GdiObjects::Instance().Find<GdiFont>(context.font);
}

}  // namespace

std::string GdiFontFile(bool bold, bool italic) {
    if (const char* forced = std::getenv("VORLATIX_GDI_FONT")) {
        return forced;
    }
    static const char* const kFolders[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                                           "/usr/share/fonts/TTF", "/usr/local/share/fonts"};
    const std::string styled = std::string("DejaVuSans") +
                               (bold && italic ? "-BoldOblique"
                                : bold         ? "-Bold"
                                : italic       ? "-Oblique"
                                               : "") +
                               ".ttf";
    // The styled name is tried in every folder before the plain one, so a bold face in the last
    // folder wins over DejaVuSans.ttf in the first.
    for (const std::string& name : {styled, std::string("DejaVuSans.ttf")}) {
        for (const char* folder : kFolders) {
            const std::filesystem::path path = std::filesystem::path(folder) / name;
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error)) {
                return path.string();
            }
        }
    }
    return {};
}

HFONT CreateFont(int height, int width, int /*escapement*/, int /*orientation*/, int weight, DWORD italic,
                 DWORD /*underline*/, DWORD /*strikeOut*/, DWORD /*charSet*/, DWORD /*outPrecision*/,
                 DWORD /*clipPrecision*/, DWORD /*quality*/, DWORD /*pitchAndFamily*/, LPCSTR /*faceName*/) {
    if (width < 0 || width > kMaxFontPixels || height > kMaxFontPixels || height < -kMaxFontPixels) {
        return nullptr;
    }
    return static_cast<HFONT>(
        GdiObjects::Instance().Add(std::make_unique<GdiFont>(height, width, weight, italic != 0)));
}

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr || size == nullptr || length < 0 || (text == nullptr && length > 0)) {
        return FALSE;
    }
    const GdiFont* font = SelectedFont(*context);
    SizedFace sized{};
    if (font == nullptr || !SizeFace(*font, sized)) {
        return FALSE;
    }
    *size = SIZE{AdvanceWidth(sized.face, text, length), sized.cellHeight};
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
    const GdiDc* context = GdiFindDc(dc);
    if (context == nullptr || length < 0 || (text == nullptr && length > 0)) {
        return FALSE;
    }
    const GdiFont* font = SelectedFont(*context);
    SizedFace sized{};
    if (font == nullptr || !SizeFace(*font, sized)) {
        return FALSE;
    }
    GdiSurface& surface = context->Surface();
    // The box has to be filled before the glyphs are drawn, or it would cover them.
    if (context->backgroundMode == OPAQUE) {
        const LONG width = AdvanceWidth(sized.face, text, length);
        if (width > 0 && sized.cellHeight > 0) {
            const GdiBlitRect box{x, y, width, sized.cellHeight};
            GdiStretch(nullptr, surface,
                       GdiBlitRequest{box, box, STRETCH_DELETESCANS, GdiRopIndex(PATCOPY),
                                      context->backgroundColour});
        }
    }
    const DWORD ink = surface.ValueOf(context->textColour);
    const std::int64_t baseline = static_cast<std::int64_t>(y) + sized.ascent;
    FT_Pos pen = static_cast<FT_Pos>(x) * 64;
    for (int i = 0; i < length; ++i) {
        if (!LoadGlyph(sized.face, static_cast<unsigned char>(text[i]))) {
            continue;
        }
        const FT_GlyphSlot glyph = sized.face->glyph;
        // The pen keeps its fraction from glyph to glyph and only the drawing position is floored:
        // from x = 10 it starts at 640, and after an advance of 650 it is 1290, which draws at 20.
        const std::int64_t left = (pen >> 6) + glyph->bitmap_left;
        const std::int64_t top = baseline - glyph->bitmap_top;
        for (unsigned row = 0; row < glyph->bitmap.rows; ++row) {
            for (unsigned column = 0; column < glyph->bitmap.width; ++column) {
                const std::int64_t px = left + column;
                const std::int64_t py = top + row;
                // Clips pixel by pixel in 64 bits; the casts to LONG below rely on this check.
                if (px >= 0 && py >= 0 && px < surface.Width() && py < surface.Height() &&
                    GlyphPixel(glyph->bitmap, row, column)) {
                    surface.Set(static_cast<LONG>(px), static_cast<LONG>(py), ink);
                }
            }
        }
        pen += glyph->advance.x;
    }
    return TRUE;
}
