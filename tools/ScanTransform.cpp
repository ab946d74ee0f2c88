/*
 * Imitates the scanning of a page and holds the pixel drawing for one-bit images. TransformScan
 * works backwards: for each scan pixel it finds the page point under the pixel's centre and copies
 * the ink there, then thickens or thins the ink and adds noise last. Upright and half-turned pages
 * go through row and column lookups, other angles through a calculation for each pixel.
 * MapPagePoint runs the same geometry forwards, telling where a page pixel lands. The drawing
 * functions write through SetInk, which ignores pixels outside the image.
 */
#include "tools/ScanTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Holds for requested and calculated sides alike.
constexpr LONG kLargestSide = 100000;

// The point must lie inside the image. At width 20 a row takes 3 bytes, so (10, 2) is in byte 2 *
// 3 + 1 = 7.
std::size_t ByteIndex(const PbmImage& image, LONG x, LONG y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(image.RowLength()) +
           static_cast<std::size_t>(x / 8);
}

// Column 10 is the third pixel of its byte: 0x80 >> 2 = 0x20.
BYTE BitMask(LONG x) {
    return static_cast<BYTE>(0x80u >> (x % 8));
}

// The inverse of the scan's mapping: a scan point goes back to the page through
// p = pageCentre + R(-angle) * (q - scanCentre - shift) / scale, so one scan row is a straight run of page
// points with a constant step.
struct InverseMapping {
    double cosine;
    double sine;
    double pageCentreX;
    double pageCentreY;
    double scanCentreX;
    double scanCentreY;
    // Points at the caller's transform, which must outlive the mapping.
    const ScanTransform* t;

    // The shift is folded into the scan's centre, so ToPage needs no separate step for it.
    InverseMapping(const PbmImage& page, LONG scanWidth, LONG scanHeight, const ScanTransform& transform)
        : pageCentreX(page.width / 2.0),
          pageCentreY(page.height / 2.0),
          scanCentreX(scanWidth / 2.0 + transform.shiftX),
          scanCentreY(scanHeight / 2.0 + transform.shiftY),
          t(&transform) {
        const double radians = transform.skewDegrees * std::numbers::pi / 180.0;
        // Exact zeros for an unturned page keep its rows whole and a half turn exact.
        cosine = transform.skewDegrees == 0.0 ? 1.0 : std::cos(radians);
        sine = transform.skewDegrees == 0.0 ? 0.0 : std::sin(radians);
        // Half a turn more negates both values. A zero sine becomes -0.0, which still equals 0.0,
        // so TransformScan keeps such a page on the unturned path.
        if (transform.rotate180) {
            cosine = -cosine;
            sine = -sine;
        }
    }

    void ToPage(double scanX, double scanY, double& pageX, double& pageY) const {
        // The scale is undone before the turn because it acts along the scanner's axes. With a
        // page 100 wide, scale 2 and a scan 200 wide, scan x 150.5 gives (150.5 - 100) / 2 = 25.25
        // and so page x 75.25.
        const double u = (scanX - scanCentreX) / t->scaleX;
        const double v = (scanY - scanCentreY) / t->scaleY;
        pageX = pageCentreX + cosine * u + sine * v;
        pageY = pageCentreY - sine * u + cosine * v;
    }
};

// The page column under each scan column, or -1 off the page; only for a page that is not turned.
std::vector<LONG> ColumnTable(const PbmImage& page, const InverseMapping& mapping, LONG scanWidth) {
    std::vector<LONG> columns(static_cast<std::size_t>(scanWidth));
    for (LONG x = 0; x < scanWidth; ++x) {
        double pageX = 0;
        double pageY = 0;
        // The half samples the pixel's centre. Any scan row would do, since a zero sine keeps it
        // out of pageX.
        mapping.ToPage(x + 0.5, 0.5, pageX, pageY);
        const double column = std::floor(pageX);
        columns[static_cast<std::size_t>(x)] =
            column >= 0 && column < page.width ? static_cast<LONG>(column) : -1;
    }
    return columns;
}

