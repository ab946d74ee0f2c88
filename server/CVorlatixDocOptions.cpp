// The document's recognition options, as the settings hold them and as the client sets them, and the
// opening of a reference form.
#include "server/CVorlatixDoc.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// |value| taken in 32 bits, so that -32768 has a magnitude.
LONG Magnitude(SHORT value) {
    return std::abs(static_cast<LONG>(value));
}

// The options' names in the settings, in the order they are read and written.
constexpr std::array<const char*, 5> kOptionNames{"AutoOrient", "AutoScale", "MaxSkew", "OMRThreshold",
                                                  "WarningLevel"};

}  // namespace

void CVorlatixDoc::LoadOptions() {
    // An absent value reads as 0, which every range accepts: a first start turns the options off.
    auto read = [&](std::size_t option, LONG low, LONG high, LONG& member) {
        m_storedOptions[option] = m_settings.FindProfileInt(kOptionsSection, kOptionNames[option]);
        const LONG value = static_cast<LONG>(m_storedOptions[option].value_or(0));
        if (value >= low && value <= high) {
            member = value;
        }
    };
    read(0, 0, 1, m_autoOrient);
    read(1, 0, 1, m_autoScale);
    read(2, 0, 5, m_maxSkew);
    read(3, -5, 5, m_omrThreshold);
    read(4, 0, 2, m_warningLevel);
}

void CVorlatixDoc::WriteOptions() {
    const std::array<int, kOptionNames.size()> values{m_autoOrient, m_autoScale, static_cast<int>(m_maxSkew),
                                                      static_cast<int>(m_omrThreshold),
                                                      static_cast<int>(m_warningLevel)};
    // Only what differs from the settings as read or last written: a session that changed nothing does not
    // wait for the settings' lock at its end, and another session's values of options this one left alone
    // stay. A value refused at the start differs from the one in force, which then replaces it.
    std::vector<SettingsStore::ProfileInt> changed;
    for (std::size_t option = 0; option < values.size(); ++option) {
        if (m_storedOptions[option] != static_cast<DWORD>(values[option])) {
            changed.push_back({kOptionNames[option], values[option]});
        }
    }
    // One replace of the file, so that a kill or another server never leaves a mix of two sessions' options.
    if (changed.empty() || !m_settings.WriteProfileInts(kOptionsSection, changed)) {
        return;
    }
    for (std::size_t option = 0; option < values.size(); ++option) {
        m_storedOptions[option] = static_cast<DWORD>(values[option]);
    }
}

BOOL CVorlatixDoc::OpenRefForm(const char* path) {
    if (m_view != nullptr) {
        m_view->ForgetForms();
    }
    m_docForm.reset();
    m_refForm.reset();
    const std::string_view fullPath = path ? path : "";
    // The file name: paths from a Windows client cut at "\", ours at "/".
    const std::size_t slash = fullPath.find_last_of("\\/");
    m_refFileTitle = std::string(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));

    const WaitLevel wait(*this);

    // The scan and the reference form are dropped, and the title is the new file's, before anything is
    // tried. The rest is built aside and taken over only at the end, so a failure keeps the previous
    // reference info, fields and columns (what the next LoadDocForm registers against) and the last
    // scan's results.
    auto form = std::make_unique<CAcfRefForm>();
    const std::string file(fullPath);
    if (FeResult<void> loaded = form->ReadRef(file.c_str()); !loaded) {
        ReportFileFailure("OpenRefForm", file.c_str(), loaded.failure().reason);
        return FALSE;
    }
    const std::string magic = form->GetName().substr(0, kRefMagicLength);
    const bool storesLines = magic == kRefMagic36;
    if (!storesLines && magic != kRefMagic10 && magic != kRefMagic30) {
        m_prompter.ShowMessage(kIncompatibleMessage);
        return FALSE;
    }
    if (!storesLines && !form->AnalyzeLines()) {
        Report("OpenRefForm", file + ": no line found on the form's image");
        return FALSE;
    }
    std::unique_ptr<CAcfRefInfo> info = form->CreateRefInfo();
    if (!info) {
        Report("OpenRefForm", file + ": the form has no lines");
        return FALSE;
    }
    std::unique_ptr<CAcfPackedFieldList> packed = form->CopyFields();
    if (!packed) {
        Report("OpenRefForm", file + ": the form has no fields");
        return FALSE;
    }
    std::unique_ptr<CAcfFieldList> list = packed->ToFieldList();
    CObList* fieldObjects = list->Merge();
    std::vector<CAcfDataField*> fields;
    for (int position = 1; position <= list->GetCount(); ++position) {
        fields.push_back(list->GetAt(position));
    }
    std::vector<UINT> columns = BuildColumnIndex(fields);

    ResetCurrentRecords();
    m_refForm = std::move(form);
    m_refInfo = std::move(info);
    m_fieldList = std::move(list);
    m_fieldObjects = fieldObjects;
    m_fields = std::move(fields);
    m_columns = std::move(columns);
    if (m_view != nullptr) {
        m_view->ShowReference(*m_refForm, *m_fieldList);
    }
    return TRUE;
}

float CVorlatixDoc::GetSettingLevel() const {
    switch (m_warningLevel) {
        case 0:
            return 0.5f;
        case 1:
            return 0.65f;
        case 2:
            return 0.8f;
        default:
            return 0.0f;
    }
}

void CVorlatixDoc::SetMaxSkew(SHORT degrees) {
    m_maxSkew = std::min<LONG>(Magnitude(degrees), 5);
}

void CVorlatixDoc::SetWarningLevel(SHORT level) {
    m_warningLevel = std::clamp<LONG>(Magnitude(level), 1, 3) - 1;
}
