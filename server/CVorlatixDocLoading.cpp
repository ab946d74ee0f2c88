// Loading a scan, registering it against the open reference and cutting its fields out, and the
// results of that registration.
#include "server/CVorlatixDoc.h"

#include <memory>
#include <string>

namespace {

// The widest registration: five degrees either way.
constexpr int kRedoSpan = 10;

}  // namespace

// The leading space lets the note be appended directly to a failure reason; with a MaxSkew above 0
// it adds nothing.
std::string CVorlatixDoc::SkewSearchNote() const {
    return m_maxSkew == 0 ? " (MaxSkew is 0: no skew is searched)" : "";
}

// Both belong to one scan and are dropped together, so the results of an old scan are not read
// beside a new one.
void CVorlatixDoc::ForgetScanResults() {
    m_regResult.reset();
    m_fieldImages.clear();
}

// A null path is treated as an empty one. The loader reports its own failure, because
// LoadDocFormWith returns FALSE without a report when the loader fails. Capturing the path by
// reference works because the loader runs before this call returns.
BOOL CVorlatixDoc::LoadDocForm(const char* path) {
    const std::string file = path != nullptr ? path : "";
    return LoadDocFormWith([this, &file](CAcfDocForm& form) {
        if (form.LoadImageFile(file.c_str())) {
            return TRUE;
        }
        ReportFileFailure("LoadDocForm", file.c_str(), file + ": " + form.LoadFailure().reason);
        return FALSE;
    });
}

BOOL CVorlatixDoc::LoadDocFormWith(const DocImageLoader& loadImage) {
    // The view was handed a reference to the scan by SetDocument, so it has to let go before the
    // forms are destroyed below.
    if (m_view != nullptr) {
        m_view->ForgetForms();
    }
    m_refForm.reset();
    if (!m_refInfo) {
        Report("LoadDocForm", "no reference form is open");
        return FALSE;
    }
    m_docForm.reset();
    ForgetScanResults();
    const WaitLevel wait(*this);

    auto form = std::make_unique<CAcfDocForm>(*m_refInfo);
    // A form without its image is not kept: nothing could register it again.
    if (!loadImage || !loadImage(*form)) {
        return FALSE;
    }
    m_docForm = std::move(form);
    if (FeResult<void> registered = RegisterLoaded(); !registered) {
        // The scan itself stays loaded, so Register or RedoRegister can try again on it.
        Report("LoadDocForm", registered.failure().reason + SkewSearchNote());
        return FALSE;
    }
    if (FeResult<void> cut = CutOutFieldImages(); !cut) {
        // Without field images the registration is withdrawn too, so CheckSimilarity and the
        // offset getters do not answer for a load that failed.
        m_regResult.reset();
        const AcfLinePairs* pairs = m_docForm->GetLinePairs();
        // Line pairs in both directions mean that the scan did match the reference, so the hint
        // about skew would mislead and is left out.
        const bool matched = pairs != nullptr && pairs->HorizontalCount() > 0 && pairs->VerticalCount() > 0;
        Report("LoadDocForm", cut.failure().reason + (matched ? "" : SkewSearchNote()));
        return FALSE;
    }
    if (m_view != nullptr) {
        m_view->SetDocument(*m_docForm);
    }
    return TRUE;
}

// Repeats the registration alone: the field images are neither cleared nor cut again, and the
// failure reason is not reported.
BOOL CVorlatixDoc::Register() {
    return RegisterLoaded() ? TRUE : FALSE;
}

FeResult<void> CVorlatixDoc::RegisterLoaded() {
    if (!m_refInfo || m_fieldObjects == nullptr) {
        return FeFailure{"no reference form is open"};
    }
    if (!m_docForm) {
        return FeFailure{"no scan is loaded"};
    }
    // MaxSkew counts to either side while the span covers both, so a MaxSkew of 5 gives a span of
    // 10, the same as kRedoSpan.
    return RegisterScan(static_cast<int>(2 * m_maxSkew), m_autoScale, m_autoOrient);
}

// The caller must have checked that a scan is loaded. The old result goes first, so a failed
// attempt leaves none behind.
FeResult<void> CVorlatixDoc::RegisterScan(int span, BOOL autoScale, BOOL upsideDown) {
    BeginWait();
    m_regResult.reset();
    FeResult<std::unique_ptr<AcfRegResult>> result = m_docForm->RegisterScan(span, autoScale, upsideDown);
    if (!result) {
        return result.failure();
    }
    m_regResult = std::move(*result);
    return {};
}

BOOL CVorlatixDoc::RedoRegister() {
    if (!m_docForm || m_docForm->GetBitmap(0) == nullptr || m_fieldObjects == nullptr) {
        Report("RedoRegister", "no scan is loaded");
        return FALSE;
    }
    // The retry uses the widest span, forces scaling on and reverses the orientation setting, so
    // it tries what the first registration did not.
    if (FeResult<void> registered = RegisterScan(kRedoSpan, TRUE, m_autoOrient ? FALSE : TRUE); !registered) {
        // The field images were cut from this same scan by its earlier registration.
        Report("RedoRegister", registered.failure().reason);
        return FALSE;
    }
    // Registered: a cut-out that fails leaves no field images, and the values answer as without them, so
    // the answer stays TRUE and only the reason tells.
    if (FeResult<void> cut = CutOutFieldImages(); !cut) {
        Report("RedoRegister", cut.failure().reason);
    }
    return TRUE;
}

// Needs a loaded scan and the reference's field objects, which both callers have checked by then.
// Clearing first means that a failure leaves no images at all.
FeResult<void> CVorlatixDoc::CutOutFieldImages() {
    m_fieldImages.clear();
    FeResult<CAcfDocForm::FieldImages> images = m_docForm->CutOutFields(*m_fieldObjects);
    if (!images) {
        return images.failure();
    }
    m_fieldImages = std::move(*images);
    return {};
}

// Levels other than 0 and 1, negative ones included, take the strictest limit.
double CVorlatixDoc::SimilarityThreshold(LONG warningLevel) {
    switch (warningLevel) {
        case 0:
            return 0.5;
        case 1:
            return 0.65;
        default:
            return 0.8;
    }
}

// Without a registration the answer is FALSE at every level. A similarity of 0.7 passes at level 1
// (0.65) but not at level 2 (0.8).
BOOL CVorlatixDoc::CheckSimilarity() const {
    return m_regResult && m_regResult->GetSimilarity() >= SimilarityThreshold(m_warningLevel) ? TRUE : FALSE;
}

double CVorlatixDoc::GetSimilarity() const {
    return m_regResult ? m_regResult->GetSimilarity() : 0.0;
}

float CVorlatixDoc::GetSkew() const {
    return m_regResult ? static_cast<float>(m_regResult->GetSkew()) : 0.0f;
}

LONG CVorlatixDoc::GetXOffset() const {
    return m_regResult ? m_regResult->GetOffset().x : 0;
}

LONG CVorlatixDoc::GetYOffset() const {
    return m_regResult ? m_regResult->GetOffset().y : 0;
}

// Without a registration the factor is 0, not 1, so a caller that divides by it has to check
// first.
float CVorlatixDoc::GetScaleFactorX() const {
    return m_regResult ? static_cast<float>(m_regResult->GetScaleX()) : 0.0f;
}

float CVorlatixDoc::GetScaleFactorY() const {
    return m_regResult ? static_cast<float>(m_regResult->GetScaleY()) : 0.0f;
}

// FALSE also covers the case without a registration.
BOOL CVorlatixDoc::GetOrient() const {
    return m_regResult ? m_regResult->IsRotated() : FALSE;
}
