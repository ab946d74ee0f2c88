/*
 * Reads, checks, analyses and writes a reference form: its line set, name, fields and coded image.
 * Both ways of loading collect the whole input in memory and hand it to LoadRefBytes, which parses
 * it in file order into local objects and changes the form only when the image has been accepted
 * too. SaveRef writes the same items in the same order, so a change of layout has to be made in
 * both. AnalyzeLines fills the line set from the bitmap instead; saving needs a line set, a field
 * list and a bitmap of the size the line set states.
 */
#include "forms/CAcfRefForm.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <locale>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "forms/AcfHough.h"
#include "imagefiles/FeByteReader.h"
#include "platform/win/FileReplacement.h"
#include "platform/win/RegularFile.h"

namespace {

// 268435456 bytes; ReadBounded still accepts a file of exactly this size.
constexpr std::size_t kMaxFileBytes = 256u << 20;
// The lengths are given because the zero byte at the end belongs to each tag; a view made from the
// literal alone would stop before it.
constexpr std::string_view kFileTag(".REF\0", 5);
constexpr std::string_view kFormTag("FM\0", 3);
constexpr std::string_view kLineTag("LN\0", 3);
constexpr std::string_view kFieldsTag("NF\0", 3);
constexpr std::string_view kRectTag("RT\0", 3);
constexpr std::string_view kRecordTag("FD\0", 3);
// What follows the tag of a line: eight 4-byte integers and one 8-byte angle among them, with a
// reserved integer after the distance and two unused ones at the end.
constexpr std::size_t kLineBytes = 48;
// id, "RT", rectangle, "FD", record length, type, flag: the least a field record takes.
constexpr std::size_t kMinFieldBytes = 4 + 3 + 16 + 3 + 4 + 4 + 4;
constexpr double kAnalysisStep = 0.25;
constexpr int kAnalysisSpan = 6;

static_assert(std::endian::native == std::endian::little, "the .ref layout is written by copying bytes");

// Writes the items FeByteReader reads back, little-endian as the hosts this builds for are.
class ByteWriter {
  public:
    explicit ByteWriter(std::ostream& out) : m_out(out) {}
    void Tag(std::string_view tag) { m_out.write(tag.data(), static_cast<std::streamsize>(tag.size())); }
    // Four bytes whatever the value, as the byte counts checked on loading assume.
    void Int(LONG value) { m_out.write(reinterpret_cast<const char*>(&value), 4); }
    void Double(double value) { m_out.write(reinterpret_cast<const char*>(&value), 8); }
    void Bytes(const void* data, std::size_t count) {
        m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
    }