// The page's ink at bit `bit` of `row` and the seven after it; bits past the page read as paper.
BYTE ReadByteAt(const BYTE* row, LONG width, LONG bit) {
    // `row` is the start of a page row and `bit` may be negative. Bit 11 gives index 1 and offset
    // 3: the low five bits of byte 1 followed by the top three of byte 2. The range test
    // guarantees that this second byte belongs to the row.
    if (bit >= 0 && bit + 8 <= width) {
        const LONG index = bit / 8;
        const int offset = bit % 8;
        if (offset == 0) {
            return row[index];
        }
        return static_cast<BYTE>((row[index] << offset) | (row[index + 1] >> (8 - offset)));
    }
    // A run that crosses an edge of the page is gathered bit by bit; from bit -3 the first three
    // pixels are paper and five come from the row.
    BYTE value = 0;
    for (int i = 0; i < 8; ++i) {
        const LONG x = bit + i;
        if (x >= 0 && x < width && (row[x / 8] & BitMask(x)) != 0) {
            value |= static_cast<BYTE>(0x80u >> i);
        }
    }
    return value;
}

// A scan that only moves the page by whole pixels copies each row as a shifted run of bytes.
bool IsWholePixelShift(const std::vector<LONG>& columns, LONG& offset) {
    // A page moved 5 pixels right has scan column 5 over page column 0, so the offset is -5 and
    // must be the same for each column on the page. A half turn runs the columns backwards and
    // fails at the second one.
    offset = 0;
    bool anchored = false;
    for (std::size_t x = 0; x < columns.size(); ++x) {
        if (columns[x] < 0) {
            continue;
        }
        const LONG here = columns[x] - static_cast<LONG>(x);
        if (anchored && here != offset) {
            return false;
        }
        offset = here;
        anchored = true;
    }
    // With no column on the page there is no offset to use, and the answer is false.
    return anchored;
}

void ResampleUnturned(const PbmImage& page, const InverseMapping& mapping, PbmImage& scan) {
    const std::vector<LONG> columns = ColumnTable(page, mapping, scan.width);
    LONG offset = 0;
    const bool shiftOnly = IsWholePixelShift(columns, offset);
    const LONG scanRowLength = scan.RowLength();
    for (LONG y = 0; y < scan.height; ++y) {
        double pageX = 0;
        double pageY = 0;
        mapping.ToPage(0.5, y + 0.5, pageX, pageY);
        const double row = std::floor(pageY);
        if (row < 0 || row >= page.height) {
            // The scan starts out as paper, so a row off the page needs no writing.
            continue;
        }
        const BYTE* source = page.rows.data() + ByteIndex(page, 0, static_cast<LONG>(row));
        BYTE* target = scan.rows.data() + ByteIndex(scan, 0, y);
        if (shiftOnly) {
            for (LONG b = 0; b < scanRowLength; ++b) {
                // The last byte may pick up ink beyond the scan's width; TransformScan clears it
                // afterwards.
                target[b] = ReadByteAt(source, page.width, b * 8 + offset);
            }
            continue;
        }
        for (LONG x = 0; x < scan.width; ++x) {
            const LONG column = columns[static_cast<std::size_t>(x)];
            if (column >= 0 && (source[column / 8] & BitMask(column)) != 0) {
                target[x / 8] |= BitMask(x);
            }
        }
    }
}

void ResampleTurned(const PbmImage& page, const InverseMapping& mapping, PbmImage& scan) {
    double stepX = 0;
    double stepY = 0;
    double originX = 0;
    double originY = 0;
    mapping.ToPage(0.0, 0.0, originX, originY);
    mapping.ToPage(1.0, 0.0, stepX, stepY);
    // Taking away the mapped origin leaves the pure step for one scan column: cosine / scaleX
    // across and -sine / scaleX down.
    stepX -= originX;
    stepY -= originY;
    const std::size_t pageRowLength = static_cast<std::size_t>(page.RowLength());
    for (LONG y = 0; y < scan.height; ++y) {
        double startX = 0;
        double startY = 0;
        mapping.ToPage(0.5, y + 0.5, startX, startY);
        BYTE* target = scan.rows.data() + ByteIndex(scan, 0, y);
        for (LONG x = 0; x < scan.width; ++x) {
            // Multiplying from the row's start, not adding step after step, keeps rounding errors
            // from building up along the row.
            const double column = std::floor(startX + stepX * x);
            const double row = std::floor(startY + stepY * x);
            if (column < 0 || column >= page.width || row < 0 || row >= page.height) {
                continue;
            }
            const LONG c = static_cast<LONG>(column);
            const std::size_t index =
                static_cast<std::size_t>(row) * pageRowLength + static_cast<std::size_t>(c / 8);
            if ((page.rows[index] & BitMask(c)) != 0) {
                target[x / 8] |= BitMask(x);
            }
        }
    }
}

