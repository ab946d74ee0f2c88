#include "forms/CAcfRefForm.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "forms/Group3Encoder.h"
#include "platform/win/FileReplacement.h"
#include "tests/platform/win/NonRegularFiles.h"
#include "tools/RunProgram.h"

namespace {

using Bytes = std::vector<BYTE>;

// The bytes of a .ref file, laid out item by item as the format has them.
struct RefFile {
    // The members stand in the order in which Bytes writes them, except that the length goes out
    // before the record.
    struct Field {
        LONG id;
        CRect rect;
        Bytes record;
        LONG recordLength;  // as stored; the record's bytes follow only when it is positive
        LONG type;
        LONG flag;
        // Written for type 3 alone, which makes such a field 8 bytes longer than the others.
        LONG barcodeType = 0;
        LONG option = 0;
    };

    // The defaults describe a form that loads as it stands, so a test changes just the item it is
    // about. A width of 40 gives image rows of exactly 5 bytes.
    LONG width = 40;
    LONG height = 30;
    LONG kind = 5;
    double zoom = 1.0;
    // The text before the colon matters to loading: with this prefix the stored lines are checked,
    // while a name starting with "Vorlatix1.0" lets an unusable angle through.
    std::string name = "Vorlatix3.6:Test form";
    // Distances must rise within each list (5, then 20), or the loader refuses the file.
    std::vector<AcfLine> horizontal{AcfLine{5, 90.0, 0, 5, 39, 5, 0, 0},
                                    AcfLine{20, 90.5, 0, 20, 39, 19, 0, 1}};
    std::vector<AcfLine> vertical{AcfLine{7, 89.75, 7, 0, 8, 29, 0, 0}};
    std::vector<Field> fields;
    // The explicit length keeps the terminating zero, which is part of the three-byte tag and
    // would be lost if the string were built from the literal alone.
    std::string lineTag = std::string("LN\0", 3);

    // Where the field table's "NF" tag and the image begin.
    std::size_t FieldTableAt() const {
        // The name starts at offset 52 and is followed by a zero byte. Each line then takes 51
        // bytes: tag 3, distance 4, a zero integer 4, angle 8 and eight more integers 32. With the
        // default name of 21 characters and three lines the table starts at 52 + 21 + 1 + 153 =
        // 227.
        return 52 + name.size() + 1 + (horizontal.size() + vertical.size()) * 51;
    }
    std::size_t ImageAt() const {
        // Tag (3) and field count (4) come before the first field.
        std::size_t at = FieldTableAt() + 7;
        for (const Field& field : fields) {
            // The 30 bytes are id 4, rectangle tag 3, rectangle 16, record tag 3 and record length
            // 4; type and flag add 8. The record counts with its real size, not its stored length,
            // because that is what Bytes writes.
            at += 30 + (field.recordLength > 0 ? field.record.size() : 0) + 8 + (field.type == 3 ? 8 : 0);
        }
        return at;
    }

    // Ink where x + y is a multiple of 7, rows top row first.
    bool Ink(LONG x, LONG y) const { return (x + y) % 7 == 0; }