  private:
    // Not owned. The writer tests no single write: an error stays in the state of the stream,
    // which SaveRef looks at once after the last item.
    std::ostream& m_out;
};

// A read-only stream over bytes held elsewhere, so the image rows are decoded where they lie.
class SpanBuffer : public std::streambuf {
  public:
    // The bytes must outlive the buffer.
    explicit SpanBuffer(std::span<const BYTE> bytes) {
        // The cast is there only because setg wants plain char pointers. With a get area and no
        // other overrides, the stream ends after the last byte and has nowhere to write.
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        setg(begin, begin, begin + bytes.size());
    }
};

// The order here must match WriteLine item by item. The chain stops at the first item that fails,
// leaving the line partly filled, so a caller has to drop it on false. The reserved integers and
// `next` are read only to step over them.
bool ReadLine(FeByteReader& reader, AcfLine& line) {
    LONG next = 0;
    LONG reserved = 0;
    return reader.Tag(kLineTag) && reader.Int(line.distance) && reader.Int(reserved) &&
           reader.Double(line.angle) && reader.Int(line.x1) && reader.Int(line.y1) && reader.Int(line.x2) &&
           reader.Int(line.y2) && reader.Int(line.mark) && reader.Int(line.state) && reader.Int(next) &&
           reader.Int(reserved);
}

// Zeros go into the three places ReadLine skips, which keeps a line at 3 + 48 = 51 bytes.
void WriteLine(ByteWriter& writer, const AcfLine& line) {
    writer.Tag(kLineTag);
    writer.Int(line.distance);
    writer.Int(0);
    writer.Double(line.angle);
    writer.Int(line.x1);
    writer.Int(line.y1);
    writer.Int(line.x2);
    writer.Int(line.y2);
    writer.Int(line.mark);
    writer.Int(line.state);
    writer.Int(0);
    writer.Int(0);
}

// A stored number as a reason shows it ("nan", "inf", "-0.5"), whatever the locale.
std::string Number(double value) {
    // The classic locale keeps a decimal point and no digit grouping even if the program has set
    // another global locale.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// "ends 3 bytes early", for an item of which `missing` bytes are not in the file.
std::string EndsEarly(std::string_view item, std::size_t missing) {
    return std::string(item) + " ends " + std::to_string(missing) + (missing == 1 ? " byte" : " bytes") +
           " early";
}

// The bytes an item of `need` bytes lacks.
std::size_t Missing(const FeByteReader& reader, std::size_t need) {
    // Needing 44 bytes with 41 left gives 3. The comparison comes first because the unsigned
    // difference would wrap to a huge number when enough bytes are left.
    return need > reader.Left() ? need - reader.Left() : 0;
}

// Lines that registration keeps as stored: finite angles strictly between 0 and 180, and distances strictly
// increasing, which its tolerances and interpolation between neighbours take for granted.
FeResult<void> CheckStoredLines(const AcfLineList& lines, const char* direction) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double angle = lines[i].angle;
        const std::string line = std::string(direction) + " line " + std::to_string(i);
        // The isfinite test cannot be dropped: a NaN answers false to both comparisons and would
        // pass as a usable angle.
        if (!std::isfinite(angle) || angle <= 0.0 || angle >= 180.0) {
            return FeFailure{line + " has an unusable angle (" + Number(angle) + ")"};
        }
        if (i > 0 && lines[i].distance <= lines[i - 1].distance) {
            return FeFailure{line + " is not farther than the line before it"};
        }
    }
    return {};
}

// Type codes a reader keeps; any other reads as 4.
LONG NormalisedType(LONG type) {
    // A stored 4 needs no case of its own, since it takes the default like 9 or -1.
    switch (type) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
            return type;
        default:
            return 4;
    }
}

// Field `index` (counted from 0, in file order, as the automation methods count fields).
FeResult<std::unique_ptr<CAcfDataField>> ReadField(FeByteReader& reader, LONG index) {
    const std::string field = "field " + std::to_string(index);
    // id, "RT", rectangle, "FD", record length.
    constexpr std::size_t kHeadBytes = 4 + 3 + 16 + 3 + 4;
    // With these 30 bytes known to be there, the integers of the head are read without testing
    // each answer, and a tag that fails can only be a wrong one.
    if (reader.Left() < kHeadBytes) {
        return FeFailure{EndsEarly(field, Missing(reader, kHeadBytes))};
    }
    LONG id = 0;
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
    LONG recordLength = 0;
    reader.Int(id);
    if (!reader.Tag(kRectTag)) {
        return FeFailure{field + " has a bad rectangle tag"};
    }
    reader.Int(left);
    reader.Int(top);
    reader.Int(right);
    reader.Int(bottom);
    if (!reader.Tag(kRecordTag)) {
        return FeFailure{field + " has a bad record tag"};
    }
    reader.Int(recordLength);
    std::vector<BYTE> record;
    // A length of zero or below means a field without a record; no bytes are skipped and the type
    // follows at once.
    if (recordLength > 0) {
        const auto length = static_cast<std::size_t>(recordLength);
        // Tested before the resize, so a false length in a short file cannot cause a large
        // allocation.
        if (length > reader.Left()) {
            return FeFailure{EndsEarly("record of " + field, Missing(reader, length))};
        }
        record.resize(length);
        reader.Bytes(record.data(), record.size());
    }
    LONG type = 0;
    LONG flag = 0;
    if (!reader.Int(type) || !reader.Int(flag)) {
        return FeFailure{EndsEarly(field, Missing(reader, 8))};
    }
    // Normalised before the comparison with the barcode type below, because that decides whether
    // two more integers belong to this field.
    type = NormalisedType(type);
    flag = flag != 0 ? 1 : 0;
    const BYTE* bytes = record.empty() ? nullptr : record.data();
    const int length = static_cast<int>(record.size());
    // Any other type ends here. A barcode field has 8 bytes more, its barcode type and option,
    // which kMinFieldBytes leaves out.
    if (type != AcfFieldBarcode) {
        return std::make_unique<CAcfDataField>(id, left, top, right, bottom, bytes, length, type, flag);
    }
    LONG barcodeType = 0;
    LONG option = 0;
    if (!reader.Int(barcodeType) || !reader.Int(option)) {
        return FeFailure{EndsEarly(field, Missing(reader, 8))};
    }
    // Codes outside 1 to 20 are kept as 0 rather than refused, so a code of 25 does not stop the
    // form from loading; the option below is treated the same way for 1 to 3.
    if (barcodeType < 1 || barcodeType > 20) {
        barcodeType = 0;
    }
    if (option < 1 || option > 3) {
        option = 0;
    }
    return std::unique_ptr<CAcfDataField>(
        std::make_unique<CAcfBarcodeField>(id, left, top, right, bottom, bytes, length, barcodeType, option));
}