// Bits past the width stay clear so that images compare byte for byte.
void ClearPadding(PbmImage& image) {
    if (image.width % 8 == 0) {
        return;
    }
    // At width 20 four bits of the last byte are used: 0xFF00 >> 4 is 0xFF0, whose low byte 0xF0
    // keeps just those.
    const BYTE keep = static_cast<BYTE>(0xFF00u >> (image.width % 8));
    for (LONG y = 0; y < image.height; ++y) {
        image.rows[ByteIndex(image, image.width - 1, y)] &= keep;
    }
}

// Each pixel joined (gain) or met (loss) with its eight neighbours; outside the image is paper.
void ChangeInk(PbmImage& image, InkChange change) {
    const bool gain = change == InkChange::kGain;
    const std::size_t rowLength = static_cast<std::size_t>(image.RowLength());
    // A loss treats the padding past the width as paper as well.
    ClearPadding(image);
    // The 3 x 3 neighbourhood is worked in two passes, across into this buffer and then down back
    // into the image. The second pass needs the untouched results of the rows above and below,
    // hence the buffer. A lone pixel gains to a 3 x 3 block, and a 3 x 3 block loses down to its
    // middle pixel.
    std::vector<BYTE> across(image.rows.size());
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        const BYTE* row = image.rows.data() + y * rowLength;
        BYTE* out = across.data() + y * rowLength;
        for (std::size_t b = 0; b < rowLength; ++b) {
            // Each bit of fromLeft is the pixel's left neighbour, with the last pixel of the
            // previous byte carried in at the top. Zeros come in at the row's ends, so a loss
            // always clears ink in the first column.
            const BYTE fromLeft = static_cast<BYTE>((row[b] >> 1) | (b > 0 ? row[b - 1] << 7 : 0));
            const BYTE fromRight =
                static_cast<BYTE>((row[b] << 1) | (b + 1 < rowLength ? row[b + 1] >> 7 : 0));
            out[b] = gain ? static_cast<BYTE>(row[b] | fromLeft | fromRight)
                          : static_cast<BYTE>(row[b] & fromLeft & fromRight);
        }
    }
    const std::size_t height = static_cast<std::size_t>(image.height);
    for (std::size_t y = 0; y < height; ++y) {
        BYTE* out = image.rows.data() + y * rowLength;
        const BYTE* here = across.data() + y * rowLength;
        // A missing row counts as paper, so a loss also empties the top and bottom rows.
        const BYTE* above = y > 0 ? here - rowLength : nullptr;
        const BYTE* below = y + 1 < height ? here + rowLength : nullptr;
        for (std::size_t b = 0; b < rowLength; ++b) {
            const BYTE up = above ? above[b] : 0;
            const BYTE down = below ? below[b] : 0;
            out[b] = gain ? static_cast<BYTE>(here[b] | up | down) : static_cast<BYTE>(here[b] & up & down);
        }
    }
    // A gain can spread ink from the last column into the padding.
    ClearPadding(image);
}

// A counter-based generator: the choice for a pixel depends only on the seed and the pixel's index.
std::uint64_t Mix(std::uint64_t value) {
    // Relies on unsigned wrap-around. Altering any shift or factor alters the noise for each seed,
    // and with it any image compared byte for byte.
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    value ^= value >> 31;
    return value;
}

void AddNoise(PbmImage& image, double density, std::uint64_t seed) {
    // Written as a negation so that NaN, which fails every comparison, also means no noise.
    if (!(density > 0.0)) {
        return;
    }
    // Scales the density to the 63-bit range of the draw: 0.25 becomes 2^61, a quarter of 2^63.
    // The cap keeps densities of 1 and above from running past that range.
    const std::uint64_t threshold =
        density >= 1.0 ? UINT64_MAX >> 1 : static_cast<std::uint64_t>(std::ldexp(density, 63));
    // Counts pixels row after row, without padding, so the same seed gives another pattern at
    // another width.
    std::uint64_t index = 0;
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = 0; x < image.width; ++x, ++index) {
            const std::uint64_t draw = Mix(seed + 0x9E3779B97F4A7C15ull * (index + 1));
            // The upper 63 bits decide whether a pixel is hit and the lowest bit its colour. A hit
            // may repeat the colour already there, so the density counts hits, not changed pixels.
            if ((draw >> 1) < threshold) {
                SetInk(image, x, y, (draw & 1) != 0);
            }
        }
    }
}

