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

COptionsPage::COptionsPage(CVorlatixDoc& doc) : doc_(doc), description_(new QLineEdit(this)) {
    description_->setReadOnly(true);
}

void COptionsPage::showEvent(QShowEvent* event) {
    if (!loaded_) {
        loaded_ = true;
        Load();
    }
    QWidget::showEvent(event);
}

void COptionsPage::Store() {
    if (loaded_) {
        Save();
    }
}

CSkew::CSkew(CVorlatixDoc& doc) : COptionsPage(doc), spinner_(new QSpinBox(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Description());
    auto* row = new QHBoxLayout;
    row->addWidget(Label(this, "Maximum Skew (degree):"));
    row->addWidget(Label(this, "+/-"));
    // The number changes only through the arrows, so it never leaves the range.
    spinner_->findChild<QLineEdit*>()->setReadOnly(true);
    spinner_->setRange(0, 5);
    row->addWidget(spinner_);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
}

void CSkew::Load() {
    Description()->setText(QString::fromUtf8(ServerStrings::kSkewText));
    spinner_->setDisplayIntegerBase(10);
    spinner_->setValue(doc_.GetMaxSkew());
}

void CSkew::Save() {
    doc_.SetMaxSkew(static_cast<SHORT>(spinner_->value()));
}

CCheckPage::CCheckPage(CVorlatixDoc& doc, const char* label)
    : COptionsPage(doc), box_(new QCheckBox(QString::fromUtf8(label), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Description());
    layout->addWidget(box_);
    layout->addStretch();
}

CScale::CScale(CVorlatixDoc& doc) : CCheckPage(doc, "Auto Scale") {}

void CScale::Load() {
    Description()->setText(QString::fromUtf8(ServerStrings::kScaleText));
    Box()->setChecked(doc_.IsAutoScale() != FALSE);
}

void CScale::Save() {
    doc_.SetAutoScale(Box()->isChecked() ? TRUE : FALSE);
}

COrient::COrient(CVorlatixDoc& doc) : CCheckPage(doc, "Correct Upside Down") {}

void COrient::Load() {
    Description()->setText(QString::fromUtf8(ServerStrings::kOrientText));
    Box()->setChecked(doc_.IsAutoOrient() != FALSE);
}

void COrient::Save() {
    doc_.SetOrient(Box()->isChecked() ? TRUE : FALSE);
}

COmr::COmr(CVorlatixDoc& doc) : COptionsPage(doc), trackbar_(new QSlider(Qt::Horizontal, this)) {
    auto* layout = new QGridLayout(this);
    layout->addWidget(Description(), 0, 0, 1, 3);
    layout->addWidget(Label(this, "OMR Threshold :"), 1, 0, 1, 3);
    trackbar_->setTickPosition(QSlider::TicksBelow);
    trackbar_->setTickInterval(1);
    trackbar_->setPageStep(1);
    layout->addWidget(trackbar_, 2, 0, 1, 3);
    layout->addWidget(Label(this, " - 50%"), 3, 0, Qt::AlignLeft);
    layout->addWidget(Label(this, "|"), 3, 1, Qt::AlignHCenter);
    layout->addWidget(Label(this, " + 50%"), 3, 2, Qt::AlignRight);
    layout->setRowStretch(4, 1);
}

void COmr::Load() {
    trackbar_->setRange(-5, 5);
    trackbar_->setValue(doc_.GetOMRThreshold());
}

void COmr::Save() {
    doc_.SetOMRThreshold(trackbar_->value());
}

CWarning::CWarning(CVorlatixDoc& doc) : COptionsPage(doc), levels_(new QComboBox(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Description());
    auto* row = new QHBoxLayout;
    row->addWidget(Label(this, "Warning Level:"));
    // Not editable: the choice is always one of the levels.
    levels_->setEditable(false);
    levels_->addItems({QStringLiteral("Level 1"), QStringLiteral("Level 2"), QStringLiteral("Level 3")});
    row->addWidget(levels_);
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
    levels_->setCurrentIndex(static_cast<int>(doc_.GetWarningLevel()));
}

void CWarning::Save() {
    doc_.SetWarningLevel(static_cast<SHORT>(levels_->currentIndex() + 1));
}

COptionsSheet::COptionsSheet(CVorlatixDoc& doc, QWidget* parent)
    : QDialog(parent), tabs_(new QTabWidget(this)) {
    setWindowTitle(QString::fromUtf8(ServerStrings::kOptionsCaption));
    tabs_->addTab(new CSkew(doc), QStringLiteral("Skew Angle"));
    tabs_->addTab(new CScale(doc), QStringLiteral("Scale Match"));
    tabs_->addTab(new COrient(doc), QStringLiteral("Orientation"));
    tabs_->addTab(new COmr(doc), QStringLiteral("OMR Setting"));
    tabs_->addTab(new CWarning(doc), QStringLiteral("Warning Level"));
    // OK and Cancel only: the values are taken when the sheet closes.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(buttons);
}

void COptionsSheet::accept() {
    for (int i = 0; i < tabs_->count(); ++i) {
        static_cast<COptionsPage*>(tabs_->widget(i))->Store();
    }
    QDialog::accept();
}
