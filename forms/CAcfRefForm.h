// The reference form: the blank form that scans are registered against, read from and written to a .ref
// file with its lines, its name (beginning with a 12-character version magic), its data fields with their
// packed attribute records, and its image coded row by row in T.4. CAcfRefInfo is what registration keeps
// of a reference once the form itself is gone: its name and a copy of its lines.
//
// A .ref file is outside input: every count, length and size in it is checked against the bytes that
// follow before anything is allocated, and a load that fails leaves the form exactly as it was.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "forms/AcfLineSet.h"
#include "forms/CAcfFieldList.h"
#include "forms/CAcfForm.h"
#include "imaging/FeFailure.h"

inline constexpr const char* kRefMagic10 = "Vorlatix1.0:";
inline constexpr const char* kRefMagic30 = "Vorlatix3.0:";
inline constexpr const char* kRefMagic36 = "Vorlatix3.6:";
inline constexpr std::size_t kRefMagicLength = 12;

class CAcfRefInfo {
  public:
    CAcfRefInfo(std::string name, const AcfLineSet& lines) : m_name(std::move(name)), m_lines(lines) {}

    std::string GetName() const { return m_name; }
    // Lent to the document forms registered against this reference.
    AcfLineSet* GetLineSet() { return &m_lines; }
    const AcfLineSet* GetLineSet() const { return &m_lines; }

  private:
    std::string m_name;
    AcfLineSet m_lines;
};

class CAcfRefForm : public CAcfForm {
  public:
    explicit CAcfRefForm(std::string name = {});

    // Reads a regular file only: a directory, a FIFO or a device is refused at once.
    BOOL LoadRef(const char* path);
    // The same from a stream holding exactly the file's bytes.
    BOOL LoadRef(std::istream& in);
    // LoadRef, saying why a file is refused: "<path>: field table ends 120 bytes early". From a stream
    // the reason names no file.
    FeResult<void> ReadRef(const char* path);
    FeResult<void> ReadRef(std::istream& in);
    BOOL SaveRef(const char* path) const;

    std::string GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    const AcfLineSet* GetLineSet() const override { return m_lines.get(); }
    // Measures the lines again from the image at the fit zoom; without any line the form has no line set
    // afterwards and the answer is FALSE.
    BOOL AnalyzeLines();

    // What registration keeps of this form; null without a line set.
    std::unique_ptr<CAcfRefInfo> CreateRefInfo() const;
    // Copies of the fields with their packed records, in order; null without a field list.
    std::unique_ptr<CAcfPackedFieldList> CopyFields() const;
    // Replaces the fields by copies of the given ones.
    void SetFields(const CAcfPackedFieldList& fields);
    const CAcfPackedFieldList* GetFields() const { return m_fields.get(); }

  private:
    FeResult<void> LoadRefBytes(const std::vector<BYTE>& bytes);

    std::string m_name;
    std::unique_ptr<AcfLineSet> m_lines;
    std::unique_ptr<CAcfPackedFieldList> m_fields;
};