// Zero asks for the side to follow from the page: 2480 at scale 0.5 gives 1240. A result that
// rounds below 1 or passes the limit comes back as 0, which TransformScan refuses, as it does a
// negative request.
LONG ScaledSide(LONG requested, LONG pageSide, double scale) {
    if (requested != 0) {
        return requested;
    }
    const double side = std::round(pageSide * scale);
    return side >= 1 && side <= kLargestSide ? static_cast<LONG>(side) : 0;
}

}  // namespace

PbmImage TransformScan(const PbmImage& page, const ScanTransform& t) {
    // NaN has to be stopped here: it would pass the off-page tests in ResampleTurned, all false
    // for it, and reach the conversion to an integer. A refused transform or page gives an image
    // with no width, height or rows.
    const bool usable = std::isfinite(t.skewDegrees) && std::isfinite(t.shiftX) && std::isfinite(t.shiftY) &&
                        std::isfinite(t.scaleX) && std::isfinite(t.scaleY) && t.scaleX > 0 && t.scaleY > 0 &&
                        page.width > 0 && page.height > 0;
    if (!usable) {
        return {};
    }
    const LONG width = ScaledSide(t.outputWidth, page.width, t.scaleX);
    const LONG height = ScaledSide(t.outputHeight, page.height, t.scaleY);
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) {
        return {};
    }
    // Must be blank, because resampling skips points off the page and mostly just adds ink.
    PbmImage scan = MakeBlankPbm(width, height);
    const InverseMapping mapping(page, width, height, t);
    if (mapping.sine == 0.0) {
        ResampleUnturned(page, mapping, scan);
    } else {
        ResampleTurned(page, mapping, scan);
    }
    ClearPadding(scan);
    if (t.ink != InkChange::kNone) {
        ChangeInk(scan, t.ink);
    }
    // Noise comes after the ink change, so its specks stay single pixels instead of being
    // thickened or worn away.
    AddNoise(scan, t.noiseDensity, t.noiseSeed);
    return scan;
}

void MapPagePoint(const PbmImage& page, const ScanTransform& t, double x, double y, double& scanX,
                  double& scanY) {
    // The sides are worked out as in TransformScan so that both use the same centres. This
    // function has no way to report failure, so it needs a page and transform that TransformScan
    // accepts.
    const LONG width = ScaledSide(t.outputWidth, page.width, t.scaleX);
    const LONG height = ScaledSide(t.outputHeight, page.height, t.scaleY);
    const InverseMapping mapping(page, width, height, t);
    // Forward: turn about the page's centre, then scale along the scanner's axes.
    const double u = x + 0.5 - mapping.pageCentreX;
    const double v = y + 0.5 - mapping.pageCentreY;
    // The result is the position of the page pixel's centre in pixel-edge coordinates. With a page
    // 100 wide at scale 2, x = 75 gives 100 + 2 * 25.5 = 151, the middle of the two scan columns
    // 150 and 151.
    scanX = mapping.scanCentreX + t.scaleX * (mapping.cosine * u - mapping.sine * v);
    scanY = mapping.scanCentreY + t.scaleY * (mapping.sine * u + mapping.cosine * v);
}

PbmImage MakeBlankPbm(LONG width, LONG height) {
    PbmImage image{width, height, {}};
    // Neither side may be negative, as the conversion to size_t would make it enormous.
    image.rows.assign(static_cast<std::size_t>(image.RowLength()) * static_cast<std::size_t>(height), 0);
    return image;
}

bool IsInk(const PbmImage& image, LONG x, LONG y) {
    // Outside the image is paper, so callers may probe past the edges.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return false;
    }
    return (image.rows[ByteIndex(image, x, y)] & BitMask(x)) != 0;
}