    // Writes the items strictly in file order. Numbers go out as they lie in memory, so the result
    // has the format's little-endian layout on a little-endian machine.
    std::string Bytes() const {
        std::ostringstream out;
        // The size is given by the caller and includes the terminating zero, as in ".REF" with 5
        // bytes.
        auto tag = [&](const char* text, std::size_t size) {
            out.write(text, static_cast<std::streamsize>(size));
        };
        auto word = [&](LONG value) { out.write(reinterpret_cast<const char*>(&value), 4); };
        auto real = [&](double value) { out.write(reinterpret_cast<const char*>(&value), 8); };
        tag(".REF", 5);
        tag("FM", 3);
        // Eight integers from offset 8 to 40. The line counts come from the lists themselves, so a
        // file with a wrong count has to be made by patching the finished bytes.
        for (LONG value : {width, height, kind, 0, 0, static_cast<LONG>(horizontal.size()),
                           static_cast<LONG>(vertical.size()), 0}) {
            word(value);
        }
        real(zoom);
        // The stored length leaves out the terminating zero, although that byte is written after
        // the name.
        word(static_cast<LONG>(name.size()));
        tag(name.c_str(), name.size() + 1);
        // Horizontal lines come first; nothing in a line's own bytes tells the two kinds apart, so
        // the reader depends on this order and on the two counts.
        for (const auto* list : {&horizontal, &vertical}) {
            for (const AcfLine& line : *list) {
                tag(lineTag.data(), 3);
                word(line.distance);
                word(0);
                real(line.angle);
                for (LONG value : {line.x1, line.y1, line.x2, line.y2, line.mark, line.state, 0, 0}) {
                    word(value);
                }
            }
        }
        tag("NF", 3);
        word(static_cast<LONG>(fields.size()));
        for (const Field& field : fields) {
            word(field.id);
            tag("RT", 3);
            for (LONG value : {field.rect.left, field.rect.top, field.rect.right, field.rect.bottom}) {
                word(value);
            }
            tag("FD", 3);
            word(field.recordLength);
            // A stored length may claim more than the record has, as a damaged file's does.
            out.write(reinterpret_cast<const char*>(field.record.data()),
                      static_cast<std::streamsize>(field.recordLength > 0 ? field.record.size() : 0));
            word(field.type);
            word(field.flag);
            if (field.type == 3) {
                word(field.barcodeType);
                word(field.option);
            }
        }
        // The encoder writes to the same stream, so the coded rows follow directly on the last
        // field.
        Group3Encoder encoder(out, width);
        // The vector type is spelled out because inside this struct the name Bytes means the
        // member function.
        std::vector<BYTE> row(static_cast<std::size_t>((width + 7) / 8));
        // The file holds the bottom row first, while Ink counts y from the top, hence the downward
        // loop.
        for (LONG y = height - 1; y >= 0; --y) {
            std::fill(row.begin(), row.end(), 0);
            for (LONG x = 0; x < width; ++x) {
                if (Ink(x, y)) {
                    // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte
                    // 1.
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<BYTE>(0x80u >> (x % 8));
                }
            }
            encoder.EncodeRow(row.data());
        }
        return out.str();
    }
};

// Makes a field of type 1 with a real packed record, so that its attributes can be read back after
// loading.
RefFile::Field DataField(LONG id, const char* name) {
    AcfDataAttr record;
    record.Name = name;
    Bytes packed = PackAttr(record);
    // Taken before the record is moved into the field, since the moved-from vector no longer has a
    // dependable size.
    const LONG length = static_cast<LONG>(packed.size());
    return RefFile::Field{id, CRect(1, 2, 30, 12), std::move(packed), length, 1, 1};
}

// Each call reads from a stream of its own, so several attempts on the same bytes all start at the
// first one.
BOOL Load(CAcfRefForm& form, const std::string& bytes) {
    std::istringstream in(bytes);
    return form.LoadRef(in);
}

// Why the bytes are refused; empty when they load.
std::string RefusalOf(CAcfRefForm& form, const std::string& bytes) {
    std::istringstream in(bytes);
    const FeResult<void> loaded = form.ReadRef(in);
    return loaded ? std::string() : loaded.failure().reason;
}

bool Ink(const AcfDib& dib, LONG x, LONG y) {
    // The bitmap keeps its bottom row first: in an image 30 rows high, y = 0 lies 29 strides into
    // the bits. The stride is asked for because rows may be padded beyond the 5 bytes that 40
    // pixels need.
    const BYTE* row = dib.GetBits() + static_cast<std::size_t>(dib.GetSize().cy - 1 - y) * dib.GetStride();
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Overwrites four bytes of a file at `offset` with a little-endian integer.
std::string Patched(std::string bytes, std::size_t offset, LONG value) {
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

// Works on its own copy of the bytes, as Patched does; the offset must leave room for all eight
// bytes, since nothing checks it.
std::string PatchedDouble(std::string bytes, std::size_t offset, double value) {
    std::memcpy(bytes.data() + offset, &value, 8);
    return bytes;
}

// Offsets of items in the header of every file.
constexpr std::size_t kWidthAt = 8;
constexpr std::size_t kHeightAt = 12;
// The header integers start at 8, after tags of 5 and 3 bytes. This count is the sixth of them, so
// it lies at 8 + 5 * 4 = 28.
constexpr std::size_t kHorizontalCountAt = 28;
constexpr std::size_t kVerticalCountAt = 32;
// Follows the eight integers: 8 + 8 * 4 = 40. The name length comes 8 bytes later, and the name
// itself at 52.
constexpr std::size_t kZoomAt = 40;
constexpr std::size_t kNameLengthAt = 48;

// Names a file without creating it, and removes whatever is there at the end of the scope. The
// process id keeps test processes that run side by side apart, but two objects in one process
// share a path, so hold one at a time.
class TempPath {
  public:
    TempPath() : path(::testing::TempDir() + "ref-" + std::to_string(getpid()) + ".ref") {}
    ~TempPath() { unlink(path.c_str()); }
    std::string path;
};

}  // namespace

TEST(CAcfRefForm, LoadsNameLinesFieldsAndImage) {
    RefFile file;
    file.fields = {DataField(11, "Surname"), DataField(12, "Town")};
    CAcfRefForm form;
    ASSERT_TRUE(Load(form, file.Bytes()));
    EXPECT_EQ(form.GetName(), file.name);
    const AcfLineSet* lines = form.GetLineSet();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->width, 40);
    EXPECT_EQ(lines->height, 30);
    EXPECT_EQ(lines->kind, 5);
    EXPECT_EQ(lines->horizontal, file.horizontal);
    EXPECT_EQ(lines->vertical, file.vertical);
    ASSERT_NE(form.GetFields(), nullptr);
    ASSERT_EQ(form.GetFields()->GetCount(), 2);
    // GetAt counts from 1, so 2 is the second field of the file.
    EXPECT_EQ(form.GetFields()->GetAt(2)->GetId(), 12);
    EXPECT_EQ(form.GetFields()->GetAt(1)->GetRect(), CRect(1, 2, 30, 12));
    EXPECT_EQ(form.GetImageSize(), CSize(40, 30));
    EXPECT_EQ(form.GetResolution(), 100);
    const AcfDib& image = *form.GetBitmap(0);
    // Comparing every pixel catches an image that is upside down or has its bits reversed, which
    // the size alone would not show.
    for (LONG y = 0; y < 30; ++y) {
        for (LONG x = 0; x < 40; ++x) {
            ASSERT_EQ(Ink(image, x, y), file.Ink(x, y)) << x << "," << y;
        }
    }
    std::unique_ptr<CAcfRefInfo> info = form.CreateRefInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetName(), file.name);
    EXPECT_EQ(*info->GetLineSet(), *lines);
    std::unique_ptr<CAcfPackedFieldList> copy = form.CopyFields();
    ASSERT_EQ(copy->GetCount(), 2);
    // The copied list must have field objects of its own, not pointers into the form's list; the
    // equal record length shows that the attributes came along.
    EXPECT_NE(copy->GetAt(1), form.GetFields()->GetAt(1));
    EXPECT_EQ(copy->GetAt(1)->GetAttrLength(), form.GetFields()->GetAt(1)->GetAttrLength());
}

