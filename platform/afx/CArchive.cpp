/*
 * Moves bytes between a CFile and the caller through one fixed-size buffer, in the single
 * direction chosen at construction. The typed operators turn values into bytes with Store, or back
 * with Load, and pass through Write or Read. Those reach the file only when the buffer cannot
 * serve the request. The file's own position can therefore be ahead of a loading archive or behind
 * a storing one until Flush or Close settles it.
 */
#include "platform/afx/CArchive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The unsigned integer with the width of T, through which a value is split into its bytes.
template <typename T>
using BitsOf =
    std::conditional_t<sizeof(T) == 1, std::uint8_t,
                       std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                          std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize) : m_file(file), m_loading((mode & load) != 0) {
    if (file == nullptr || bufferSize <= 0) {
        AfxThrowInvalidArgException();
    }
    // The size stays fixed from here on; Read and Write use it to decide when to bypass the
    // buffer.
    m_buffer.resize(static_cast<std::size_t>(bufferSize));
}

CArchive::~CArchive() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; Close is the place to hear of a failed flush.
    }
}

UINT CArchive::Read(void* buffer, UINT count) {
    ThrowUnlessUsable(true);
    if (count == 0) {
        return 0;
    }
    if (buffer == nullptr) {
        AfxThrowInvalidArgException();
    }
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_next == m_end) {
            const UINT left = count - done;
            // A request as large as the buffer gains nothing from passing through it.
            if (left >= m_buffer.size()) {
                // CFile::Read comes back short only at the end of the file, so one call is enough.
                done += m_file->Read(out + done, left);
                break;
            }
            FillBuffer();
            // Still empty after a refill means the file has ended, and the caller gets the shorter
            // count.
            if (m_next == m_end) {
                break;
            }
        }
        const std::size_t take = std::min<std::size_t>(m_end - m_next, count - done);
        std::memcpy(out + done, m_buffer.data() + m_next, take);
        m_next += take;
        done += static_cast<UINT>(take);
    }
    return done;
}

void CArchive::Write(const void* buffer, UINT count) {
    ThrowUnlessUsable(false);
    if (count == 0) {
        return;
    }
    if (buffer == nullptr) {
        AfxThrowInvalidArgException();
    }
    // With a 4096-byte buffer holding 4000, a write of 200 exceeds the 96 left: the 4000 go to the
    // file and the 200 start the buffer afresh. A block of 4096 or more goes straight to the file,
    // after the older bytes, so the order is kept.
    if (count > m_buffer.size() - m_end) {
        WriteBuffer();
        if (count >= m_buffer.size()) {
            m_file->Write(buffer, count);
            return;
        }
    }
    std::memcpy(m_buffer.data() + m_end, buffer, count);
    m_end += count;
}

void CArchive::Flush() {
    if (m_file == nullptr) {
        return;
    }
    if (!m_loading) {
        WriteBuffer();
        return;
    }
    // If 4096 bytes were read ahead and 100 taken, the file moves back by 3996. The count must be
    // taken before both indexes are reset.
    const std::size_t unread = m_end - m_next;
    m_next = 0;
    m_end = 0;
    if (unread != 0) {
        m_file->Seek(-static_cast<LONGLONG>(unread), CFile::current);
    }
}

void CArchive::Close() {
    try {
        Flush();
    } catch (...) {
        // The file is let go even when the flush fails, so a later Close, such as the
        // destructor's, finds none and does nothing.
        Detach();
        throw;
    }
    Detach();
}

template <typename T>
CArchive& CArchive::Store(T value) {
    // Shifting the unsigned image serves negative and floating-point values alike: the LONG -2
    // becomes 0xFFFFFFFE and is stored as FE FF FF FF.
    const auto bits = std::bit_cast<BitsOf<T>>(value);
    std::array<BYTE, sizeof(T)> bytes{};
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<BYTE>(bits >> (8 * i));
    }
    Write(bytes.data(), sizeof(T));
    return *this;
}

template <typename T>
CArchive& CArchive::Load(T& value) {
    std::array<BYTE, sizeof(T)> bytes{};
    // A value cut off part-way also counts as the end of the file. The target is left unchanged,
    // but the bytes that did arrive have been consumed.
    if (Read(bytes.data(), sizeof(T)) != sizeof(T)) {
        Throw(CArchiveException::endOfFile);
    }
    BitsOf<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits = static_cast<BitsOf<T>>(bits | (static_cast<BitsOf<T>>(bytes[i]) << (8 * i)));
    }
    value = std::bit_cast<T>(bits);
    return *this;
}

CArchive& CArchive::operator<<(BYTE value) {
    return Store(value);
}
CArchive& CArchive::operator<<(WORD value) {
    return Store(value);
}
CArchive& CArchive::operator<<(SHORT value) {
    return Store(value);
}
CArchive& CArchive::operator<<(LONG value) {
    return Store(value);
}
CArchive& CArchive::operator<<(DWORD value) {
    return Store(value);
}
CArchive& CArchive::operator<<(LONGLONG value) {
    return Store(value);
}
CArchive& CArchive::operator<<(ULONGLONG value) {
    return Store(value);
}
CArchive& CArchive::operator<<(float value) {
    return Store(value);
}
CArchive& CArchive::operator<<(double value) {
    return Store(value);
}

CArchive& CArchive::operator>>(BYTE& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(WORD& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(SHORT& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(LONG& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(DWORD& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(LONGLONG& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(ULONGLONG& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(float& value) {
    return Load(value);
}
CArchive& CArchive::operator>>(double& value) {
    return Load(value);
}

// The argument is the direction the caller needs. The file is checked first, so a closed archive
// reports genericException for reads and writes alike.
void CArchive::ThrowUnlessUsable(bool loading) const {
    if (m_file == nullptr) {
        Throw(CArchiveException::genericException);
    }
    if (loading && !m_loading) {
        Throw(CArchiveException::writeOnly);
    }
    if (!loading && m_loading) {
        Throw(CArchiveException::readOnly);
    }
}

void CArchive::Throw(int cause) const {
    // A closed archive has no file to ask, so its exception carries an empty name.
    const CString name = m_file != nullptr ? m_file->GetFilePath() : CString();
    AfxThrowArchiveException(cause, name.GetString());
}

void CArchive::FillBuffer() {
    m_next = 0;
    m_end = m_file->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
}

void CArchive::WriteBuffer() {
    const std::size_t pending = m_end;
    // Emptied first: after a failed write the bytes must not be written a second time by a later flush.
    m_end = 0;
    if (pending != 0) {
        m_file->Write(m_buffer.data(), static_cast<UINT>(pending));
    }
}

// The file is not closed, since it belongs to the caller.
void CArchive::Detach() {
    m_file = nullptr;
    m_next = 0;
    m_end = 0;
}
