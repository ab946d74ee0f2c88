// The options dialog: a sheet of five pages, one for each recognition option. A page reads its option the
// first time it is shown, and only the pages that were shown store theirs on OK; Cancel stores nothing.
// The values apply to the next registration.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

class CVorlatixDoc;

// A page of the sheet: loads its option when first shown.
class COptionsPage : public QWidget {
  public:
    explicit COptionsPage(CVorlatixDoc& doc);
    bool WasShown() const { return loaded_; }
    // The read-only box that says what the page's option does.
    QLineEdit* Description() const { return description_; }
    // Stores the page's value when the page was shown.
    void Store();

  protected:
    void showEvent(QShowEvent* event) override;
    virtual void Load() = 0;
    virtual void Save() = 0;
    CVorlatixDoc& doc_;

  private:
    QLineEdit* description_;
    bool loaded_ = false;
};

class CSkew : public COptionsPage {
  public:
    explicit CSkew(CVorlatixDoc& doc);
    QSpinBox* Spinner() const { return spinner_; }

  protected:
    void Load() override;
    void Save() override;

  private:
    QSpinBox* spinner_;
};

// Scale Match and Orientation: a description and one check box.
class CCheckPage : public COptionsPage {
  public:
    CCheckPage(CVorlatixDoc& doc, const char* label);
    QCheckBox* Box() const { return box_; }

  private:
    QCheckBox* box_;
};

class CScale : public CCheckPage {
  public:
    explicit CScale(CVorlatixDoc& doc);

  protected:
    void Load() override;
    void Save() override;
};

class COrient : public CCheckPage {
  public:
    explicit COrient(CVorlatixDoc& doc);

  protected:
    void Load() override;
    void Save() override;
};

class COmr : public COptionsPage {
  public:
    explicit COmr(CVorlatixDoc& doc);
    QSlider* Trackbar() const { return trackbar_; }

  protected:
    void Load() override;
    void Save() override;

  private:
    QSlider* trackbar_;
};

class CWarning : public COptionsPage {
  public:
    explicit CWarning(CVorlatixDoc& doc);
    QComboBox* Levels() const { return levels_; }

  protected:
    void Load() override;
    void Save() override;

  private:
    QComboBox* levels_;
};

class COptionsSheet : public QDialog {
  public:
    explicit COptionsSheet(CVorlatixDoc& doc, QWidget* parent = nullptr);
    QTabWidget* Pages() const { return tabs_; }

    void accept() override;

  private:
    QTabWidget* tabs_;
};