TEST(CAcfRefForm, FileWithoutLinesOrFieldsLoads) {
    RefFile file;
    file.horizontal.clear();
    file.vertical.clear();
    CAcfRefForm form;
    ASSERT_TRUE(Load(form, file.Bytes()));
    EXPECT_EQ(form.GetLineSet()->HorizontalCount(), 0);
    EXPECT_EQ(form.GetFields()->GetCount(), 0);
}

TEST(CAcfRefForm, StoredFieldValuesAreNormalised) {
    RefFile file;
    // In order: type 9 becomes 4 and flag 5 becomes 1; a length of -4 means no record; barcode
    // type 25 with option 7 falls back to 0 and 0; barcode type 20 with option 3 is kept; type -1
    // becomes 4.
    file.fields = {
        RefFile::Field{1, CRect(0, 0, 5, 5), {}, 0, 9, 5},
        RefFile::Field{2, CRect(0, 0, 5, 5), {}, -4, 2, 0},
        RefFile::Field{3, CRect(0, 0, 5, 5), {}, 0, 3, 1, 25, 7},
        RefFile::Field{4, CRect(0, 0, 5, 5), {}, 0, 3, 1, 20, 3},
        RefFile::Field{5, CRect(0, 0, 5, 5), {}, 0, -1, 0},
    };
    CAcfRefForm form;
    ASSERT_TRUE(Load(form, file.Bytes()));
    const CAcfPackedFieldList& fields = *form.GetFields();
    EXPECT_EQ(fields.GetAt(1)->GetType(), 4);
    EXPECT_EQ(fields.GetAt(1)->GetFlag(), 1);
    EXPECT_FALSE(fields.GetAt(2)->HasAttr()) << "no record bytes follow a negative length";
    EXPECT_EQ(fields.GetAt(2)->GetType(), 2);
    const auto* unset = dynamic_cast<const CAcfBarcodeField*>(fields.GetAt(3));
    ASSERT_NE(unset, nullptr);
    EXPECT_EQ(unset->GetBarcodeType(), 0);
    EXPECT_EQ(unset->GetBarcodeOption(), 0);
    const auto* set = dynamic_cast<const CAcfBarcodeField*>(fields.GetAt(4));
    EXPECT_EQ(set->GetBarcodeType(), 20);
    EXPECT_EQ(set->GetBarcodeOption(), 3);
    EXPECT_EQ(fields.GetAt(5)->GetType(), 4);
}

