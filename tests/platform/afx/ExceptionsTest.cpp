/*
 * Pins the translation of errno values into file exception causes, the data a thrown file
 * exception carries, and the base classes through which the thrown exceptions can be caught.
 */
#include "platform/afx/Exceptions.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

TEST(Exceptions, ErrnoMapsToFileCause) {
    struct Case {
        LONG osError;
        int cause;
    };
    // The mapping loses detail: EACCES and EISDIR both become accessDenied, so the original number
    // has to be kept beside the cause. EXDEV shows the general cause for an error without one of
    // its own.
    const Case cases[] = {
        {0, CFileException::none},
        {ENOENT, CFileException::fileNotFound},
        {ENOTDIR, CFileException::badPath},
        {EMFILE, CFileException::tooManyOpenFiles},
        {EACCES, CFileException::accessDenied},
        {EISDIR, CFileException::accessDenied},
        {EBADF, CFileException::invalidFile},
        {ESPIPE, CFileException::badSeek},
        {EIO, CFileException::hardIO},
        {ENOSPC, CFileException::diskFull},
        {EXDEV, CFileException::genericException},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFileException::OsErrorToException(c.osError), c.cause) << "errno " << c.osError;
    }
}

TEST(Exceptions, ThrownFileExceptionCarriesCauseNameAndMessage) {
    try {
        AfxThrowFileException(CFileException::fileNotFound, ENOENT, "/no/such.ref");
        // Without this line a call that returned normally would skip the handler, and the test
        // would pass without a check.
        FAIL() << "nothing thrown";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.m_lOsError, ENOENT);
        EXPECT_EQ(e.m_strFileName, "/no/such.ref");
        EXPECT_NE(std::string(e.what()).find("/no/such.ref"), std::string::npos);
    }
}

TEST(Exceptions, EveryFrameworkExceptionIsACException) {
    EXPECT_THROW(AfxThrowMemoryException(), CException);
    EXPECT_THROW(AfxThrowInvalidArgException(), CInvalidArgException);
    EXPECT_THROW(AfxThrowArchiveException(CArchiveException::endOfFile), CException);
    // Handlers for the standard base class catch framework exceptions too.
    EXPECT_THROW(AfxThrowFileException(CFileException::diskFull), std::exception);
}
