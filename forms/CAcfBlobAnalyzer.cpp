/*
 * Finds the connected pieces of ink in an image, boxes them and sorts them into lines, large
 * pieces and characters by shape and by size against the image's typical box. Analyze labels the
 * rows into m_records, then derives the reference areas, then classifies. The table and the class
 * lists hold pointers into m_records, which is why it must not grow afterwards. Removing a blob
 * unlinks it from its list and the table but leaves its record in place until the next RemoveAll.
 * ElongatedBounds skips all this and unites the boxes straight from the labeller's statistics.
 */
#include "forms/CAcfBlobAnalyzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "forms/RunLabeller.h"

namespace {

constexpr LONG kReservedMark = -10;
// This limit, the bin count and the bin width of 10 belong together: sqrt(40000) is 200, just what
// 20 bins of 10 cover. Raising the limit alone would heap all larger boxes into the last bin.
constexpr std::int64_t kLargestHistogramArea = 40000;
constexpr int kHistogramBins = 20;

AcfBlob* AsBlob(void* value) {
    return static_cast<AcfBlob*>(value);
}

// The row stride in bytes, or -1 for sizes that do not describe a readable image.
std::int64_t RowStride(const BYTE* rows, int bitsPerPixel, int alignment, int width, int height) {
    if (rows == nullptr || bitsPerPixel <= 0 || alignment <= 0 || width <= 0 || height <= 0) {
        return -1;
    }
    const std::int64_t rowBits = std::int64_t{bitsPerPixel} * width;
    // Rounds the row up to whole alignment units, then to bytes: 33 one-bit pixels aligned to 32
    // take 64 bits, so 8 bytes. The division by height below keeps the offset of the last row
    // within ptrdiff_t.
    const std::int64_t stride = (rowBits + alignment - 1) / alignment * alignment / 8;
    // An alignment that is not a whole number of bytes can give rows shorter than their pixels.
    if (stride * 8 < width || stride > std::numeric_limits<std::ptrdiff_t>::max() / height) {
        return -1;
    }
    return stride;
}

void LabelRows(RunLabeller& labeller, const BYTE* rows, std::int64_t stride, int height) {
    for (LONG row = 0; row < height; ++row) {
        labeller.ScanRow(rows + static_cast<std::ptrdiff_t>(stride) * row, row);
    }
}

// Boxes are records or label statistics, both with inclusive corners.
template <class Box>
std::pair<std::int64_t, std::int64_t> ShortAndLongSide(const Box& box) {
    // Inclusive corners need the + 1: a box from column 3 to column 3 is one pixel wide. Widening
    // first keeps the arithmetic out of LONG's range limits.
    const std::int64_t width = std::int64_t{box.maxX} - box.minX + 1;
    const std::int64_t height = std::int64_t{box.maxRow} - box.minRow + 1;
    return {std::min(width, height), std::max(width, height)};
}

// Whether KeepElongatedBounds drops the box. Truncating in double keeps the integer cut-off without an
// out-of-range conversion for a large factor.
template <class Box>
bool IsShortForItsWidth(const Box& box, double factor) {
    // With a factor of 4.5 and a short side of 3 the cut-off is trunc(13.5) = 13, so a long side
    // of 13 stays and 12 is dropped.
    const auto [shortSide, longSide] = ShortAndLongSide(box);
    return static_cast<double>(longSide) < std::trunc(factor * static_cast<double>(shortSide));
}

// Boxes as rectangles with inclusive corners: (min x, min row, max x, max row).
template <class Box>
CRect BoxOf(const Box& box) {
    return CRect(box.minX, box.minRow, box.maxX, box.maxRow);
}

// Compares corners directly because a box one pixel wide has left equal to right, which a
// rectangle union in the Windows manner takes for empty and ignores.
template <class Box>
void Include(CRect& rect, const Box& box) {
    rect.left = std::min(rect.left, box.minX);
    rect.top = std::min(rect.top, box.minRow);
    rect.right = std::max(rect.right, box.maxX);
    rect.bottom = std::max(rect.bottom, box.maxRow);
}

// The union of the boxes given to Add, answered as KeepElongatedBounds gives it.
class BoxUnion {
  public:
    template <class Box>
    void Add(const Box& box) {
        if (m_any) {
            Include(m_united, box);
        } else {
            m_united = BoxOf(box);
            m_any = true;
        }
    }

    // A union only one pixel wide or high has equal corners in that direction and is answered with
    // zeros, just as if no box had been added.
    RECT Bounds() const {
        if (m_any && std::int64_t{m_united.right} - m_united.left >= 1 &&
            std::int64_t{m_united.bottom} - m_united.top >= 1) {
            return m_united;
        }
        return RECT{0, 0, 0, 0};
    }