TEST(CAcfRefForm, StoredZoomIsTheFitZoomCappedAtOne) {
    struct Case {
        double zoom;
        double fit;
        bool levels;
    };
    // A stored 1.3 is cut to 1.0 and gives no further bitmaps, while 0.4 is kept and bitmaps 1 and
    // 2 must exist. The value 1.0 itself belongs to the side without them.
    for (const Case c : {Case{1.3, 1.0, false}, Case{0.4, 0.4, true}, Case{1.0, 1.0, false}}) {
        RefFile file;
        file.zoom = c.zoom;
        CAcfRefForm form;
        ASSERT_TRUE(Load(form, file.Bytes())) << c.zoom;
        EXPECT_DOUBLE_EQ(form.GetFitZoom(), c.fit) << c.zoom;
        EXPECT_EQ(form.GetBitmap(1) != nullptr, c.levels) << c.zoom;
        EXPECT_EQ(form.GetBitmap(2) != nullptr, c.levels) << c.zoom;
    }
}

TEST(CAcfRefForm, MalformedFilesAreRefusedAndTheFormKeepsWhatItHad) {
    RefFile good;
    good.fields = {DataField(1, "Kept")};
    const std::string bytes = good.Bytes();
    RefFile lx = good;
    lx.lineTag = std::string("LX\0", 3);
    RefFile badAngle = good;
    badAngle.horizontal[1].angle = std::numeric_limits<double>::quiet_NaN();
    RefFile flatAngle = good;
    flatAngle.vertical[0].angle = 180.0;
    RefFile unordered = good;
    std::swap(unordered.horizontal[0], unordered.horizontal[1]);
    RefFile badRecord = good;
    badRecord.fields[0].recordLength = 1 << 30;

    const std::size_t fieldTableAt = good.FieldTableAt();
    const std::size_t imageBytes = bytes.size() - good.ImageAt();
    // What the bytes from an offset on hold.
    auto leftFrom = [&](std::size_t offset) { return static_cast<long long>(bytes.size() - offset); };
    auto early = [](const std::string& item, long long missing) {
        return item + " ends " + std::to_string(missing) + " bytes early";
    };

    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", "the file is empty"},
        {"not a .ref file", "GIF89a" + bytes.substr(6), "not a reference form (bad signature)"},
        {"wrong form tag", bytes.substr(0, 5) + "FX" + bytes.substr(7),
         "not a reference form (bad form tag)"},
        {"a header cut short", bytes.substr(0, 30), "header ends 22 bytes early"},
        {"a wrong line tag", lx.Bytes(), "horizontal line 0 has a bad tag"},
        {"a stored angle that is not a number", badAngle.Bytes(),
         "horizontal line 1 has an unusable angle (nan)"},
        {"a stored angle of 180", flatAngle.Bytes(), "vertical line 0 has an unusable angle (180)"},
        {"lines out of distance order", unordered.Bytes(),
         "horizontal line 1 is not farther than the line before it"},
        {"a record longer than the file", badRecord.Bytes(),
         early("record of field 0", (1LL << 30) - leftFrom(fieldTableAt + 7 + 30))},
        {"a negative name length", Patched(bytes, kNameLengthAt, -1), "bad name length -1"},
        {"a name length past the end", Patched(bytes, kNameLengthAt, INT_MAX),
         early("name", INT_MAX + 1LL - leftFrom(52))},
        {"a negative line count", Patched(bytes, kHorizontalCountAt, -2), "bad horizontal line count -2"},
        {"a huge line count", Patched(bytes, kVerticalCountAt, 50000000),
         early("line table", (2 + 50000000LL) * 51 - leftFrom(52 + good.name.size() + 1))},
        {"a bad field table tag", bytes.substr(0, fieldTableAt) + "NG" + bytes.substr(fieldTableAt + 2),
         "bad field table tag"},
        {"a negative field count", Patched(bytes, fieldTableAt + 3, -1), "bad field count -1"},
        // A field takes at least 38 bytes.
        {"more fields than the file holds", Patched(bytes, fieldTableAt + 3, 100),
         early("field table", 100 * 38 - leftFrom(fieldTableAt + 7))},
        {"a bad rectangle tag", bytes.substr(0, fieldTableAt + 11) + "RX" + bytes.substr(fieldTableAt + 13),
         "field 0 has a bad rectangle tag"},
        {"width 0", Patched(bytes, kWidthAt, 0), "bad image size 0 x 30"},
        {"negative height", Patched(bytes, kHeightAt, -30), "bad image size 40 x -30"},
        {"an image larger than the file can hold", Patched(Patched(bytes, kWidthAt, 30000), kHeightAt, 30000),
         early("form image", 450000 - static_cast<long long>(imageBytes))},
        // The last coded row ends in the file's last byte.
        {"the image's last byte cut off", bytes.substr(0, bytes.size() - 1), "form image ends 1 byte early"},
        {"zoom 0", PatchedDouble(bytes, kZoomAt, 0.0), "bad zoom 0"},
        {"negative zoom", PatchedDouble(bytes, kZoomAt, -0.5), "bad zoom -0.5"},
        {"infinite zoom", PatchedDouble(bytes, kZoomAt, std::numeric_limits<double>::infinity()),
         "bad zoom inf"},
    };

    RefFile previous;
    previous.name = "Vorlatix3.6:Previous";
    previous.fields = {DataField(7, "Before"), DataField(8, "Before too")};
    for (const Case& c : cases) {
        CAcfRefForm form;
        ASSERT_TRUE(Load(form, previous.Bytes()));
        EXPECT_FALSE(Load(form, c.bytes)) << c.what;
        EXPECT_EQ(RefusalOf(form, c.bytes), c.reason) << c.what;
        EXPECT_EQ(form.GetName(), previous.name) << c.what;
        EXPECT_EQ(form.GetLineSet()->horizontal, previous.horizontal) << c.what;
        EXPECT_EQ(form.GetFields()->GetCount(), 2) << c.what;
        EXPECT_EQ(form.GetFields()->GetAt(1)->GetId(), 7) << c.what;
        EXPECT_EQ(form.GetImageSize(), CSize(40, 30)) << c.what;
    }
}

