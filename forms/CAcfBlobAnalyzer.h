// Connected components of ink (8-connected) in a packed one-bit image, with one record per component,
// a classification of the components by shape and by size relative to the page's typical component, and
// a few filters over them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/afx/CMapWordToPtr.h"
#include "platform/afx/CRect.h"
#include "platform/win/WinTypes.h"

// One component. Boxes are inclusive; rows count in the memory order of the analysed rows.
struct AcfBlob {
    enum Class : LONG {
        kUnclassified = 0,  // also what a noise component is recorded as
        kLarge = 1,
        kLine = 2,
        kCharacter = 3,
        kNoise = 4,  // only ever answered by CAcfBlobAnalyzer::Classify, never stored
    };

    LONG label;
    LONG root;      // the label while the component stands alone
    LONG reserved;  // always -10
    LONG firstRunX;
    LONG firstRunRow;
    LONG minX;
    LONG minRow;
    LONG maxX;
    LONG maxRow;
    LONG pixelCount;  // saturates at the largest LONG
    LONG blobClass;
    AcfBlob* next;  // link in its class list

    std::int64_t Width() const { return std::int64_t{maxX} - minX + 1; }
    std::int64_t Height() const { return std::int64_t{maxRow} - minRow + 1; }
    std::int64_t Area() const { return Width() * Height(); }
};

class CAcfBlobAnalyzer {
  public:
    CAcfBlobAnalyzer() = default;
    ~CAcfBlobAnalyzer();
    CAcfBlobAnalyzer(const CAcfBlobAnalyzer&) = delete;
    CAcfBlobAnalyzer& operator=(const CAcfBlobAnalyzer&) = delete;

    // Labels the first `width` bits of each of `height` rows (most significant bit first, a set bit is
    // ink), the rows `ceil(bitsPerPixel * width / alignment) * alignment / 8` bytes apart, then classifies
    // the components: mode 0 sorts them into line, large, character and noise; any other mode into line
    // and character only. Whatever an earlier call found is dropped first. FALSE, with no component
    // kept, for sizes that do not describe a readable image or when memory runs out.
    BOOL Analyze(const BYTE* rows, int bitsPerPixel, int alignment, int width, int height, int mode);

    // The records by label, visited in ascending label order. The analyser owns the records.
    const CMapDWordToPtr& GetBlobMap() const { return blobs_; }
    LONG GetBlobCount() const { return blobCount_; }

    AcfBlob* GetLineBlobs() const { return lineList_; }
    AcfBlob* GetLargeBlobs() const { return largeList_; }
    AcfBlob* GetCharBlobs() const { return charList_; }
    // Noise components join no list, so this list stays empty and its count 0.
    AcfBlob* GetNoiseBlobs() const { return noiseList_; }
    LONG GetLineBlobCount() const { return lineCount_; }
    LONG GetLargeBlobCount() const { return largeCount_; }
    LONG GetCharBlobCount() const { return charCount_; }
    LONG GetNoiseBlobCount() const { return noiseCount_; }
    LONG GetTypicalArea() const { return typicalArea_; }
    LONG GetMeanArea() const { return meanArea_; }

    // Frees every record; the class lists go with them.
    void RemoveAll();
    // Empties the class lists and clears their counts and the two areas; the records stay.
    void Reset();

    // The filters take the records they remove out of the table and the class lists; the records
    // themselves stay until RemoveAll or the next Analyze.
    void RemoveSmall(LONG areaLimit);
    // Removes every component whose short side divided by its long side is at most `ratio`.
    void RemoveElongated(double ratio);
    // Removes every component whose long side is below (int)(factor * short side), and gives the union of
    // the boxes left as (min x, min row, max x, max row); all 0 when that union is less than two pixels
    // wide or high.
    void KeepElongatedBounds(double factor, RECT& bounds);
    // What Analyze followed by KeepElongatedBounds gives, without making records or classes: answers
    // the number of components left and sets `bounds`, or answers -1 (bounds all 0) where Analyze fails.
    static LONG ElongatedBounds(const BYTE* rows, int bitsPerPixel, int alignment, int width, int height,
                                double factor, RECT& bounds);
    // The component of largest box area, the first in label order on a tie; null when there is none.
    AcfBlob* GetLargest() const;

    // The union of the boxes of a list as (min x, min row, max x, max row); null for an empty list.
    static std::unique_ptr<CRect> BlobListBounds(const AcfBlob* list);
    // Takes out of one of this analyser's class lists every component taller (max row - min row) than a
    // third of the tallest in that list, or reaching both the first and the last of `height` rows, marks
    // them as characters and answers them as a list of their own, in their order. That list is valid
    // until the next filter, RemoveAll or Analyze. A list that is not one of the class lists answers
    // null and is left alone.
    AcfBlob* SelectTallBlobs(AcfBlob* list, int unused, int height);

    // The class a component gets from its shape, its box area against `referenceArea` and, outside mode
    // 0, its height against `imageHeight`.
    static LONG Classify(const AcfBlob& blob, std::int64_t referenceArea, int mode, int imageHeight);

  private:
    struct ClassList {
        AcfBlob** head;
        LONG* count;
    };

    std::array<ClassList, 4> ClassLists();
    void Label(const BYTE* rows, std::int64_t stride, int width, int height);
    void ComputeAreas();
    void ClassifyAll(int mode, int imageHeight);
    template <class Predicate>
    void RemoveWhere(Predicate remove);

    std::vector<AcfBlob> records_;  // every record made, in label order; the table points into it
    CMapDWordToPtr blobs_{10};
    AcfBlob* lineList_ = nullptr;
    AcfBlob* largeList_ = nullptr;
    AcfBlob* charList_ = nullptr;
    AcfBlob* noiseList_ = nullptr;
    LONG typicalArea_ = 0;
    LONG meanArea_ = 0;
    LONG blobCount_ = 0;
    LONG lineCount_ = 0;
    LONG charCount_ = 0;
    LONG largeCount_ = 0;
    LONG noiseCount_ = 0;
};
