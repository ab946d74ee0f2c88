// The framework's serialisation stream over a CFile. Values are written little-endian whatever the host,
// so a stored file reads back the same everywhere; there is no object graph, a class serialises its
// members itself. Reading past the end of the data throws CArchiveException(endOfFile); using an archive
// against its direction throws readOnly (storing into a loading archive) or writeOnly (the reverse).
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "platform/afx/CFile.h"
#include "platform/win/WinTypes.h"

// int and UINT are the same types as LONG and DWORD here, so the LONG and DWORD operators serve them.
static_assert(std::is_same_v<LONG, int> && std::is_same_v<DWORD, unsigned int>);

class CArchive {
  public:
    enum Mode : UINT { store = 0x0, load = 0x1 };

    // The archive uses the file at its current position and does not own it.
    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    // Flushes what is still buffered; a failure there is lost, so call Close to hear of it.
    ~CArchive();

    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_loading ? TRUE : FALSE; }
    BOOL IsStoring() const { return m_loading ? FALSE : TRUE; }
    // The file underneath; null once the archive is closed.
    CFile* GetFile() const { return m_file; }

    // Answers how many bytes arrived: fewer than `count` only at the end of the file.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);

    // Storing: writes the buffer to the file. Loading: drops what was read ahead and moves the file back
    // to the first byte not yet taken, so the file can be read on from there directly.
    void Flush();
    // Flushes and lets go of the file; afterwards every read or write throws.
    void Close();

    CArchive& operator<<(BYTE value);
    CArchive& operator<<(WORD value);
    CArchive& operator<<(SHORT value);
    CArchive& operator<<(LONG value);
    CArchive& operator<<(DWORD value);
    CArchive& operator<<(LONGLONG value);
    CArchive& operator<<(ULONGLONG value);
    CArchive& operator<<(float value);
    CArchive& operator<<(double value);
    // These would promote to a 32-bit int and quietly change the layout of the stream.
    CArchive& operator<<(bool) = delete;
    CArchive& operator<<(char) = delete;
    CArchive& operator<<(signed char) = delete;

    CArchive& operator>>(BYTE& value);
    CArchive& operator>>(WORD& value);
    CArchive& operator>>(SHORT& value);
    CArchive& operator>>(LONG& value);
    CArchive& operator>>(DWORD& value);
    CArchive& operator>>(LONGLONG& value);
    CArchive& operator>>(ULONGLONG& value);
    CArchive& operator>>(float& value);
    CArchive& operator>>(double& value);

  private:
    template <typename T>
    CArchive& Store(T value);
    template <typename T>
    CArchive& Load(T& value);

    void ThrowUnlessUsable(bool loading) const;
    [[noreturn]] void Throw(int cause) const;
    void FillBuffer();
    void WriteBuffer();
    void Detach();

    CFile* m_file;
    bool m_loading;
    std::vector<BYTE> m_buffer;
    // Loading: the unread bytes are [m_next, m_end). Storing: [0, m_end) waits to be written.
    std::size_t m_next = 0;
    std::size_t m_end = 0;
};
