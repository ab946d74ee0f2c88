// The values read from the field images of a registered scan, and the field images saved to files.
#include "server/CVorlatixDoc.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/afx/Exceptions.h"
#include "platform/win/FileReplacement.h"
#include "platform/win/ShellFolders.h"
#include "server/CVorlatixDocShared.h"

using VorlatixDocShared::CheckBoxOf;
using VorlatixDocShared::RunEnd;
using VorlatixDocShared::SameGroupName;
using VorlatixDocShared::Text;

namespace {

// The texts of a marked and of an unmarked box, by yes/no style; an empty text stays empty in the cell.
struct YesNoTexts {
    const char* marked;
    const char* unmarked;
};
// The row is a box's ValueInx: even rows name both states, odd rows leave the unmarked one empty,
// so 3 gives "Y" or nothing. Reordering the rows would change the value of every box that refers
// to them.
constexpr std::array<YesNoTexts, 10> kYesNoValues{{{"Yes", "No"},
                                                   {"Yes", ""},
                                                   {"Y", "N"},
                                                   {"Y", ""},
                                                   {"True", "False"},
                                                   {"True", ""},
                                                   {"T", "F"},
                                                   {"T", ""},
                                                   {"1", "0"},
                                                   {"1", ""}}};

// The inner rectangle of a box judged for its value: a quarter of the frame's side off every side.
constexpr double kValueInset = 0.25;

constexpr const char* kSavedImageFolder = "/Halvorsten/Vorlatix";
constexpr int kSavedImageResolution = 100;

std::string SavedImageFolder() {
    return GetLocalAppDataFolder() + kSavedImageFolder;
}

// The name SavedImagePath gives a field image: qz_vorlatix_<index>.tif.
bool IsSavedImageName(std::string_view name) {
    constexpr std::string_view prefix = "qz_vorlatix_";
    constexpr std::string_view suffix = ".tif";
    // The length test comes first: it keeps prefix and suffix from overlapping and leaves at least
    // one character between them, which number.front() below relies on.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // The index is a signed SHORT, so "qz_vorlatix_-3.tif" passes; with a bare "-" the number
    // becomes empty here and the name is refused.
    if (number.front() == '-') {
        number.remove_prefix(1);
    }
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsFillIn(const AcfCheckBoxAttr& box) {
    return (box.flags & 4) != 0;
}

}  // namespace

CAcfDataImage& CVorlatixDoc::FieldImageAt(SHORT index) const {
    // Called for its check of the index against the fields; the result is not needed. The test
    // below covers the images, whose number can differ, and a negative index turns into a huge
    // unsigned value there and is refused as well.
    FieldAt(index);
    if (static_cast<std::size_t>(index) >= m_fieldImages.size()) {
        AfxThrowInvalidArgException();
    }
    return *m_fieldImages[static_cast<std::size_t>(index)];
}

double CVorlatixDoc::InkRatio(const AcfCheckBoxAttr& box, LONG omrThreshold) {
    // Each threshold step moves the base by a tenth of itself. With the range LoadOptions accepts,
    // -5 to 5, an ordinary box needs between 0.075 and 0.225 of its area inked, a fill-in box
    // between 0.25 and 0.75.
    const double base = IsFillIn(box) ? 0.5 : 0.15;
    return base * (1.0 + 0.1 * static_cast<double>(omrThreshold));
}

BOOL CVorlatixDoc::IsSingleBoxMarked(CAcfCheckBoxImage& image, double ratio) {
    image.SetInset(kValueInset);
    return image.IsMarked(ratio);
}

BOOL CVorlatixDoc::IsGroupBoxMarked(CAcfCheckBoxImage& image, double ratio, LONG& ink) {
    // The inset has to be set before GetInnerRect, since the ink is counted and the area measured
    // on that smaller rectangle.
    image.SetInset(kValueInset);
    const CRect inner = image.GetInnerRect();
    // The count is handed back even for an unmarked box; GroupCheckBoxValue compares it only among
    // marked ones.
    ink = image.CountInk(inner.left, inner.top, inner.right, inner.bottom);
    if (inner.right <= inner.left || inner.bottom <= inner.top) {
        return FALSE;
    }
    const double size =
        (static_cast<double>(inner.right) - inner.left) * (static_cast<double>(inner.bottom) - inner.top);
    // The limit is cut to a whole pixel count and must be exceeded. A 15 by 15 area at ratio 0.15
    // gives 33.75, cut to 33, so 34 inked pixels mark the box and 33 do not.
    return static_cast<double>(ink) > std::trunc(size * ratio) ? TRUE : FALSE;
}

CString CVorlatixDoc::YesNoValue(LONG valueInx, BOOL marked) {
    if (valueInx < 0 || valueInx >= static_cast<LONG>(kYesNoValues.size())) {
        return CString();
    }
    const YesNoTexts& texts = kYesNoValues[static_cast<std::size_t>(valueInx)];
    return CString(marked ? texts.marked : texts.unmarked);
}

CString CVorlatixDoc::GetChkboxValue(SHORT index) {
    // Without a scan the answer is empty whatever the index; the index is checked only once there
    // are images.
    if (m_fieldImages.empty()) {
        return CString();
    }
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    auto* image = dynamic_cast<CAcfCheckBoxImage*>(&FieldImageAt(index));
    if (!box || !image) {
        return CString();
    }
    return YesNoValue(box->ValueInx, IsSingleBoxMarked(*image, InkRatio(*box, m_omrThreshold)));
}

// Judges the boxes from index to the end of its run, so a caller wanting the whole group passes
// its first field. An empty text means there is no scan, a single blank that no choice can be
// given.
CString CVorlatixDoc::GroupCheckBoxValue(SHORT index) {
    if (m_fieldImages.empty()) {
        return CString();
    }
    const AcfCheckBoxAttr* first = CheckBoxOf(FieldAt(index));
    // Only the range check matters here: it throws for an index without an image before the loop
    // starts.
    FieldImageAt(index);
    if (!first) {
        return CString(" ");
    }
    const double ratio = InkRatio(*first, m_omrThreshold);
    // RunEnd goes by the fields alone, so the run is cut at the last image to keep the loop inside
    // m_fieldImages.
    const int last = std::min(RunEnd(m_fields, index), static_cast<int>(m_fieldImages.size()) - 1);
    int marked = 0;
    int kept = -1;
    LONG keptInk = 0;
    for (int k = index; k <= last; ++k) {
        auto* image = dynamic_cast<CAcfCheckBoxImage*>(m_fieldImages[static_cast<std::size_t>(k)].get());
        LONG ink = 0;
        if (!image || !IsGroupBoxMarked(*image, ratio, ink)) {
            continue;
        }
        ++marked;
        // Strictly greater, so the earlier box wins a tie: with marked boxes of 40, 70 and 70
        // pixels the second is kept.
        if (kept < 0 || ink > keptInk) {
            kept = k;
            keptInk = ink;
        }
    }
    if (marked == 0) {
        return CString(" ");
    }
    // RunEnd extends the run only over fields that have a check-box record, and the first was
    // tested above, so the pointer is never null here.
    const AcfCheckBoxAttr& keptBox = *CheckBoxOf(m_fields[static_cast<std::size_t>(kept)]);
    int showInput = 0;
    int rule = 0;
    int commentDetection = 0;
    DecodeCheckBoxOptions(keptBox.options, showInput, rule, commentDetection);
    // Tested before the rules on several marks: any marked box then yields the description of the
    // run's first box, however many are marked.
    if (commentDetection) {
        return Text(first->Desc);
    }
    if (marked >= 2 && rule == 1) {
        return CString(" ");
    }
    if (marked >= 2 && rule == 2) {
        return CString("?");
    }
    // Rule 0, and the rule 3 that no record is written with, keep the fullest box.
    return Text(keptBox.Desc);
}

// Joins one value for each group that follows under the same group name. Fields with group numbers
// 4, 4, 5, 5 make two calls, at the first and the third field. A group without a mark adds its
// blank, so it still shows in the result.
CString CVorlatixDoc::GetGroupArrayChkboxValue(SHORT column) {
    const SHORT first = GetIndexField(column);
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(first));
    if (!box) {
        return CString(" ");
    }
    std::string value = GroupCheckBoxValue(first).GetString();
    LONG lastGroup = box->group;
    for (std::size_t i = static_cast<std::size_t>(first) + 1; i < m_fields.size(); ++i) {
        const AcfCheckBoxAttr* next = CheckBoxOf(m_fields[i]);
        if (!next || !SameGroupName(*next, *box)) {
            break;
        }
        if (next->group != lastGroup) {
            value += GroupCheckBoxValue(static_cast<SHORT>(i)).GetString();
            lastGroup = next->group;
        }
    }
    return CString(value.c_str());
}