std::unique_ptr<CAcfDataField> CopyField(const CAcfDataField& field) {
    const CRect rect = field.GetRect();
    if (field.GetType() == AcfFieldBarcode) {
        // The type code and the class are tested separately: a field that says barcode but is not
        // a CAcfBarcodeField is copied with barcode type and option 0.
        const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(&field);
        return std::make_unique<CAcfBarcodeField>(field.GetId(), rect.left, rect.top, rect.right, rect.bottom,
                                                  field.GetAttr(), field.GetAttrLength(),
                                                  barcode != nullptr ? barcode->GetBarcodeType() : 0,
                                                  barcode != nullptr ? barcode->GetBarcodeOption() : 0);
    }
    return std::make_unique<CAcfDataField>(field.GetId(), rect.left, rect.top, rect.right, rect.bottom,
                                           field.GetAttr(), field.GetAttrLength(), field.GetType(),
                                           field.GetFlag());
}

std::unique_ptr<CAcfPackedFieldList> CopyFieldList(const CAcfPackedFieldList& fields) {
    auto copy = std::make_unique<CAcfPackedFieldList>();
    // Positions in the packed list count from 1, so the last one is GetCount itself.
    for (int position = 1; position <= fields.GetCount(); ++position) {
        std::unique_ptr<CAcfDataField> field = CopyField(*fields.GetAt(position));
        // Ownership passes to the list in two steps: until Append has returned, the unique_ptr
        // still holds the field and frees it if an exception is thrown.
        copy->Append(field.get());
        static_cast<void>(field.release());
    }
    return copy;
}

// A coded row takes at least one byte, and a wide row at least one 11-bit code per 2560 pixels, so the
// bytes a width x height image takes at least bound the image: a short file cannot make the reader
// allocate a huge bitmap.
long long LeastImageBytes(LONG width, LONG height) {
    // Whole-number division rounds down, which keeps this a lower bound. A width of 2480 gives 0
    // and is raised to 1 byte per row; 5120 gives 2 * 11 / 8 = 2, so 100 such rows take at least
    // 200 bytes.
    const long long perRow = std::max<long long>(1, static_cast<long long>(width) / 2560 * 11 / 8);
    return static_cast<long long>(height) * perRow;
}

bool HasMagic(const std::string& name, const char* magic) {
    // Only the start of the name is compared; a name shorter than the magic does not match.
    return name.compare(0, kRefMagicLength, magic) == 0;
}

// Appends what `readChunk` gives (bytes, 0 at the end, negative on a failure) until the end; a failure
// says why, also past the largest file a reference can be.
template <class ReadChunk>
FeResult<void> ReadBounded(std::vector<BYTE>& bytes, ReadChunk readChunk) {
    char chunk[65536];
    for (;;) {
        const long long got = readChunk(chunk, sizeof chunk);
        if (got < 0) {
            return FeFailure{"cannot be read"};
        }
        if (got == 0) {
            return {};
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Tested after each chunk, so the buffer passes the limit by at most 65536 bytes before an
        // endless input is given up.
        if (bytes.size() > kMaxFileBytes) {
            return FeFailure{"larger than any reference form (over " + std::to_string(kMaxFileBytes) +
                             " bytes)"};
        }
    }
}

}  // namespace

