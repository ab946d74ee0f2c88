// The document's making and going (the recognisers it offers scans to, its options read and written
// back), the close request and the title, and what all of its jobs share: the field lookup and the reasons
// said on the diagnostics.
#include "server/CVorlatixDoc.h"

#include <array>
#include <string>

#include "platform/afx/Exceptions.h"
#include "platform/win/RegularFile.h"

namespace {

// The barcode types whose recognisers the document offers scans to, in the order they are tried. The
// second 4 is refused by the set, which holds one recogniser per type.
constexpr std::array kBarcodeOrder{4, 17, 18, 13, 14, 15, 16, 19, 20, 1, 4, 10, 7};

}  // namespace

CVorlatixDoc::CVorlatixDoc(SettingsStore& settings, Prompter& prompter)
    : m_settings(settings), m_prompter(prompter) {
    m_isMaxSkew = m_maxSkew == 5;
    m_recognizers.AddLinearMarkRecognizer();
    for (int type : kBarcodeOrder) {
        m_recognizers.AddBarcodeRecognizer(type);
    }
    LoadOptions();
}

CVorlatixDoc::~CVorlatixDoc() {
    WriteOptions();
}

void CVorlatixDoc::CloseApp() {
    m_modified = FALSE;
    m_closeRequested = TRUE;
}

void CVorlatixDoc::SetServerTitle(const char* title) {
    const std::string_view text = title ? title : "";
    const std::size_t dot = text.find('.');
    m_title = std::string(dot != std::string_view::npos && dot > 0 ? text.substr(0, dot) : text);
}

CAcfDataField* CVorlatixDoc::FieldAt(SHORT index) const {
    if (index < 0 || index >= static_cast<int>(m_fields.size())) {
        AfxThrowInvalidArgException();
    }
    return m_fields[static_cast<std::size_t>(index)];
}

void CVorlatixDoc::ReportFileFailure(const char* method, const char* path, const std::string& reason) const {
    if (m_diagnostics == nullptr) {
        return;
    }
    // Looked at after the failure, by stat alone: the open already refused without waiting, and this
    // only finds the words for why.
    const std::string special = NotARegularFileReason(path);
    Report(method, special.empty() ? reason : std::string(path) + ": " + special);
}

void CVorlatixDoc::Report(const char* method, const std::string& reason) const {
    if (m_diagnostics != nullptr) {
        *m_diagnostics << method << ": " << reason << '\n' << std::flush;
    }
}