  private:
    bool m_any = false;
    CRect m_united;
};

// GetNextAssoc moves the position on before the visit, so a visitor may remove the key it is
// given, as RemoveWhere does, but no other.
template <class Visit>
void ForEachBlob(const CMapDWordToPtr& blobs, Visit visit) {
    POSITION position = blobs.GetStartPosition();
    while (position != nullptr) {
        DWORD key = 0;
        void* value = nullptr;
        blobs.GetNextAssoc(position, key, value);
        visit(key, *AsBlob(value));
    }
}

}  // namespace

CAcfBlobAnalyzer::~CAcfBlobAnalyzer() {
    RemoveAll();
}

BOOL CAcfBlobAnalyzer::Analyze(const BYTE* rows, int bitsPerPixel, int alignment, int width, int height,
                               int mode) {
    // Earlier results go first, so a call that fails leaves the analyzer empty and not holding the
    // blobs of the previous image.
    RemoveAll();
    const std::int64_t stride = RowStride(rows, bitsPerPixel, alignment, width, height);
    if (stride < 0) {
        return FALSE;
    }
    try {
        Label(rows, stride, width, height);
        // The order matters: the areas are taken from the records, and the classes compare against
        // those areas.
        ComputeAreas();
        ClassifyAll(mode, height);
    } catch (const std::bad_alloc&) {
        RemoveAll();
        return FALSE;
    } catch (const std::length_error&) {
        RemoveAll();
        return FALSE;
    }
    return TRUE;
}