// This name lasts until a load succeeds, which replaces it with the one in the file.
CAcfRefForm::CAcfRefForm(std::string name) : m_name(std::move(name)) {}

// Drops the reason for a failure; ReadRef gives it.
BOOL CAcfRefForm::LoadRef(const char* path) {
    return ReadRef(path) ? TRUE : FALSE;
}

BOOL CAcfRefForm::LoadRef(std::istream& in) {
    return ReadRef(in) ? TRUE : FALSE;
}

FeResult<void> CAcfRefForm::ReadRef(const char* path) {
    if (path == nullptr) {
        return FeFailure{"no file named"};
    }
    const std::string file = std::string(path) + ": ";
    const RegularFileOpen opened = OpenRegularFileForReading(path);
    if (opened.refusedKind != nullptr) {
        return FeFailure{file + "not a regular file (" + opened.refusedKind + ")"};
    }
    if (opened.descriptor < 0) {
        return FeFailure{file + "cannot be opened (" + feErrorWords(errno) + ")"};
    }
    const int descriptor = opened.descriptor;
    std::vector<BYTE> bytes;
    int readError = 0;
    FeResult<void> read =
        ReadBounded(bytes, [descriptor, &readError](char* chunk, std::size_t size) -> long long {
            ssize_t got;
            // A read interrupted by a signal has failed without an error in the file, so it is
            // tried again.
            do {
                got = ::read(descriptor, chunk, size);
            } while (got < 0 && errno == EINTR);
            // Saved at once, since the close that follows may change errno.
            readError = got < 0 ? errno : 0;
            return got;
        });
    ::close(descriptor);
    if (!read) {
        // The words of the system error are added only when a read failed; for a file that is too
        // large readError is 0 and the reason stands alone.
        return FeFailure{file + read.failure().reason +
                         (readError != 0 ? " (" + feErrorWords(readError) + ")" : "")};
    }
    FeResult<void> loaded = LoadRefBytes(bytes);
    if (!loaded) {
        return FeFailure{file + loaded.failure().reason};
    }
    return {};
}

FeResult<void> CAcfRefForm::ReadRef(std::istream& in) {
    std::vector<BYTE> bytes;
    FeResult<void> read = ReadBounded(bytes, [&in](char* chunk, std::size_t size) -> long long {
        in.read(chunk, static_cast<std::streamsize>(size));
        // The last read usually falls short and sets the fail bit while still giving bytes, so
        // only bad() counts as a failure. The next read on that stream then gives 0, which ends
        // the loop.
        return in.bad() ? -1 : in.gcount();
    });
    if (!read) {
        return read;
    }
    return LoadRefBytes(bytes);
}

