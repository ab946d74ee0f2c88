// A scan and its reference form both come from whoever drives the server: whatever the bytes of either,
// the server's whole read of a scan (the load, the registration, the cut-out of the fields, every value
// and record read from them, and the registration done again) must end, stay in bounds and keep to the
// memory budget.
//
// The first byte chooses what the rest is. With its low bit clear it is the scan file, read against the
// demo's reference form; with it set it is the reference file, and the demo's scan is read against it.
// Both fixed files are made at build time by our tools, as the demo makes them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/afx/Exceptions.h"
#include "platform/win/SettingsStore.h"
#include "server/CVorlatixDoc.h"
#include "server/Prompter.h"

namespace {

// The folder of the run: the input file, the settings and the saved field images. Made once, on a memory
// file system when there is one, since every input's document writes its options back when it goes, and
// on a disk that would be the slowest part of a refused input. Removed when the run ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::error_code error;
        const char* base = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/fuzz-docform-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
        // The options the demo reads with: without them the largest skew would be 0 and registration
        // would search nothing.
        std::ofstream(Path("Vorlatix.ini")) << "[Options]\nAutoOrient=1\nAutoScale=1\nMaxSkew=3\n"
                                               "OMRThreshold=0\nWarningLevel=1\n";
        // Saved field images go below the local application data folder: keep them in here too.
        setenv("XDG_DATA_HOME", path_.c_str(), 1);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path(const char* name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Nobody answers the boxes of a hidden server.
class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

// What stays for the whole run; the document is made afresh for every input, so that no input reads what
// an earlier one left open.
struct Session {
    ScratchFolder folder;
    SettingsStore settings{folder.Path("Vorlatix.ini")};
    SilentPrompter prompter;
    const std::string input = folder.Path("input");
};

// The answers the server turns into an error reply of its own: an index the field images do not have,
// and running out of memory. Anything else thrown is a fault.
template <class Call>
void Answer(Call&& call) {
    try {
        call();
    } catch (const CInvalidArgException&) {
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
}

void ReadRegistration(CVorlatixDoc& doc) {
    doc.CheckSimilarity();
    doc.GetSimilarity();
    doc.GetSkew();
    doc.GetXOffset();
    doc.GetYOffset();
    doc.GetScaleFactorX();
    doc.GetScaleFactorY();
    doc.GetOrient();
    doc.IsRotated();
}

// The records that the field calls make current.
void ReadCurrentRecords(const CVorlatixDoc& doc) {
    doc.GetDtAttrName();
    doc.GetDtAttrShowInput();
    doc.GetDtAttrInputTitle();
    doc.GetDtAttrInputMsg();
    doc.GetDtAttrType();
    doc.GetDtAttrDataEq();
    doc.GetDtAttrFormu1();
    doc.GetDtAttrFormu2();
    doc.GetDtAttrIgBlank();
    doc.GetDtAttrShowErr();
    doc.GetDtAttrErrStyle();
    doc.GetDtattrErrTitle();
    doc.GetDtAttrErrMsg();
    doc.GetCkAttrDesc();
    doc.GetCkAttrGroupName();
    doc.GetCkAttrGroupIndex();
    doc.GetCkAttrInputTitle();
    doc.GetCkAttrInputMsg();
    doc.GetCkAttrShowInput();
    doc.GetCkAttrType();
    doc.GetCkAttrValueInx();
    doc.GetYesNoStr();
    doc.GetSingleSelCkboxListStr();
    doc.GetBarAttrName();
    doc.GetBarAttrType();
    doc.GetBarAttrShowInput();
    doc.GetBarAttrInputTitle();
    doc.GetBarAttrInputMsg();
    doc.GetLinearAttrName();
    doc.GetLinearAttrType();
    doc.GetLinearAttrShowInput();
    doc.GetLinearAttrInputTitle();
    doc.GetLinearAttrInputMsg();
}

// The attribute and structure calls on field `index`, then its value read the way a client reads a field
// of its kind: a group at its first box (`groupEnd` is where the group read last ends), a column of
// groups at its first field.
void ReadField(CVorlatixDoc& doc, SHORT index, SHORT& groupEnd) {
    SHORT type = 0;
    Answer([&] { type = doc.GetFieldType(index); });
    ReadCurrentRecords(doc);
    Answer([&] { doc.IsChkbox(index); });
    ReadCurrentRecords(doc);
    Answer([&] { doc.SetCurField(index); });
    Answer([&] { doc.GetOCR(index); });
    Answer([&] { doc.GetLanguageID(index); });
    Answer([&] { doc.GetHeadText(index); });
    Answer([&] { doc.GetFieldName(index); });
    Answer([&] { doc.GetFieldValue(index); });
    Answer([&] { doc.GetEndIndexFieldInGroupArray(index); });
    Answer([&] { doc.IsSingleSelGroup(index); });
    Answer([&] { doc.IsForDetectingComments(index); });
    SHORT column = 0;
    Answer([&] { column = doc.GetIndexCol(index); });
    // A check box's reading answers nothing for a field of another kind, and cheaply.
    Answer([&] { doc.GetChkboxValue(index); });
    if (type != AcfFieldCheckBox) {
        if (type == AcfFieldLinearMark) {
            Answer([&] { doc.GetLinearValue(index); });
        } else {
            Answer([&] { doc.GetBarcodeValue(index); });
        }
        return;
    }
    Answer([&] {
        const SHORT kind = doc.GetCkboxType(index);
        if ((kind == 1 || kind == 2) && index > groupEnd) {
            groupEnd = doc.GetEndIndexInThisGroup(index);
            doc.GetGroupChkboxValue(index);
        }
    });
    if (doc.GetIndexField(column) == index) {
        Answer([&] { doc.IsGroupArray(column); });
        Answer([&] { doc.GetEndIndexColInGroupArray(column); });
        Answer([&] { doc.GetGroupArrayChkboxValue(column); });
    }
}

void ReadScan(CVorlatixDoc& doc) {
    ReadRegistration(doc);
    SHORT groupEnd = -1;
    for (SHORT index = 0; index < doc.GetNumFields(); ++index) {
        ReadField(doc, index, groupEnd);
    }
}

// Writes every field image out, as a client does with the images it wants to keep.
void SaveFieldImages(CVorlatixDoc& doc) {
    for (SHORT index = 0; index < doc.GetNumFields(); ++index) {
        doc.GetSavedImageTempPath(index);
        Answer([&] { doc.SaveImageToFile(index); });
    }
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Session session;
    if (size == 0 || !WriteFile(session.input, data + 1, size - 1)) {
        return 0;
    }
    const bool referenceGiven = (data[0] & 1) != 0;
    Answer([&] {
        CVorlatixDoc doc(session.settings, session.prompter);
        if (!doc.OpenRefForm(referenceGiven ? session.input.c_str() : DOCFORM_REF)) {
            // The demo's reference that every scan is read against must open, or no scan is read at all.
            if (!referenceGiven) {
                std::abort();
            }
            return;
        }
        doc.LoadDocForm(referenceGiven ? DOCFORM_SCAN : session.input.c_str());
        ReadScan(doc);
        doc.RedoRegister();
        ReadScan(doc);
        SaveFieldImages(doc);
    });
    return 0;
}