// Returns the number of boxes kept, or -1 for an unreadable image or when memory runs out; the
// bounds are zeros in those cases too.
LONG CAcfBlobAnalyzer::ElongatedBounds(const BYTE* rows, int bitsPerPixel, int alignment, int width,
                                       int height, double factor, RECT& bounds) {
    bounds = RECT{0, 0, 0, 0};
    const std::int64_t stride = RowStride(rows, bitsPerPixel, alignment, width, height);
    if (stride < 0) {
        return -1;
    }
    // A form has many barcode fields and each is searched once: their labellings share this memory.
    thread_local LabelWork work;
    // Stands outside the try block so that it is destroyed after the labeller and the cleaned rows
    // that use the memory, on every way out including the handlers.
    struct TrimAfterwards {
        LabelWork& work;
        ~TrimAfterwards() { work.Trim(); }
    } trim{work};
    try {
        RunLabeller labeller(width, work);
        // A speck of one pixel is never kept below a factor of 2: taking specks away changes nothing
        // then, and makes noisy rows repeat.
        if (std::trunc(factor) >= 2.0) {
            const SpecklessRows clean(rows, stride, width, height, work);
            for (LONG row = 0; row < height; ++row) {
                labeller.ScanRow(clean.Row(row), row, clean.AgainstAbove(row));
            }
        } else {
            // Below 2 a lone pixel can count: at 1.9 the cut-off is trunc(1.9) = 1, which its long
            // side of 1 meets, so the rows go in as they are.
            LabelRows(labeller, rows, stride, height);
        }
        BoxUnion united;
        LONG kept = 0;
        for (const std::uint32_t label : labeller.Resolve(height)) {
            const LabelStats& stats = labeller.Stats(label);
            if (!IsShortForItsWidth(stats, factor)) {
                united.Add(stats);
                ++kept;
            }
        }
        bounds = united.Bounds();
        return kept;
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
}

void CAcfBlobAnalyzer::Label(const BYTE* rows, std::int64_t stride, int width, int height) {
    LabelWork work;
    RunLabeller labeller(width, work);
    LabelRows(labeller, rows, stride, height);
    const std::vector<std::uint32_t>& survivors = labeller.Resolve(height);
    // A hash table can be sized only while it is empty, which the RemoveAll at the start of
    // Analyze ensures.
    m_blobs.InitHashTable(static_cast<UINT>(survivors.size()));
    // Reserved in full, so that the table's pointers into it never move.
    m_records.reserve(survivors.size());
    for (const std::uint32_t label : survivors) {
        const LabelStats& stats = labeller.Stats(label);
        const auto signedLabel = static_cast<LONG>(label);
        const LONG pixels =
            static_cast<LONG>(std::min<std::int64_t>(stats.pixelCount, std::numeric_limits<LONG>::max()));
        m_records.push_back(AcfBlob{signedLabel, signedLabel, kReservedMark, stats.firstRunX,
                                    stats.firstRunRow, stats.minX, stats.minRow, stats.maxX, stats.maxRow,
                                    pixels, AcfBlob::kUnclassified, nullptr});
        m_blobs[label] = &m_records.back();
        ++m_blobCount;
    }
}

void CAcfBlobAnalyzer::ComputeAreas() {
    std::array<std::int64_t, kHistogramBins> histogram{};
    std::int64_t sum = 0;
    std::int64_t counted = 0;
    for (const AcfBlob& blob : m_records) {
        const std::int64_t area = blob.Area();
        // Oversized boxes stay out of both the mean and the histogram, since a single frame around
        // the page would pull the mean far up. If no box is left, both areas remain 0.
        if (area > kLargestHistogramArea) {
            continue;
        }
        sum += area;
        ++counted;
        // sqrt(40000) / 10 is 20, one past the last bin: that box belongs with its neighbours in bin 19.
        const int bin =
            std::min(static_cast<int>(std::sqrt(static_cast<double>(area)) / 10), kHistogramBins - 1);
        ++histogram[static_cast<std::size_t>(bin)];
    }
    if (counted == 0) {
        return;
    }
    m_meanArea = static_cast<LONG>(sum / counted);
    const auto modeBin =
        static_cast<LONG>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    // Bin 3 holds areas from 900 up to just under 1600 and gives 3 * 3 * 100 = 900, its lower end.
    // A tie goes to the smaller bin, and bin 0 gives 0, which leaves the mean as the reference.
    m_typicalArea = modeBin * modeBin * 100;
}

LONG CAcfBlobAnalyzer::Classify(const AcfBlob& blob, std::int64_t referenceArea, int mode, int imageHeight) {
    const double height = static_cast<double>(blob.Height());
    const double aspect = static_cast<double>(blob.Width()) / height;
    // Any mode but 0 knows only lines and characters, and an upright line must also come within
    // two rows of the image's height: 48 rows are enough in an image of 50.
    if (mode != 0) {
        const bool spansImage = height >= static_cast<double>(imageHeight) - 2;
        return aspect > 10 || (aspect < 0.1 && spansImage) ? AcfBlob::kLine : AcfBlob::kCharacter;
    }
    if (aspect > 10 || aspect < 0.1) {
        return AcfBlob::kLine;
    }
    // The shape was tested first, so a long rule is a line however big it is. With a reference of
    // 900, areas above 18000 are large and areas up to 9 are noise.
    const std::int64_t area = blob.Area();
    if (area > 20 * referenceArea) {
        return AcfBlob::kLarge;
    }
    if (static_cast<double>(area) <= 0.01 * static_cast<double>(referenceArea)) {
        return AcfBlob::kNoise;
    }
    return AcfBlob::kCharacter;
}

void CAcfBlobAnalyzer::ClassifyAll(int mode, int imageHeight) {
    const std::int64_t referenceArea = std::max(m_typicalArea, m_meanArea);
    // Each tail points at the link to fill next, at first the list head itself, so appending needs
    // no case for an empty list and keeps the records' order.
    AcfBlob** lineTail = &m_lineList;
    AcfBlob** largeTail = &m_largeList;
    AcfBlob** charTail = &m_charList;
    for (AcfBlob& record : m_records) {
        AcfBlob* blob = &record;
        const LONG blobClass = Classify(*blob, referenceArea, mode, imageHeight);
        AcfBlob*** tail = nullptr;
        LONG* count = nullptr;
        switch (blobClass) {
            case AcfBlob::kLine:
                tail = &lineTail;
                count = &m_lineCount;
                break;
            case AcfBlob::kLarge:
                tail = &largeTail;
                count = &m_largeCount;
                break;
            case AcfBlob::kCharacter:
                tail = &charTail;
                count = &m_charCount;
                break;
            default:
                // Noise joins no list and is stored as unclassified; it remains reachable through
                // the table, where the removals and GetLargest still meet it.
                blob->blobClass = AcfBlob::kUnclassified;
                continue;
        }
        blob->blobClass = blobClass;
        blob->next = nullptr;
        **tail = blob;
        *tail = &blob->next;
        ++*count;
    }
}

// Pairs each head with its counter, so that code unlinking a blob can keep the right count in step
// without knowing the class.
std::array<CAcfBlobAnalyzer::ClassList, 4> CAcfBlobAnalyzer::ClassLists() {
    return {ClassList{&m_lineList, &m_lineCount}, ClassList{&m_largeList, &m_largeCount},
            ClassList{&m_charList, &m_charCount}, ClassList{&m_noiseList, &m_noiseCount}};
}

// Ends the life of every record, so blob pointers obtained earlier, including chains from
// SelectTallBlobs, must not be used after it.
void CAcfBlobAnalyzer::RemoveAll() {
    m_blobs.RemoveAll();
    m_records.clear();
    m_blobCount = 0;
    Reset();
}

void CAcfBlobAnalyzer::Reset() {
    m_lineList = m_largeList = m_charList = m_noiseList = nullptr;
    m_lineCount = m_largeCount = m_charCount = m_noiseCount = 0;
    m_typicalArea = m_meanArea = 0;
}

// The predicate runs once in the list pass and again in the table pass, so it must give the same
// answer both times and depend on nothing the first pass changes, such as the links.
template <class Predicate>
void CAcfBlobAnalyzer::RemoveWhere(Predicate remove) {
    for (const ClassList& list : ClassLists()) {
        AcfBlob** link = list.head;
        while (*link != nullptr) {
            if (remove(**link)) {
                *link = (*link)->next;
                --*list.count;
            } else {
                // The link advances only past a blob that stays; after a removal it already leads
                // to the following one, which still has to be tested.
                link = &(*link)->next;
            }
        }
    }
    ForEachBlob(m_blobs, [&](DWORD key, AcfBlob& blob) {
        if (remove(blob)) {
            m_blobs.RemoveKey(key);
            --m_blobCount;
        }
    });
}

void CAcfBlobAnalyzer::RemoveSmall(LONG areaLimit) {
    RemoveWhere([areaLimit](const AcfBlob& blob) { return blob.Area() <= areaLimit; });
}

// The ratio is short side over long side: at 0.1 a box of 5 by 60 goes and one of 10 by 60 stays.
// A ratio of 1 removes everything.
void CAcfBlobAnalyzer::RemoveElongated(double ratio) {
    RemoveWhere([ratio](const AcfBlob& blob) {
        const auto [shortSide, longSide] = ShortAndLongSide(blob);
        return static_cast<double>(shortSide) / static_cast<double>(longSide) <= ratio;
    });
}

// Applies the same cut-off as ElongatedBounds, but the dropped blobs are gone from the lists and
// the table for later calls as well.
void CAcfBlobAnalyzer::KeepElongatedBounds(double factor, RECT& bounds) {
    RemoveWhere([factor](const AcfBlob& blob) { return IsShortForItsWidth(blob, factor); });
    BoxUnion united;
    ForEachBlob(m_blobs, [&](DWORD, const AcfBlob& blob) { united.Add(blob); });
    bounds = united.Bounds();
}

// Null when the table is empty; among equal areas the first in the table's own order wins, which
// need not be reading order.
AcfBlob* CAcfBlobAnalyzer::GetLargest() const {
    AcfBlob* largest = nullptr;
    ForEachBlob(m_blobs, [&largest](DWORD, AcfBlob& blob) {
        if (largest == nullptr || blob.Area() > largest->Area()) {
            largest = &blob;
        }
    });
    return largest;
}

std::unique_ptr<CRect> CAcfBlobAnalyzer::BlobListBounds(const AcfBlob* list) {
    if (list == nullptr) {
        return nullptr;
    }
    // Unlike BoxUnion, this keeps the corners of a box one pixel thin. It follows only the next
    // links, so it also serves a chain that SelectTallBlobs has detached.
    auto bounds = std::make_unique<CRect>(BoxOf(*list));
    for (const AcfBlob* blob = list->next; blob != nullptr; blob = blob->next) {
        Include(*bounds, *blob);
    }
    return bounds;
}

AcfBlob* CAcfBlobAnalyzer::SelectTallBlobs(AcfBlob* list, int unused, int height) {
    static_cast<void>(unused);
    ClassList owner{nullptr, nullptr};
    for (const ClassList& candidate : ClassLists()) {
        if (list != nullptr && *candidate.head == list) {
            owner = candidate;
        }
    }
    // Only the current head of a class list is accepted; null or a blob further down the chain
    // changes nothing.
    if (owner.head == nullptr) {
        return nullptr;
    }
    std::int64_t tallest = 0;
    for (const AcfBlob* blob = list; blob != nullptr; blob = blob->next) {
        tallest = std::max(tallest, std::int64_t{blob->maxRow} - blob->minRow);
    }
    // Heights here are row differences, without the + 1: if the tallest is 30, a blob with 11
    // moves and one with 10 stays. Where all are one row high, the third is 0 and none counts as
    // tall.
    const std::int64_t third = tallest / 3;
    AcfBlob* selected = nullptr;
    AcfBlob** selectedTail = &selected;
    AcfBlob** link = owner.head;
    while (*link != nullptr) {
        AcfBlob* blob = *link;
        const bool tall = std::int64_t{blob->maxRow} - blob->minRow > third;
        const bool spansRows = blob->minRow <= 0 && std::int64_t{blob->maxRow} > std::int64_t{height} - 1;
        if (!tall && !spansRows) {
            link = &blob->next;
            continue;
        }
        *link = blob->next;
        // A moved blob becomes a character but is not counted in m_charCount or put in the
        // character list; only the returned chain links it. The old head may itself have moved, so
        // the caller must fetch the list's head again.
        --*owner.count;
        blob->blobClass = AcfBlob::kCharacter;
        blob->next = nullptr;
        *selectedTail = blob;
        selectedTail = &blob->next;
    }
    return selected;
}