FeResult<void> CAcfRefForm::LoadRefBytes(const std::vector<BYTE>& bytes) {
    FeByteReader reader(bytes);
    if (bytes.empty()) {
        return FeFailure{"the file is empty"};
    }
    if (!reader.Tag(kFileTag)) {
        return FeFailure{"not a reference form (bad signature)"};
    }
    if (!reader.Tag(kFormTag)) {
        return FeFailure{"not a reference form (bad form tag)"};
    }

    // The line-set record and the name's length.
    constexpr std::size_t kHeaderBytes = 40 + 4;
    // Eight integers and the zoom make 40 bytes, the name length 4. After this test the reads
    // below cannot run short, so their answers are not looked at.
    if (reader.Left() < kHeaderBytes) {
        return FeFailure{EndsEarly("header", Missing(reader, kHeaderBytes))};
    }
    auto lines = std::make_unique<AcfLineSet>();
    LONG links = 0;
    LONG horizontalCount = 0;
    LONG verticalCount = 0;
    LONG reserved = 0;
    LONG nameLength = 0;
    reader.Int(lines->width);
    reader.Int(lines->height);
    reader.Int(lines->kind);
    // Two integers that are read and thrown away; SaveRef writes zeros in their place.
    reader.Int(links);
    reader.Int(links);
    reader.Int(horizontalCount);
    reader.Int(verticalCount);
    reader.Int(reserved);
    reader.Double(lines->zoom);
    reader.Int(nameLength);
    if (nameLength < 0) {
        return FeFailure{"bad name length " + std::to_string(nameLength)};
    }
    // The stored length leaves out the closing zero byte, so a name of length 5 takes 6 bytes.
    // Widening before adding 1 keeps the largest length from overflowing.
    const std::size_t nameBytesLength = static_cast<std::size_t>(nameLength) + 1;
    if (nameBytesLength > reader.Left()) {
        return FeFailure{EndsEarly("name", Missing(reader, nameBytesLength))};
    }
    std::vector<char> nameBytes(nameBytesLength);
    reader.Bytes(nameBytes.data(), nameBytes.size());
    // The name ends at the first zero byte, or at the end of the bytes if there is none, so a
    // missing terminator cannot make this read past the buffer.
    std::string name(nameBytes.data(), strnlen(nameBytes.data(), nameBytes.size()));

    if (horizontalCount < 0) {
        return FeFailure{"bad horizontal line count " + std::to_string(horizontalCount)};
    }
    if (verticalCount < 0) {
        return FeFailure{"bad vertical line count " + std::to_string(verticalCount)};
    }
    // Each line takes 51 bytes: 10 horizontal and 8 vertical ones need 18 * 51 = 918. Testing this
    // first bounds the resize below by the size of the file.
    const auto lineTableBytes =
        (static_cast<std::size_t>(horizontalCount) + static_cast<std::size_t>(verticalCount)) *
        (kLineTag.size() + kLineBytes);
    if (lineTableBytes > reader.Left()) {
        return FeFailure{EndsEarly("line table", Missing(reader, lineTableBytes))};
    }
    for (int direction : {kAcfHorizontal, kAcfVertical}) {
        const LONG count = direction == kAcfHorizontal ? horizontalCount : verticalCount;
        AcfLineList& list = lines->Lines(direction);
        list.resize(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The table is known to be there in full, so a tag is all that can fail here.
            if (!ReadLine(reader, list[i])) {
                return FeFailure{std::string(direction == kAcfHorizontal ? "horizontal" : "vertical") +
                                 " line " + std::to_string(i) + " has a bad tag"};
            }
        }
    }
    // Older versions have their lines detected afresh; the lines of the others are used as stored.
    if (!HasMagic(name, kRefMagic10) && !HasMagic(name, kRefMagic30)) {
        // Both lists are checked before the loop starts; if both have a fault, the horizontal one
        // is reported.
        for (FeResult<void> usable : {CheckStoredLines(lines->horizontal, "horizontal"),
                                      CheckStoredLines(lines->vertical, "vertical")}) {
            if (!usable) {
                return usable;
            }
        }
    }

    // "NF" and the field count.
    constexpr std::size_t kFieldTableHeadBytes = 3 + 4;
    if (reader.Left() < kFieldTableHeadBytes) {
        return FeFailure{EndsEarly("field table", Missing(reader, kFieldTableHeadBytes))};
    }
    LONG fieldCount = 0;
    if (!reader.Tag(kFieldsTag)) {
        return FeFailure{"bad field table tag"};
    }
    reader.Int(fieldCount);
    if (fieldCount < 0) {
        return FeFailure{"bad field count " + std::to_string(fieldCount)};
    }
    // Bounds the loop by what the file can hold: 1000 fields need at least 38000 bytes. Records
    // and barcode items come on top, and ReadField tests for them itself.
    const std::size_t fieldTableBytes = static_cast<std::size_t>(fieldCount) * kMinFieldBytes;
    if (fieldTableBytes > reader.Left()) {
        return FeFailure{EndsEarly("field table", Missing(reader, fieldTableBytes))};
    }
    auto fields = std::make_unique<CAcfPackedFieldList>();
    for (LONG i = 0; i < fieldCount; ++i) {
        FeResult<std::unique_ptr<CAcfDataField>> field = ReadField(reader, i);
        if (!field) {
            return field.failure();
        }
        fields->Append(field->get());
        static_cast<void>(field->release());
    }

    // Tested before std::min and SetFullBitmap use it; the isfinite part also stops a NaN, which
    // is not <= 0.
    if (!std::isfinite(lines->zoom) || lines->zoom <= 0.0) {
        return FeFailure{"bad zoom " + Number(lines->zoom)};
    }
    const std::string imageSize = std::to_string(lines->width) + " x " + std::to_string(lines->height);
    if (lines->width <= 0 || lines->height <= 0) {
        return FeFailure{"bad image size " + imageSize};
    }
    // Fewer bytes than the rows take at least: the file was cut, or its size is not the image's.
    const long long leastImageBytes = LeastImageBytes(lines->width, lines->height);
    // For 2480 x 3508 pixels at least 3508 bytes must be left. The subtraction in the reason
    // cannot wrap, since this branch is taken only when fewer are left.
    if (leastImageBytes > static_cast<long long>(reader.Left())) {
        return FeFailure{EndsEarly("form image", static_cast<std::size_t>(leastImageBytes) - reader.Left())};
    }
    auto bitmap = std::make_unique<AcfDib>();
    // The image is the last item and has no length of its own, so it gets all that remains. The
    // buffer only points into `bytes`, which outlives the decoding.
    SpanBuffer rows(reader.Rest());
    std::istream rowStream(&rows);
    LONG wholeRows = 0;
    if (!bitmap->ReadG3(rowStream, lines->width, lines->height, &wholeRows)) {
        return FeFailure{"image of " + imageSize + " pixels is too large"};
    }
    // With 1000 rows of 2480 pixels wanted and 990 whole ones, the reason says 1 + 9 = 10 bytes;
    // with only the last row incomplete it says 1.
    if (wholeRows < lines->height) {
        // Coded rows have no stored length: what is missing is counted as the fewest bytes it can be,
        // one for the row the data ends in and the least each later row takes.
        const long long missing = 1 + LeastImageBytes(lines->width, lines->height - wholeRows - 1);
        return FeFailure{EndsEarly("form image", static_cast<std::size_t>(missing))};
    }
    // Only the display zoom is capped: a stored 1.5 shows the form at 1.0, while the line set
    // keeps 1.5 and SaveRef writes that back.
    const double fitZoom = std::min(lines->zoom, 1.0);
    // The last step that can fail, and the first that touches the form. Moving it ahead of any
    // check above would let a refused file replace the bitmap of the form.
    if (!SetFullBitmap(std::move(bitmap), fitZoom)) {
        return FeFailure{"no display levels of the image can be made at zoom " + Number(fitZoom)};
    }
    m_name = std::move(name);
    m_lines = std::move(lines);
    m_fields = std::move(fields);
    return {};
}

