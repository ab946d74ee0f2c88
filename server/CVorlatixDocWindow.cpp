// The document's side of the window: the wait cursor that opening, loading and registration hold up, and
// the field images the view marks.
#include "server/CVorlatixDoc.h"

void CVorlatixDoc::BeginWait() {
    if (m_busyCursor != nullptr) {
        m_busyCursor->Begin();
    }
}

void CVorlatixDoc::EndWait() {
    if (m_busyCursor != nullptr) {
        m_busyCursor->End();
    }
}

const CAcfDataImage* CVorlatixDoc::GetFieldImage(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_fieldImages.size()) {
        return nullptr;
    }
    return m_fieldImages[static_cast<std::size_t>(index)].get();
}
