#include "forms/CAcfBlobAnalyzer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr LONG kReservedMark = -10;
constexpr std::int64_t kLargestHistogramArea = 40000;
constexpr int kHistogramBins = 20;

// Where one run of ink lies in its row, and the provisional label it was given.
struct Run {
    LONG start;
    LONG end;
    std::uint32_t label;
};

// What the runs of one provisional label add up to; merged into the component's survivor at the end.
struct LabelStats {
    LONG firstRunX;
    LONG firstRunRow;
    LONG minX;
    LONG minRow;
    LONG maxX;
    LONG maxRow;
    std::int64_t pixelCount;
};

// The eight bytes row[index..index + 8) as one word, leftmost pixel in the most significant bit; bytes
// at or past `byteCount` read as paper so that nothing outside the row is touched.
std::uint64_t LoadWord(const BYTE* row, std::int64_t index, std::int64_t byteCount) {
    std::uint64_t word = 0;
    if (index + 8 <= byteCount) {
        std::memcpy(&word, row + index, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
    }
    for (std::int64_t i = index; i < byteCount; ++i) {
        word |= std::uint64_t{row[i]} << (56 - 8 * (i - index));
    }
    return word;
}

// Labels runs row by row. A run gets a new label exactly when no run of the row above touches it (8
// neighbours); otherwise it takes the label of a run above that it touches. Every contact unites the
// two labels, the larger label becoming the root, so that the survivor of a component is its largest
// provisional label.
class RunLabeller {
  public:
    explicit RunLabeller(int width) : width_(width), parent_(1, 0), stats_(1) {}

    void ScanRow(const BYTE* row, LONG rowIndex) {
        current_.clear();
        nextAbove_ = 0;
        const std::int64_t byteCount = (std::int64_t{width_} + 7) / 8;
        bool inRun = false;
        LONG start = 0;
        for (std::int64_t base = 0; base < width_; base += 64) {
            std::uint64_t word = LoadWord(row, base / 8, byteCount);
            const std::int64_t valid = width_ - base;
            if (valid < 64) {
                word &= ~std::uint64_t{0} << (64 - valid);
            }
            // Most words of a page are all paper, or all ink inside a rule: nothing changes in them.
            if (word == (inRun ? ~std::uint64_t{0} : 0)) {
                continue;
            }
            int pos = 0;
            while (pos < 64) {
                const std::uint64_t rest = (inRun ? ~word : word) << pos;
                if (rest == 0) {
                    break;
                }
                pos += std::countl_zero(rest);
                if (inRun) {
                    CloseRun(start, static_cast<LONG>(base + pos - 1), rowIndex);
                } else {
                    start = static_cast<LONG>(base + pos);
                }
                inRun = !inRun;
            }
        }
        if (inRun) {
            CloseRun(start, width_ - 1, rowIndex);
        }
        std::swap(above_, current_);
    }

    // Folds every label into its root and answers the roots in ascending order.
    std::vector<std::uint32_t> Resolve() {
        std::vector<std::uint32_t> survivors;
        for (std::uint32_t label = 1; label < parent_.size(); ++label) {
            const std::uint32_t root = Find(label);
            if (root == label) {
                survivors.push_back(label);
                continue;
            }
            LabelStats& into = stats_[root];
            const LabelStats& from = stats_[label];
            into.minX = std::min(into.minX, from.minX);
            into.minRow = std::min(into.minRow, from.minRow);
            into.maxX = std::max(into.maxX, from.maxX);
            into.maxRow = std::max(into.maxRow, from.maxRow);
            into.pixelCount += from.pixelCount;
        }
        return survivors;
    }

    const LabelStats& Stats(std::uint32_t label) const { return stats_[label]; }

  private:
    void CloseRun(LONG start, LONG end, LONG rowIndex) {
        const std::int64_t length = std::int64_t{end} - start + 1;
        while (nextAbove_ < above_.size() && above_[nextAbove_].end < start - 1) {
            ++nextAbove_;
        }
        // The run that ends furthest right may touch the next run too, so it stays at nextAbove_.
        std::size_t touching = nextAbove_;
        if (touching == above_.size() || above_[touching].start > end + 1) {
            current_.push_back(Run{start, end, NewLabel(start, end, rowIndex, length)});
            return;
        }
        // A one-pixel run keeps the first labelled neighbour of up-left, up, up-right; a longer run ends
        // with the smallest label it meets above, as relabelling the run pixel by pixel would leave it.
        std::uint32_t label = above_[touching].label;
        for (; touching < above_.size() && above_[touching].start <= end + 1; ++touching) {
            if (end > start) {
                label = std::min(label, above_[touching].label);
            }
            Unite(above_[nextAbove_].label, above_[touching].label);
        }
        LabelStats& stats = stats_[label];
        stats.minX = std::min(stats.minX, start);
        stats.maxX = std::max(stats.maxX, end);
        stats.maxRow = rowIndex;
        stats.pixelCount += length;
        current_.push_back(Run{start, end, label});
    }

    std::uint32_t NewLabel(LONG start, LONG end, LONG rowIndex, std::int64_t length) {
        if (parent_.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) {
            throw std::length_error("more components than labels");
        }
        const auto label = static_cast<std::uint32_t>(parent_.size());
        parent_.push_back(label);
        stats_.push_back(LabelStats{start, rowIndex, start, rowIndex, end, rowIndex, length});
        return label;
    }

    std::uint32_t Find(std::uint32_t label) {
        while (parent_[label] != label) {
            parent_[label] = parent_[parent_[label]];
            label = parent_[label];
        }
        return label;
    }

    void Unite(std::uint32_t a, std::uint32_t b) {
        a = Find(a);
        b = Find(b);
        if (a != b) {
            parent_[std::min(a, b)] = std::max(a, b);
        }
    }

    int width_;
    std::vector<Run> above_;
    std::vector<Run> current_;
    std::size_t nextAbove_ = 0;  // the first run above that may still touch a run of this row
    std::vector<std::uint32_t> parent_;
    std::vector<LabelStats> stats_;
};

AcfBlob* AsBlob(void* value) {
    return static_cast<AcfBlob*>(value);
}

std::pair<std::int64_t, std::int64_t> ShortAndLongSide(const AcfBlob& blob) {
    const std::int64_t width = blob.Width();
    const std::int64_t height = blob.Height();
    return {std::min(width, height), std::max(width, height)};
}

// Boxes as rectangles with inclusive corners: (min x, min row, max x, max row).
CRect BoxOf(const AcfBlob& blob) {
    return CRect(blob.minX, blob.minRow, blob.maxX, blob.maxRow);
}

void Include(CRect& rect, const AcfBlob& blob) {
    rect.left = std::min(rect.left, blob.minX);
    rect.top = std::min(rect.top, blob.minRow);
    rect.right = std::max(rect.right, blob.maxX);
    rect.bottom = std::max(rect.bottom, blob.maxRow);
}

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
    RemoveAll();
    if (rows == nullptr || bitsPerPixel <= 0 || alignment <= 0 || width <= 0 || height <= 0) {
        return FALSE;
    }
    const std::int64_t rowBits = std::int64_t{bitsPerPixel} * width;
    const std::int64_t stride = (rowBits + alignment - 1) / alignment * alignment / 8;
    // An alignment that is not a whole number of bytes can give rows shorter than their pixels.
    if (stride * 8 < width || stride > std::numeric_limits<std::ptrdiff_t>::max() / height) {
        return FALSE;
    }
    try {
        // The records in table order, so that the statistics and the classes need no walk of the table.
        const std::vector<AcfBlob*> records = Label(rows, stride, width, height);
        ComputeAreas(records);
        ClassifyAll(records, mode, height);
    } catch (const std::bad_alloc&) {
        RemoveAll();
        return FALSE;
    } catch (const std::length_error&) {
        RemoveAll();
        return FALSE;
    }
    return TRUE;
}