TEST(CAcfRefForm, TruncationAnywhereBeforeTheImageFails) {
    RefFile file;
    // The second field is of type 3, so the cuts also fall inside the two extra barcode integers.
    file.fields = {DataField(1, "A"), RefFile::Field{2, CRect(0, 0, 4, 4), {}, 0, 3, 0, 15, 1}};
    const std::string bytes = file.Bytes();
    // The image is the coded rows at the end of the file.
    std::ostringstream rowsOnly;
    // The rows are coded a second time on their own to find where the image starts, without
    // relying on ImageAt.
    Group3Encoder encoder(rowsOnly, file.width);
    std::vector<BYTE> row(5);
    for (LONG y = file.height - 1; y >= 0; --y) {
        std::fill(row.begin(), row.end(), 0);
        for (LONG x = 0; x < file.width; ++x) {
            if (file.Ink(x, y)) {
                row[x / 8] |= static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
        encoder.EncodeRow(row.data());
    }
    const std::size_t headerBytes = bytes.size() - rowsOnly.str().size();
    // The last cut keeps the whole header and no image byte, which must fail as well, though its
    // reason is not compared.
    for (std::size_t cut = 0; cut <= headerBytes; ++cut) {
        CAcfRefForm form;
        EXPECT_FALSE(Load(form, bytes.substr(0, cut))) << "cut at " << cut;
        // Past the tags, a cut is always said to be one, wherever it falls.
        if (cut >= 8 && cut < headerBytes) {
            EXPECT_NE(RefusalOf(form, bytes.substr(0, cut)).find(" early"), std::string::npos)
                << "cut at " << cut;
        }
    }
    CAcfRefForm whole;
    EXPECT_TRUE(Load(whole, bytes));
}

TEST(CAcfRefForm, LinesOfOlderVersionsAreNotCheckedSinceTheyAreDetectedAgain) {
    RefFile file;
    file.name = "Vorlatix1.0:Old form";
    // The same value under the default name is refused as an unusable angle.
    file.horizontal[0].angle = std::numeric_limits<double>::quiet_NaN();
    CAcfRefForm form;
    EXPECT_TRUE(Load(form, file.Bytes()));
}

TEST(CAcfRefForm, SavingWritesBackTheSameBytes) {
    RefFile file;
    // All values are ones that loading leaves alone. A type of 9 or a zoom of 1.3 would be
    // normalised on loading, and the bytes could not be expected to match.
    file.fields = {DataField(3, "Name"), RefFile::Field{4, CRect(2, 2, 9, 9), {}, 0, 3, 1, 13, 2}};
    const std::string bytes = file.Bytes();
    CAcfRefForm form;
    ASSERT_TRUE(Load(form, bytes));
    TempPath saved;
    ASSERT_TRUE(form.SaveRef(saved.path.c_str()));
    std::ifstream in(saved.path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, bytes);
    CAcfRefForm again;
    ASSERT_TRUE(again.LoadRef(saved.path.c_str()));
    EXPECT_EQ(*again.GetLineSet(), *form.GetLineSet());

    // A form that holds nothing has nothing to save and must report failure.
    CAcfRefForm empty;
    EXPECT_FALSE(empty.SaveRef(saved.path.c_str()));
    EXPECT_FALSE(form.LoadRef("/no/such/file.ref"));
}

// Two writers of one file at once, as two mkref runs on one target: each save is whole, the last rename
// wins, no temp file stays (nor what a writer killed earlier left), and the file has the mode that a
// created file gets.
TEST(CAcfRefForm, TwoWritersOfOneFileLeaveOneWholeFile) {
    RefFile first;
    first.name = "Vorlatix3.6:First";
    first.fields = {DataField(3, "Name")};
    RefFile second;
    second.name = "Vorlatix3.6:Second, with more fields";
    second.fields = {DataField(3, "Surname"), DataField(4, "Town"), DataField(5, "Street")};
    const std::string bytes[] = {first.Bytes(), second.Bytes()};
    CAcfRefForm forms[2];
    ASSERT_TRUE(Load(forms[0], bytes[0]));
    ASSERT_TRUE(Load(forms[1], bytes[1]));
    const TempFolder folder("ref-writers");
    const std::string path = folder.Path("form.ref").string();
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        BeginFileReplacement(path);
        BeginFileReplacement(folder.Path("other.ref").string());
        raise(SIGKILL);
    }
    int ended = 0;
    ASSERT_EQ(waitpid(killed, &ended, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(ended));
    const mode_t umaskBefore = ::umask(027);
    constexpr int kSaves = 40;
    int saved[2] = {0, 0};
    {
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; i < kSaves; ++i) {
                    saved[w] += forms[w].SaveRef(path.c_str()) ? 1 : 0;
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
    }
    ::umask(umaskBefore);
    EXPECT_EQ(saved[0], kSaves);
    EXPECT_EQ(saved[1], kSaves);
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == bytes[0] || written == bytes[1]) << written.size() << " bytes";
    CAcfRefForm again;
    EXPECT_TRUE(again.LoadRef(path.c_str()));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("."))) {
        names.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(names.size(), 2u);
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(names[0].starts_with(".other.ref." + std::to_string(killed) + ".")) << names[0];
    EXPECT_EQ(names[1], "form.ref");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(CAcfRefForm, ARefusedFileIsNamedInItsReason) {
    TempPath notARef;
    std::ofstream(notARef.path, std::ios::binary) << "GIF89a, not a form";
    struct Case {
        std::string path;
        std::string reason;
    };
    // The path overload puts the path and a colon before the reason; the text after them for a bad
    // signature is the same as for a stream.
    const Case cases[] = {
        {"/no/such/file.ref", "/no/such/file.ref: cannot be opened (no such file or directory)"},
        {notARef.path, notARef.path + ": not a reference form (bad signature)"},
    };
    for (const Case& c : cases) {
        CAcfRefForm form;
        const FeResult<void> loaded = form.ReadRef(c.path.c_str());
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_EQ(loaded.failure().reason, c.reason);
    }
}

TEST(CAcfRefForm, APathThatIsNoRegularFileIsRefusedAtOnceAndTheFormKeepsWhatItHad) {
    // Declared first and so destroyed last: it covers all work on the special files, and the
    // folder likewise outlives the files made in it.
    const HangGuard guard;
    const TempFolder folder{"vorlatix-ref-special"};
    const NonRegularFiles special(folder.Path(""));
    ASSERT_TRUE(special.Made());
    RefFile previous;
    previous.name = "Vorlatix3.6:Previous";
    CAcfRefForm form;
    ASSERT_TRUE(Load(form, previous.Bytes()));
    for (const NonRegularFile& file : special.All()) {
        EXPECT_FALSE(form.LoadRef(file.path.c_str())) << file.path;
        EXPECT_EQ(form.GetName(), previous.name) << file.path;
        // A socket does not even open, and is told apart only by looking at it afterwards.
        const FeResult<void> refused = form.ReadRef(file.path.c_str());
        ASSERT_FALSE(refused) << file.path;
        if (std::string_view(file.kind) != "a socket") {
            EXPECT_EQ(refused.failure().reason, file.path + ": not a regular file (" + file.kind + ")");
        }
    }
}

TEST(CAcfRefForm, AnalyzingFindsTheRulesOfTheImage) {
    // A 400 x 300 form (fit zoom 1) with horizontal rules at rows 40, 150 and 260 and vertical rules at
    // columns 30, 200 and 370, each two pixels thick.
    const LONG width = 400;
    const LONG height = 300;
    // 400 pixels take 50 bytes, and the rows follow each other without padding.
    const LONG rowLength = (width + 7) / 8;
    std::vector<BYTE> rows(static_cast<std::size_t>(rowLength * height), 0);
    auto set = [&](LONG x, LONG y) {
        rows[static_cast<std::size_t>(y * rowLength + x / 8)] |= 0x80u >> (x % 8);
    };
    // Rules stop ten pixels short of the image edge on both sides.
    for (LONG rule : {40, 150, 260}) {
        for (LONG x = 10; x < width - 10; ++x) {
            set(x, rule);
            set(x, rule + 1);
        }
    }
    for (LONG rule : {30, 200, 370}) {
        for (LONG y = 10; y < height - 10; ++y) {
            set(rule, y);
            set(rule + 1, y);
        }
    }
    CAcfRefForm form("Vorlatix3.0:Rules");
    ASSERT_TRUE(form.LoadImageBits(width, height, rows.data(), rowLength));
    ASSERT_TRUE(form.AnalyzeLines());
    const AcfLineSet& lines = *form.GetLineSet();
    EXPECT_EQ(lines.kind, 5);
    EXPECT_EQ(lines.width, width);
    EXPECT_EQ(lines.height, height);
    EXPECT_DOUBLE_EQ(lines.zoom, 1.0);
    ASSERT_EQ(lines.HorizontalCount(), 3);
    ASSERT_EQ(lines.VerticalCount(), 3);
    // Rows count from the bottom, and a horizontal rule votes with its upper edge; a vertical one with
    // its right edge. The peak search may settle one angle step off 90 degrees, where the truncated
    // distances of the edge fall one row lower.
    const LONG expectedRows[] = {height - 1 - 260, height - 1 - 150, height - 1 - 40};
    const LONG expectedColumns[] = {31, 201, 371};
    for (int i = 0; i < 3; ++i) {
        // Each pass checks one horizontal and one vertical line against the same tolerance.
        for (const auto& [line, expected] : {std::pair{lines.horizontal[i], expectedRows[i]},
                                             std::pair{lines.vertical[i], expectedColumns[i]}}) {
            EXPECT_LE(std::abs(line.angle - 90.0), 0.25) << i;
            EXPECT_EQ(line.distance, line.angle == 90.0 ? expected : expected - 1)
                << i << " at " << line.angle;
        }
    }

    CAcfRefForm blank("Vorlatix3.0:Blank");
    std::vector<BYTE> none(static_cast<std::size_t>(rowLength * height), 0);
    ASSERT_TRUE(blank.LoadImageBits(width, height, none.data(), rowLength));
    EXPECT_FALSE(blank.AnalyzeLines());
    // A failed analysis leaves no line set, not an empty one.
    EXPECT_EQ(blank.GetLineSet(), nullptr);
}
