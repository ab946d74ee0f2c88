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
    const CMapDWordToPtr& GetBlobMap() const { return m_blobs; }
    LONG GetBlobCount() const { return m_blobCount; }

    AcfBlob* GetLineBlobs() const { return m_lineList; }
    AcfBlob* GetLargeBlobs() const { return m_largeList; }
    AcfBlob* GetCharBlobs() const { return m_charList; }
    // Noise components join no list, so this list stays empty and its count 0.
    AcfBlob* GetNoiseBlobs() const { return m_noiseList; }
    LONG GetLineBlobCount() const { return m_lineCount; }
    LONG GetLargeBlobCount() const { return m_largeCount; }
    LONG GetCharBlobCount() const { return m_charCount; }
    LONG GetNoiseBlobCount() const { return m_noiseCount; }
    LONG GetTypicalArea() const { return m_typicalArea; }
    LONG GetMeanArea() const { return m_meanArea; }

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

    std::vector<AcfBlob> m_records;  // every record made, in label order; the table points into it
    CMapDWordToPtr m_blobs{10};
    AcfBlob* m_lineList = nullptr;
    AcfBlob* m_largeList = nullptr;
    AcfBlob* m_charList = nullptr;
    AcfBlob* m_noiseList = nullptr;
    LONG m_typicalArea = 0;
    LONG m_meanArea = 0;
    LONG m_blobCount = 0;
    LONG m_lineCount = 0;
    LONG m_charCount = 0;
    LONG m_largeCount = 0;
    LONG m_noiseCount = 0;
};
