// The options dialog: a sheet of five pages, one for each recognition option. A page reads its option the
// first time it is shown, and only the pages that were shown store theirs on OK; Cancel stores nothing.
// The values apply to the next registration.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

class CVorlatixDoc;
class QVBoxLayout;

// A page of the sheet: loads its option when first shown.
class COptionsPage : public QWidget {
  public:
    // `description` says what the page's option does; it is there from the start, so that the sheet is
    // sized for it.
    COptionsPage(CVorlatixDoc& doc, const char* description);
    bool WasShown() const { return m_loaded; }
    // The text that says what the page's option does, wrapped to the sheet's width.
    QLabel* Description() const { return m_description; }
    // The width the description wraps at; its height follows.
    void SetDescriptionWidth(int width);
    // Stores the page's value when the page was shown.
    void Store();

  protected:
    void showEvent(QShowEvent* event) override;
    virtual void Load() = 0;
    virtual void Save() = 0;
    CVorlatixDoc& m_doc;

    // The description at the top; each page adds its controls below it.
    QVBoxLayout* m_layout;

  private:
    QLabel* m_description;
    bool m_loaded = false;
};

class CSkew : public COptionsPage {
  public:
    explicit CSkew(CVorlatixDoc& doc);
    QSpinBox* Spinner() const { return m_spinner; }

  protected:
    void Load() override;
    void Save() override;

  private:
    QSpinBox* m_spinner;
};

// Scale Match and Orientation: a description and one check box.
class CCheckPage : public COptionsPage {
  public:
    CCheckPage(CVorlatixDoc& doc, const char* description, const char* label);
    QCheckBox* Box() const { return m_box; }

  private:
    QCheckBox* m_box;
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
    QSlider* Trackbar() const { return m_trackbar; }

  protected:
    void Load() override;
    void Save() override;

  private:
    QSlider* m_trackbar;
};

class CWarning : public COptionsPage {
  public:
    explicit CWarning(CVorlatixDoc& doc);
    QComboBox* Levels() const { return m_levels; }

  protected:
    void Load() override;
    void Save() override;

  private:
    QComboBox* m_levels;
};

class COptionsSheet : public QDialog {
  public:
    explicit COptionsSheet(CVorlatixDoc& doc, QWidget* parent = nullptr);
    QTabWidget* Pages() const { return m_tabs; }

    void accept() override;

  private:
    QTabWidget* m_tabs;
};