// The description stored with the form's field, not a reading: no image is touched, so it works
// without a scan.
CString CVorlatixDoc::GetFieldValue(SHORT index) const {
    const AcfCheckBoxAttr* box = CheckBoxOf(FieldAt(index));
    return box ? Text(box->Desc) : CString();
}

CString CVorlatixDoc::GetBarcodeValue(SHORT index) {
    if (m_fieldImages.empty()) {
        return CString();
    }
    return m_recognizers.Recognize(&FieldImageAt(index));
}

float CVorlatixDoc::GetLinearValue(SHORT index) {
    if (m_fieldImages.empty()) {
        return -1.0f;
    }
    const CString text = m_recognizers.Recognize(&FieldImageAt(index));
    // The recognisers write their numbers with a decimal point whatever the locale, so it is read the same
    // way; a text that does not start with a number has no position.
    const std::string_view digits = text.GetString();
    float value = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Trailing text is ignored, so "12.5 mm" reads as 12.5, while a leading blank or plus sign, or
    // a number too large for a float, gives -1.
    return error == std::errc() && end != digits.data() ? value : -1.0f;
}

// The name depends on the index alone, so saving the same field again targets the same file.
CString CVorlatixDoc::SavedImagePath(SHORT index) const {
    const std::string path = SavedImageFolder() + "/qz_vorlatix_" + std::to_string(index) + ".tif";
    return CString(path.c_str());
}