std::vector<AcfBlob*> CAcfBlobAnalyzer::Label(const BYTE* rows, std::int64_t stride, int width, int height) {
    RunLabeller labeller(width);
    for (LONG row = 0; row < height; ++row) {
        labeller.ScanRow(rows + static_cast<std::ptrdiff_t>(stride) * row, row);
    }
    const std::vector<std::uint32_t> survivors = labeller.Resolve();
    blobs_.InitHashTable(static_cast<UINT>(survivors.size()));
    std::vector<AcfBlob*> records;
    records.reserve(survivors.size());
    for (const std::uint32_t label : survivors) {
        const LabelStats& stats = labeller.Stats(label);
        const auto signedLabel = static_cast<LONG>(label);
        const LONG pixels =
            static_cast<LONG>(std::min<std::int64_t>(stats.pixelCount, std::numeric_limits<LONG>::max()));
        auto blob = std::make_unique<AcfBlob>(
            AcfBlob{signedLabel, signedLabel, kReservedMark, stats.firstRunX, stats.firstRunRow, stats.minX,
                    stats.minRow, stats.maxX, stats.maxRow, pixels, AcfBlob::kUnclassified, nullptr});
        void*& slot = blobs_[label];
        records.push_back(blob.get());
        slot = blob.release();
        ++blobCount_;
    }
    return records;
}