BOOL CAcfRefForm::SaveRef(const char* path) const {
    const AcfDib* bitmap = GetBitmap(0);
    // The header takes its width and height from the line set, and loading decodes the rows by
    // them, so a bitmap of another size would give a file that cannot be read back.
    if (path == nullptr || m_fields == nullptr || m_lines == nullptr || bitmap == nullptr ||
        bitmap->GetSize() != CSize(m_lines->width, m_lines->height)) {
        return FALSE;
    }
    // The whole form is built in memory, so the target is not touched when coding the image fails.
    std::ostringstream out(std::ios::binary);
    ByteWriter writer(out);
    writer.Tag(kFileTag);
    writer.Tag(kFormTag);
    writer.Int(m_lines->width);
    writer.Int(m_lines->height);
    writer.Int(m_lines->kind);
    writer.Int(0);
    writer.Int(0);
    writer.Int(m_lines->HorizontalCount());
    writer.Int(m_lines->VerticalCount());
    writer.Int(0);
    writer.Double(m_lines->zoom);
    // The length is written without the closing zero byte, the bytes with it, as LoadRefBytes
    // expects.
    writer.Int(static_cast<LONG>(m_name.size()));
    writer.Bytes(m_name.c_str(), m_name.size() + 1);
    for (const AcfLineList* list : {&m_lines->horizontal, &m_lines->vertical}) {
        for (const AcfLine& line : *list) {
            WriteLine(writer, line);
        }
    }
    writer.Tag(kFieldsTag);
    writer.Int(m_fields->GetCount());
    for (int position = 1; position <= m_fields->GetCount(); ++position) {
        const CAcfDataField& field = *m_fields->GetAt(position);
        const CRect rect = field.GetRect();
        writer.Int(field.GetId());
        writer.Tag(kRectTag);
        writer.Int(rect.left);
        writer.Int(rect.top);
        writer.Int(rect.right);
        writer.Int(rect.bottom);
        writer.Tag(kRecordTag);
        // The length must agree with the bytes that follow: without attribute data it is written
        // as 0, whatever GetAttrLength says, because no bytes are written then.
        writer.Int(field.GetAttr() != nullptr ? field.GetAttrLength() : 0);
        if (field.GetAttr() != nullptr) {
            writer.Bytes(field.GetAttr(), static_cast<std::size_t>(field.GetAttrLength()));
        }
        writer.Int(field.GetType());
        writer.Int(field.GetFlag());
        if (field.GetType() == AcfFieldBarcode) {
            const auto* barcode = dynamic_cast<const CAcfBarcodeField*>(&field);
            writer.Int(barcode != nullptr ? barcode->GetBarcodeType() : 0);
            writer.Int(barcode != nullptr ? barcode->GetBarcodeOption() : 0);
        }
    }
    // The test of `out` also covers the header, lines and fields written before.
    if (!bitmap->WriteG3(out, m_lines->width, m_lines->height) || !out) {
        return FALSE;
    }
    // Written beside the target under a name of its own and renamed over it once on the disk, so a failed
    // write or a crash never leaves half a form, and two writers of one file leave one whole file. What
    // writers of this file killed before their rename left goes first.
    const std::filesystem::path target(path);
    const std::string name = target.filename().string();
    // A bare file name has an empty parent path, so the current directory is named instead. The
    // filter accepts this target's name only, which leaves the replacements of other files in the
    // directory alone.
    RemoveAbandonedFileReplacements(target.parent_path().empty() ? "." : target.parent_path().string(),
                                    [&](std::string_view of) { return of == name; });
    const ReplacementMode asCreated{0666, true};
    return ReplaceFileWith(path, out.str(), asCreated) == 0 ? TRUE : FALSE;
}

