#include "server/COptionsSheet.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "server/CVorlatixDoc.h"
#include "server/ServerStrings.h"

namespace {

QLabel* Label(QWidget* page, const char* text) {
    return new QLabel(QString::fromUtf8(text), page);
}

// Room between the description and the controls under it.
constexpr int kControlsGap = 12;
// The narrowest the descriptions wrap at, in average characters: a few lines each, never a column.
constexpr int kDescriptionCharacters = 60;

}  // namespace

COptionsPage::COptionsPage(CVorlatixDoc& doc, const char* description)
    : m_doc(doc), m_layout(new QVBoxLayout(this)), m_description(Label(this, description)) {
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_layout->addWidget(m_description);
    m_layout->addSpacing(kControlsGap);
}

void COptionsPage::SetDescriptionWidth(int width) {
    m_description->setFixedWidth(width);
    // The wrapped text's own height, so that no line of it is cut whatever the sheet's layout gives.
    // An empty description has no height of its own (-1).
    m_description->setMinimumHeight(std::max(0, m_description->heightForWidth(width)));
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

CSkew::CSkew(CVorlatixDoc& doc) : COptionsPage(doc, ServerStrings::kSkewText), m_spinner(new QSpinBox(this)) {
    auto* row = new QHBoxLayout;
    row->addWidget(Label(this, "Maximum Skew (degree):"));
    row->addWidget(Label(this, "+/-"));
    // The number changes only through the arrows, so it never leaves the range.
    m_spinner->findChild<QLineEdit*>()->setReadOnly(true);
    m_spinner->setRange(0, 5);
    row->addWidget(m_spinner);
    row->addStretch();
    m_layout->addLayout(row);
    m_layout->addStretch();
}

void CSkew::Load() {
    m_spinner->setDisplayIntegerBase(10);
    m_spinner->setValue(m_doc.GetMaxSkew());
}

void CSkew::Save() {
    m_doc.SetMaxSkew(static_cast<SHORT>(m_spinner->value()));
}

CCheckPage::CCheckPage(CVorlatixDoc& doc, const char* description, const char* label)
    : COptionsPage(doc, description), m_box(new QCheckBox(QString::fromUtf8(label), this)) {
    m_layout->addWidget(m_box);
    m_layout->addStretch();
}

CScale::CScale(CVorlatixDoc& doc) : CCheckPage(doc, ServerStrings::kScaleText, "Auto Scale") {}

void CScale::Load() {
    Box()->setChecked(m_doc.IsAutoScale() != FALSE);
}

void CScale::Save() {
    m_doc.SetAutoScale(Box()->isChecked() ? TRUE : FALSE);
}

COrient::COrient(CVorlatixDoc& doc) : CCheckPage(doc, ServerStrings::kOrientText, "Correct Upside Down") {}

void COrient::Load() {
    Box()->setChecked(m_doc.IsAutoOrient() != FALSE);
}

void COrient::Save() {
    m_doc.SetOrient(Box()->isChecked() ? TRUE : FALSE);
}

// Its description is left empty.
COmr::COmr(CVorlatixDoc& doc) : COptionsPage(doc, ""), m_trackbar(new QSlider(Qt::Horizontal, this)) {
    auto* grid = new QGridLayout;
    grid->addWidget(Label(this, "OMR Threshold :"), 0, 0, 1, 3);
    m_trackbar->setTickPosition(QSlider::TicksBelow);
    m_trackbar->setTickInterval(1);
    m_trackbar->setPageStep(1);
    grid->addWidget(m_trackbar, 1, 0, 1, 3);
    grid->addWidget(Label(this, " - 50%"), 2, 0, Qt::AlignLeft);
    grid->addWidget(Label(this, "|"), 2, 1, Qt::AlignHCenter);
    grid->addWidget(Label(this, " + 50%"), 2, 2, Qt::AlignRight);
    m_layout->addLayout(grid);
    m_layout->addStretch();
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

CWarning::CWarning(CVorlatixDoc& doc)
    : COptionsPage(doc, ServerStrings::kWarningText), m_levels(new QComboBox(this)) {
    auto* row = new QHBoxLayout;
    row->addWidget(Label(this, "Warning Level:"));
    // Not editable: the choice is always one of the levels.
    m_levels->setEditable(false);
    m_levels->addItems({QStringLiteral("Level 1"), QStringLiteral("Level 2"), QStringLiteral("Level 3")});
    row->addWidget(m_levels);
    row->addStretch();
    m_layout->addLayout(row);
    m_layout->addSpacing(kControlsGap / 2);
    for (const char* text :
         {"Level 1 - Similarity < 50%", "Level 2 - Similarity < 65%", "Level 3 - Similarity < 80%"}) {
        m_layout->addWidget(Label(this, text));
    }
    m_layout->addStretch();
}

void CWarning::Load() {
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
    // Every tab in sight, as on a property sheet, rather than behind scroll arrows.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    // The descriptions wrap at one width: that of the tabs, or a few lines' worth when that is wider.
    const QMargins margins = m_tabs->widget(0)->layout()->contentsMargins();
    const int width = std::max(m_tabs->tabBar()->sizeHint().width() - margins.left() - margins.right(),
                               fontMetrics().averageCharWidth() * kDescriptionCharacters);
    for (int i = 0; i < m_tabs->count(); ++i) {
        static_cast<COptionsPage*>(m_tabs->widget(i))->SetDescriptionWidth(width);
    }
    // OK and Cancel only: the values are taken when the sheet closes.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    // As large as its largest page needs, as a property sheet is.
    layout->setSizeConstraint(QLayout::SetFixedSize);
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