void CVorlatixDoc::RemoveAbandonedSavedImages() {
    RemoveAbandonedFileReplacements(SavedImageFolder(), IsSavedImageName);
}

BOOL CVorlatixDoc::SaveImageToFile(SHORT index) {
    if (m_fieldImages.empty()) {
        Report("SaveImageToFile", "no field images (no scan is cut out)");
        return FALSE;
    }
    // Unlike FieldImageAt this reports a bad index and returns FALSE instead of throwing.
    if (index < 0 || static_cast<std::size_t>(index) >= m_fieldImages.size()) {
        Report("SaveImageToFile", "no field " + std::to_string(index));
        return FALSE;
    }
    CAcfDataImage& image = *m_fieldImages[static_cast<std::size_t>(index)];
    image.SetResolution(kSavedImageResolution);
    const std::filesystem::path path(SavedImagePath(index).GetString());
    std::error_code error;
    // The error_code form does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        Report("SaveImageToFile",
               path.parent_path().string() + ": cannot be made (" + feErrorWords(error.value()) + ")");
        return FALSE;
    }
    RemoveAbandonedFileReplacements(path.parent_path().string(), IsSavedImageName);
    if (FeResult<void> written = image.WriteTiffFile(path.c_str()); !written) {
        ReportFileFailure("SaveImageToFile", path.c_str(), written.failure().reason);
        return FALSE;
    }
    return TRUE;
}