void SetInk(PbmImage& image, LONG x, LONG y, bool ink) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return;
    }
    BYTE& byte = image.rows[ByteIndex(image, x, y)];
    // Changes one bit and leaves the other seven pixels of the byte alone.
    byte = ink ? static_cast<BYTE>(byte | BitMask(x)) : static_cast<BYTE>(byte & ~BitMask(x));
}

void FillRect(PbmImage& image, const RECT& rect) {
    // Right and bottom are exclusive. Cutting to the image first keeps the loops short, and an
    // empty or reversed rectangle draws nothing.
    const LONG left = std::max<LONG>(rect.left, 0);
    const LONG top = std::max<LONG>(rect.top, 0);
    const LONG right = std::min(rect.right, image.width);
    const LONG bottom = std::min(rect.bottom, image.height);
    for (LONG y = top; y < bottom; ++y) {
        for (LONG x = left; x < right; ++x) {
            SetInk(image, x, y);
        }
    }
}

void DrawLine(PbmImage& image, double x0, double y0, double x1, double y1, double thickness) {
    const double reach = thickness / 2.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double lengthSquared = dx * dx + dy * dy;
    // Only the box round the line, cut to the image, is searched.
    const LONG left = std::max<LONG>(0, static_cast<LONG>(std::floor(std::min(x0, x1) - reach)));
    const LONG top = std::max<LONG>(0, static_cast<LONG>(std::floor(std::min(y0, y1) - reach)));
    const LONG right =
        std::min<LONG>(image.width - 1, static_cast<LONG>(std::ceil(std::max(x0, x1) + reach)));
    const LONG bottom =
        std::min<LONG>(image.height - 1, static_cast<LONG>(std::ceil(std::max(y0, y1) + reach)));
    for (LONG y = top; y <= bottom; ++y) {
        for (LONG x = left; x <= right; ++x) {
            const double px = x + 0.5 - x0;
            const double py = y + 0.5 - y0;
            // Finds the nearest point of the segment as a fraction of its length, held to 0..1 so
            // that the ends come out round. For a line from (0, 0) to (10, 0) of thickness 2,
            // pixel (12, 0) is measured from the end, 2.5 columns away, and stays paper. A line
            // without length becomes a dot.
            const double along =
                lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0.0;
            const double ox = px - along * dx;
            const double oy = py - along * dy;
            if (ox * ox + oy * oy <= reach * reach) {
                SetInk(image, x, y);
            }
        }
    }
}

namespace {

// The room a mark may take in a box: the box less the inset and half the pen, in pixel-edge coordinates.
struct MarkArea {
    double left;
    double top;
    double right;
    double bottom;
};

MarkArea InnerArea(const RECT& box, LONG inset, double thickness) {
    // DrawLine spreads half the pen to each side, so inset 5 and thickness 4 start the stroke's
    // middle 7 in and its edge 5 in.
    const double margin = inset + thickness / 2.0;
    return {box.left + margin, box.top + margin, box.right - margin, box.bottom - margin};
}

}  // namespace

void DrawCross(PbmImage& image, const RECT& box, LONG inset, double thickness) {
    const MarkArea a = InnerArea(box, inset, thickness);
    DrawLine(image, a.left, a.top, a.right, a.bottom, thickness);
    DrawLine(image, a.left, a.bottom, a.right, a.top, thickness);
}

void DrawTick(PbmImage& image, const RECT& box, LONG inset, double thickness) {
    const MarkArea a = InnerArea(box, inset, thickness);
    // In an inner area of 100 x 100 the tick runs from (0, 55) down to (35, 100) and up to (100,
    // 0). Both strokes share the elbow, where their round ends join without a gap.
    const double elbowX = a.left + (a.right - a.left) * 0.35;
    DrawLine(image, a.left, a.top + (a.bottom - a.top) * 0.55, elbowX, a.bottom, thickness);
    DrawLine(image, elbowX, a.bottom, a.right, a.top, thickness);
}

void PastePbm(PbmImage& image, const PbmImage& stamp, LONG left, LONG top) {
    for (LONG y = 0; y < stamp.height; ++y) {
        for (LONG x = 0; x < stamp.width; ++x) {
            // Only ink is copied, so the stamp's paper leaves what is underneath visible. Parts
            // that fall outside the image are dropped by SetInk, and `left` and `top` may be
            // negative.
            if (IsInk(stamp, x, y)) {
                SetInk(image, left + x, top + y);
            }
        }
    }
}