void CAcfBlobAnalyzer::ComputeAreas(const std::vector<AcfBlob*>& records) {
    std::array<std::int64_t, kHistogramBins> histogram{};
    std::int64_t sum = 0;
    std::int64_t counted = 0;
    for (const AcfBlob* blob : records) {
        const std::int64_t area = blob->Area();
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
    meanArea_ = static_cast<LONG>(sum / counted);
    const auto modeBin =
        static_cast<LONG>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    typicalArea_ = modeBin * modeBin * 100;
}

LONG CAcfBlobAnalyzer::Classify(const AcfBlob& blob, std::int64_t referenceArea, int mode, int imageHeight) {
    const double height = static_cast<double>(blob.Height());
    const double aspect = static_cast<double>(blob.Width()) / height;
    if (mode != 0) {
        const bool spansImage = height >= static_cast<double>(imageHeight) - 2;
        return aspect > 10 || (aspect < 0.1 && spansImage) ? AcfBlob::kLine : AcfBlob::kCharacter;
    }
    if (aspect > 10 || aspect < 0.1) {
        return AcfBlob::kLine;
    }
    const std::int64_t area = blob.Area();
    if (area > 20 * referenceArea) {
        return AcfBlob::kLarge;
    }
    if (static_cast<double>(area) <= 0.01 * static_cast<double>(referenceArea)) {
        return AcfBlob::kNoise;
    }
    return AcfBlob::kCharacter;
}

void CAcfBlobAnalyzer::ClassifyAll(const std::vector<AcfBlob*>& records, int mode, int imageHeight) {
    const std::int64_t referenceArea = std::max(typicalArea_, meanArea_);
    AcfBlob** lineTail = &lineList_;
    AcfBlob** largeTail = &largeList_;
    AcfBlob** charTail = &charList_;
    for (AcfBlob* blob : records) {
        const LONG blobClass = Classify(*blob, referenceArea, mode, imageHeight);
        AcfBlob*** tail = nullptr;
        LONG* count = nullptr;
        switch (blobClass) {
            case AcfBlob::kLine:
                tail = &lineTail;
                count = &lineCount_;
                break;
            case AcfBlob::kLarge:
                tail = &largeTail;
                count = &largeCount_;
                break;
            case AcfBlob::kCharacter:
                tail = &charTail;
                count = &charCount_;
                break;
            default:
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

std::array<CAcfBlobAnalyzer::ClassList, 4> CAcfBlobAnalyzer::ClassLists() {
    return {ClassList{&lineList_, &lineCount_}, ClassList{&largeList_, &largeCount_},
            ClassList{&charList_, &charCount_}, ClassList{&noiseList_, &noiseCount_}};
}

void CAcfBlobAnalyzer::RemoveAll() {
    ForEachBlob(blobs_, [](DWORD, AcfBlob& blob) { delete &blob; });
    blobs_.RemoveAll();
    blobCount_ = 0;
    Reset();
}

void CAcfBlobAnalyzer::Reset() {
    lineList_ = largeList_ = charList_ = noiseList_ = nullptr;
    lineCount_ = largeCount_ = charCount_ = noiseCount_ = 0;
    typicalArea_ = meanArea_ = 0;
}

template <class Predicate>
void CAcfBlobAnalyzer::RemoveWhere(Predicate remove) {
    for (const ClassList& list : ClassLists()) {
        AcfBlob** link = list.head;
        while (*link != nullptr) {
            if (remove(**link)) {
                *link = (*link)->next;
                --*list.count;
            } else {
                link = &(*link)->next;
            }
        }
    }
    ForEachBlob(blobs_, [&](DWORD key, AcfBlob& blob) {
        if (remove(blob)) {
            blobs_.RemoveKey(key);
            delete &blob;
            --blobCount_;
        }
    });
}

void CAcfBlobAnalyzer::RemoveSmall(LONG areaLimit) {
    RemoveWhere([areaLimit](const AcfBlob& blob) { return blob.Area() <= areaLimit; });
}

void CAcfBlobAnalyzer::RemoveElongated(double ratio) {
    RemoveWhere([ratio](const AcfBlob& blob) {
        const auto [shortSide, longSide] = ShortAndLongSide(blob);
        return static_cast<double>(shortSide) / static_cast<double>(longSide) <= ratio;
    });
}

void CAcfBlobAnalyzer::KeepElongatedBounds(double factor, RECT& bounds) {
    // Truncating in double keeps the integer cut-off without an out-of-range conversion for a large factor.
    RemoveWhere([factor](const AcfBlob& blob) {
        const auto [shortSide, longSide] = ShortAndLongSide(blob);
        return static_cast<double>(longSide) < std::trunc(factor * static_cast<double>(shortSide));
    });
    bool any = false;
    CRect united;
    ForEachBlob(blobs_, [&](DWORD, const AcfBlob& blob) {
        if (any) {
            Include(united, blob);
        } else {
            united = BoxOf(blob);
            any = true;
        }
    });
    bounds = RECT{0, 0, 0, 0};
    if (any && std::int64_t{united.right} - united.left >= 1 &&
        std::int64_t{united.bottom} - united.top >= 1) {
        bounds = united;
    }
}

AcfBlob* CAcfBlobAnalyzer::GetLargest() const {
    AcfBlob* largest = nullptr;
    ForEachBlob(blobs_, [&largest](DWORD, AcfBlob& blob) {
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
    if (owner.head == nullptr) {
        return nullptr;
    }
    std::int64_t tallest = 0;
    for (const AcfBlob* blob = list; blob != nullptr; blob = blob->next) {
        tallest = std::max(tallest, std::int64_t{blob->maxRow} - blob->minRow);
    }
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
        --*owner.count;
        blob->blobClass = AcfBlob::kCharacter;
        blob->next = nullptr;
        *selectedTail = blob;
        selectedTail = &blob->next;
    }
    return selected;
}