BOOL CAcfRefForm::AnalyzeLines() {
    if (!IsBilevel()) {
        return FALSE;
    }
    // The old lines go before detection starts, so after a failure below the form has none, and
    // SaveRef and CreateRefInfo refuse until an analysis or a load succeeds. A form that is not
    // bilevel returns earlier and keeps its lines.
    m_lines.reset();
    std::unique_ptr<AcfDib> image = CreateBlobImage();
    if (image == nullptr) {
        return FALSE;
    }
    auto lines = std::make_unique<AcfLineSet>();
    if (!DetectFormLines(*image, kAnalysisSpan, kAnalysisStep, *lines)) {
        return FALSE;
    }
    // The lines are found on the image at the fit zoom, but the size stored is that of the full
    // bitmap. The zoom stored beside it relates the two, and a later load takes its display zoom
    // from it.
    const CSize size = GetImageSize();
    lines->width = size.cx;
    lines->height = size.cy;
    lines->zoom = GetFitZoom();
    m_lines = std::move(lines);
    return TRUE;
}

std::unique_ptr<CAcfRefInfo> CAcfRefForm::CreateRefInfo() const {
    if (m_lines == nullptr) {
        return nullptr;
    }
    return std::make_unique<CAcfRefInfo>(m_name, *m_lines);
}

std::unique_ptr<CAcfPackedFieldList> CAcfRefForm::CopyFields() const {
    // Null when the form has no field list, which differs from an empty list; the caller owns the
    // copy.
    return m_fields != nullptr ? CopyFieldList(*m_fields) : nullptr;
}

void CAcfRefForm::SetFields(const CAcfPackedFieldList& fields) {
    // The copy is complete before the old list is released, so passing the form's own list works,
    // and an exception while copying leaves the old fields in place. The caller keeps its list.
    m_fields = CopyFieldList(fields);
}
