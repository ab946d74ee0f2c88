/*
 * Lets the user edit the document's recognition options on tabbed pages. Each page moves one
 * option between the document and its control: the base class calls Load at the first showing and
 * Save from Store, and the derived pages supply both. Edits stay in the controls until the sheet
 * is accepted, when it asks each page in turn to store its value.
 */
#include "server/COptionsSheet.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "server/CVorlatixDoc.h"
#include "server/ServerStrings.h"

namespace {

QLabel* Label(QWidget* page, const char* text) {
    return new QLabel(QString::fromUtf8(text), page);
}

}  // namespace

// The page is made without a parent; addTab later gives it to the tab widget, which then owns it.
// The description box belongs to the page, but each derived constructor has to place it in its
// layout.
COptionsPage::COptionsPage(CVorlatixDoc& doc) : m_doc(doc), m_description(new QLineEdit(this)) {
    m_description->setReadOnly(true);
}

// Runs again whenever the user comes back to the tab. The flag keeps a second Load from
// overwriting edits not yet stored. Loading here rather than in the constructor also lets the
// virtual Load reach the derived page.
void COptionsPage::showEvent(QShowEvent* event) {
    if (!m_loaded) {
        m_loaded = true;
        Load();
    }
    QWidget::showEvent(event);
}

void COptionsPage::Store() {
    // A page never shown still holds its control's initial value, and saving that would overwrite
    // the document's option.
    if (m_loaded) {
        Save();
    }
}

CSkew::CSkew(CVorlatixDoc& doc) : COptionsPage(doc), m_spinner(new QSpinBox(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Description());
    auto* row = new QHBoxLayout;
    row->addWidget(Label(this, "Maximum Skew (degree):"));
    row->addWidget(Label(this, "+/-"));
    // The number changes only through the arrows, so it never leaves the range.
    m_spinner->findChild<QLineEdit*>()->setReadOnly(true);
    m_spinner->setRange(0, 5);
    row->addWidget(m_spinner);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
}

void CSkew::Load() {
    Description()->setText(QString::fromUtf8(ServerStrings::kSkewText));
    m_spinner->setDisplayIntegerBase(10);
    // setValue clamps to the range set in the constructor, so a stored 7 would show as 5 and be
    // saved as 5 on OK.
    m_spinner->setValue(m_doc.GetMaxSkew());
}

void CSkew::Save() {
    m_doc.SetMaxSkew(static_cast<SHORT>(m_spinner->value()));
}

// Lays out what the two check-box pages share. Load and Save stay abstract, since each page has
// its own option and text.
CCheckPage::CCheckPage(CVorlatixDoc& doc, const char* label)
    : COptionsPage(doc), m_box(new QCheckBox(QString::fromUtf8(label), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Description());
    layout->addWidget(m_box);
    layout->addStretch();
}

CScale::CScale(CVorlatixDoc& doc) : CCheckPage(doc, "Auto Scale") {}

void CScale::Load() {
    Description()->setText(QString::fromUtf8(ServerStrings::kScaleText));
    // Any nonzero flag counts as on, while Save writes back exactly TRUE or FALSE.
    Box()->setChecked(m_doc.IsAutoScale() != FALSE);
}

void CScale::Save() {
    m_doc.SetAutoScale(Box()->isChecked() ? TRUE : FALSE);
}

COrient::COrient(CVorlatixDoc& doc) : CCheckPage(doc, "Correct Upside Down") {}

void COrient::Load() {
    Description()->setText(QString::fromUtf8(ServerStrings::kOrientText));
    Box()->setChecked(m_doc.IsAutoOrient() != FALSE);
}

void COrient::Save() {
    m_doc.SetOrient(Box()->isChecked() ? TRUE : FALSE);
}

COmr::COmr(CVorlatixDoc& doc) : COptionsPage(doc), m_trackbar(new QSlider(Qt::Horizontal, this)) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(Description(), 0, 0, 1, 3);
    layout->addWidget(Label(this, "OMR Threshold :"), 1, 0, 1, 3);
    m_trackbar->setTickPosition(QSlider::TicksBelow);
    m_trackbar->setTickInterval(1);
    m_trackbar->setPageStep(1);
    layout->addWidget(m_trackbar, 2, 0, 1, 3);
    // The three marks stand under the left end, middle and right end of the trackbar. One step is
    // 10 %, so position 5 is the + 50% end.
    layout->addWidget(Label(this, " - 50%"), 3, 0, Qt::AlignLeft);
    layout->addWidget(Label(this, "|"), 3, 1, Qt::AlignHCenter);
    layout->addWidget(Label(this, " + 50%"), 3, 2, Qt::AlignRight);
    layout->setRowStretch(4, 1);
}

void COmr::Load() {
    // The range has to come before the value: a slider starts with 0 to 99, which would turn a
    // threshold of -3 into 0.
    m_trackbar->setRange(-5, 5);
    m_trackbar->setValue(m_doc.GetOMRThreshold());
}

void COmr::Save() {
    m_doc.SetOMRThreshold(m_trackbar->value());
}

CWarning::CWarning(CVorlatixDoc& doc) : COptionsPage(doc), m_levels(new QComboBox(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Description());
    auto* row = new QHBoxLayout;
    row->addWidget(Label(this, "Warning Level:"));
    // Not editable: the choice is always one of the levels.
    m_levels->setEditable(false);
    m_levels->addItems({QStringLiteral("Level 1"), QStringLiteral("Level 2"), QStringLiteral("Level 3")});
    row->addWidget(m_levels);
    row->addStretch();
    layout->addLayout(row);
    for (const char* text :
         {"Level 1 - Similarity < 50%", "Level 2 - Similarity < 65%", "Level 3 - Similarity < 80%"}) {
        layout->addWidget(Label(this, text));
    }
    layout->addStretch();
}

void CWarning::Load() {
    Description()->setText(QString::fromUtf8(ServerStrings::kWarningText));
    m_levels->setCurrentIndex(static_cast<int>(m_doc.GetWarningLevel()));
}

void CWarning::Save() {
    m_doc.SetWarningLevel(static_cast<SHORT>(m_levels->currentIndex() + 1));
}

COptionsSheet::COptionsSheet(CVorlatixDoc& doc, QWidget* parent)
    : QDialog(parent), m_tabs(new QTabWidget(this)) {
    setWindowTitle(QString::fromUtf8(ServerStrings::kOptionsCaption));
    m_tabs->addTab(new CSkew(doc), QStringLiteral("Skew Angle"));
    m_tabs->addTab(new CScale(doc), QStringLiteral("Scale Match"));
    m_tabs->addTab(new COrient(doc), QStringLiteral("Orientation"));
    m_tabs->addTab(new COmr(doc), QStringLiteral("OMR Setting"));
    m_tabs->addTab(new CWarning(doc), QStringLiteral("Warning Level"));
    // OK and Cancel only: the values are taken when the sheet closes.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
}

// Reached through OK. Cancel goes to reject(), which is not overridden, so the pages are dropped
// with their edits unsaved.
void COptionsSheet::accept() {
    for (int i = 0; i < m_tabs->count(); ++i) {
        // The cast is unchecked: every tab added to this sheet must be a COptionsPage.
        static_cast<COptionsPage*>(m_tabs->widget(i))->Store();
    }
    // Called last, as it hides the sheet and ends exec() with the accepted result.
    QDialog::accept();
}
