/*
 * Implements the byte streams behind one shared body. The body decides whether open() rewinds a
 * handle or opens the stored name, and builds suspend() and resume() from seek(), close() and
 * open(); each kind supplies isOpen(), openByName() and the transfers themselves. Handles work in
 * absolute positions, while seek() and tell() answer positions counted from the base. An ownership
 * flag, set by setName() and cleared by attach(), decides whether close() really lets go of the
 * handle.
 */
#include "imagefiles/FeFileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/win/RegularFile.h"

namespace {

// What the three kinds share: the count, the name, the mode, whether the access owns its handle, the base
// and the position kept across a suspension.
class FeFileAccessBody : public FeFileAccess {
  public:
    std::int32_t& refCount() override { return count_; }

    void setName(const char* name) override {
        name_ = name != nullptr ? std::optional<std::string>(name) : std::nullopt;
        // Set even for a null name. Of setName() and attach(), the one called last decides who
        // owns the handle.
        owns_ = true;
    }
    void setBase(std::int64_t offset) override { base_ = offset; }
    void setMode(int mode) override { mode_ = mode; }
    const char* name() const override { return name_ ? name_->c_str() : nullptr; }
    int mode() const override { return mode_; }

    int open(int mode) override {
        if (mode >= 0) {
            mode_ = mode;
        }
        // A handle that is already open is not opened again, so a new mode is stored but does not
        // change how the handle may be used. With a base of 100 the rewind goes to byte 100 and
        // seek() answers 0, which counts as success.
        if (isOpen()) {
            return seek(0, 0) >= 0 ? 1 : 0;
        }
        if (!name_ || !openByName(*name_, mode_, reopening_)) {
            return 0;
        }
        // A file opened by name is counted from its first byte, so a base left by an earlier
        // handle is dropped.
        base_ = 0;
        return 1;
    }

    int resume() override {
        // Raised only around this open(), so that openByName() can tell a reopening from a fresh
        // start that may empty the file.
        reopening_ = true;
        const int opened = open(-1);
        reopening_ = false;
        // An attached handle was never closed, so open() only rewinds it and this seek undoes
        // that: with base 100 and 20 bytes read, `saved_` is 20 and the handle returns to byte
        // 120.
        return opened != 0 && seek(saved_, 0) == saved_ ? 1 : 0;
    }

    void suspend() override {
        if (isOpen()) {
            // Must come before close(), since a closed handle has no position left to ask for.
            saved_ = seek(0, 1);
            close();
        }
    }

  protected:
    virtual bool isOpen() const = 0;
    // `reopening`: the file was written before a suspension and must keep what it holds.
    virtual bool openByName(const std::string& name, int mode, bool reopening) = 0;

    bool owns() const { return owns_; }
    void setOwns(bool owns) { owns_ = owns; }
    std::int64_t base() const { return base_; }

  private:
    std::int32_t count_ = 0;
    std::optional<std::string> name_;
    int mode_ = 0;
    bool owns_ = false;
    std::int64_t base_ = 0;
    std::int64_t saved_ = 0;
    bool reopening_ = false;
};

// "stdio": a buffered C stream.
class FeBufIOAccess final : public FeFileAccessBody {
  public:
    // Closing is left to each kind: by the time the shared base is destroyed, the stream member
    // and this close() are out of its reach.
    ~FeBufIOAccess() override { close(); }

    void attach(std::intptr_t handle) override {
        // The old stream goes first, while the ownership flag still describes it; clearing the
        // flag earlier would leave an owned stream open.
        close();
        stream_ = reinterpret_cast<std::FILE*>(handle);
        setOwns(false);
        setBase(stream_ != nullptr ? ftello(stream_) : 0);
    }

    std::size_t read(void* buffer, std::size_t count) override {
        if (stream_ == nullptr || !turnTo(Direction::Reading)) {
            return 0;
        }
        return std::fread(buffer, 1, count, stream_);
    }
    std::size_t write(const void* buffer, std::size_t count) override {
        if (stream_ == nullptr || !turnTo(Direction::Writing)) {
            return 0;
        }
        return std::fwrite(buffer, 1, count, stream_);
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (stream_ == nullptr || whence < 0 || whence > 2) {
            return -1;
        }
        // Only an offset from the start needs the base: with base 100, offset 20 goes to byte 120
        // and the answer is 20. `whence` is handed on unchanged, as 0, 1 and 2 are the values of
        // SEEK_SET, SEEK_CUR and SEEK_END.
        const std::int64_t target = whence == 0 ? base() + offset : offset;
        if (fseeko(stream_, static_cast<off_t>(target), whence) != 0) {
            return -1;
        }
        // The stream has just been repositioned, so the next transfer may go either way without
        // another seek.
        direction_ = Direction::Either;
        return tell();
    }
    void close() override {
        // A stream that is not owned keeps its pointer and stays usable through this access after
        // close().
        if (stream_ != nullptr && owns()) {
            std::fclose(stream_);
            stream_ = nullptr;
        }
        direction_ = Direction::Either;
    }
    std::int64_t tell() override {
        if (stream_ == nullptr) {
            return -1;
        }
        const off_t position = ftello(stream_);
        return position < 0 ? -1 : position - base();
    }
    std::int64_t size() override {
        const std::int64_t here = tell();
        if (here < 0) {
            return 0;
        }
        // The length is found by going to the end and back, and it counts from the base: a file of
        // 500 bytes with base 100 gives 400.
        const std::int64_t end = seek(0, 2);
        seek(here, 0);
        return end < 0 ? 0 : end;
    }
    int getc() override {
        if (stream_ == nullptr || !turnTo(Direction::Reading)) {
            return -1;
        }
        const int c = std::fgetc(stream_);
        return c == EOF ? -1 : c;
    }

  protected:
    bool isOpen() const override { return stream_ != nullptr; }
    bool openByName(const std::string& name, int mode, bool reopening) override {
        if (mode == 0) {
            const int descriptor = OpenRegularFileForReading(name.c_str()).descriptor;
            stream_ = descriptor >= 0 ? ::fdopen(descriptor, "rb") : nullptr;
            // No stream took the descriptor over, so it has to be closed here or it would leak;
            // otherwise fclose() closes it with the stream.
            if (stream_ == nullptr && descriptor >= 0) {
                ::close(descriptor);
            }
        } else {
            // Reopening after a suspension must not empty what was written before it.
            stream_ = reopening ? std::fopen(name.c_str(), "r+b") : nullptr;
            // Reached by a fresh start, which wants an empty file, and by a reopening that failed,
            // for example because the file is gone.
            if (stream_ == nullptr) {
                stream_ = std::fopen(name.c_str(), "w+b");
            }
        }
        direction_ = Direction::Either;
        return stream_ != nullptr;
    }

  private:
    enum class Direction { Either, Reading, Writing };

    // A stream open for both must be repositioned between reading and writing.
    bool turnTo(Direction wanted) {
        // Seeking by 0 keeps the position and meets the C library's rule for changing direction.
        // Runs of reads or of writes skip it. If it fails, the old direction stays recorded and
        // the caller transfers nothing.
        if (direction_ != Direction::Either && direction_ != wanted && fseeko(stream_, 0, SEEK_CUR) != 0) {
            return false;
        }
        direction_ = wanted;
        return true;
    }

    std::FILE* stream_ = nullptr;
    Direction direction_ = Direction::Either;
};

// "io": a file descriptor.
class FeLev1IOAccess final : public FeFileAccessBody {
  public:
    ~FeLev1IOAccess() override { close(); }

    void attach(std::intptr_t handle) override {
        close();
        fd_ = static_cast<int>(handle);
        setOwns(false);
        const off_t position = fd_ >= 0 ? lseek(fd_, 0, SEEK_CUR) : 0;
        // A descriptor that cannot seek, such as a pipe, gets base 0; it can still be read, while
        // seek() and tell() answer -1.
        setBase(position < 0 ? 0 : position);
    }

    std::size_t read(void* buffer, std::size_t count) override {
        std::size_t done = 0;
        // One system call may deliver less than was asked, so the loop goes on until the count is
        // full: 100 bytes may come as 60 and then 40. An interrupted call is repeated; the end of
        // the file or an error stops the loop, and the bytes so far are answered.
        while (fd_ >= 0 && done < count) {
            const ssize_t got = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    std::size_t write(const void* buffer, std::size_t count) override {
        std::size_t done = 0;
        // Partial writes are continued in the same way, so a count below the one asked for means
        // that an error or a refusal stopped the loop.
        while (fd_ >= 0 && done < count) {
            const ssize_t put = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        return done;
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (fd_ < 0 || whence < 0 || whence > 2) {
            return -1;
        }
        const std::int64_t target = whence == 0 ? base() + offset : offset;
        const off_t position = lseek(fd_, static_cast<off_t>(target), whence);
        return position < 0 ? -1 : position - base();
    }
    void close() override {
        if (fd_ >= 0 && owns()) {
            ::close(fd_);
            // Marks the access closed, so a second close() cannot close a number the system has
            // since given to another file.
            fd_ = -1;
        }
    }
    std::int64_t tell() override {
        const off_t position = fd_ >= 0 ? lseek(fd_, 0, SEEK_CUR) : -1;
        return position < 0 ? -1 : position - base();
    }
    std::int64_t size() override {
        // fstat() answers without moving the position, so nothing has to be restored.
        struct stat status {};
        return fd_ >= 0 && fstat(fd_, &status) == 0 ? status.st_size : 0;
    }
    int getc() override {
        unsigned char byte = 0;
        return read(&byte, 1) == 1 ? byte : -1;
    }

  protected:
    bool isOpen() const override { return fd_ >= 0; }
    bool openByName(const std::string& name, int mode, bool) override {
        // Without O_TRUNC the contents survive, so a reopening needs no path of its own and the
        // last parameter stays unnamed.
        fd_ = mode == 0 ? OpenRegularFileForReading(name.c_str()).descriptor
                        : ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }

  private:
    int fd_ = -1;
};

// "null": no file; reads and writes only move the position.
class FeNullio final : public FeFileAccessBody {
  public:
    ~FeNullio() override { close(); }

    // The token names nothing; only that a handle was given matters.
    void attach(std::intptr_t) override {
        attached_ = true;
        setOwns(false);
        setBase(position_);
    }
    // Replaces the shared open() because there is nothing to open: it succeeds even with neither a
    // name nor a handle, and then leaves the position alone.
    int open(int mode) override {
        if (mode >= 0) {
            setMode(mode);
        }
        if (attached_) {
            position_ = 0;
        } else if (name() != nullptr) {
            position_ = 0;
            setBase(0);
        }
        return 1;
    }
    // The buffer is not touched although the full count is answered, so a caller must not rely on
    // its contents.
    std::size_t read(void*, std::size_t count) override {
        position_ += static_cast<std::int64_t>(count);
        return count;
    }
    std::size_t write(const void*, std::size_t count) override {
        position_ += static_cast<std::int64_t>(count);
        return count;
    }
    std::int64_t seek(std::int64_t offset, int whence) override {
        if (whence == 0) {
            position_ = base() + offset;
        } else if (whence == 1) {
            position_ += offset;
        }
        // Whence 2 moves nothing: there is no stored length, and the current position serves as
        // the end, as it does in size().
        return position_ - base();
    }
    void close() override {
        if (owns()) {
            position_ = 0;
        }
    }
    std::int64_t tell() override { return position_ - base(); }
    std::int64_t size() override { return position_; }
    int getc() override { return 0; }

  protected:
    // Always true, so suspend() records the position whether or not a name or handle was given.
    bool isOpen() const override { return true; }
    bool openByName(const std::string&, int, bool) override { return true; }

  private:
    bool attached_ = false;
    std::int64_t position_ = 0;
};

}  // namespace

FeFileAccess* newFeNullio() {
    return new FeNullio;
}
FeFileAccess* newFeBufIOAccess() {
    return new FeBufIOAccess;
}
FeFileAccess* newFeLev1IOAccess() {
    return new FeLev1IOAccess;
}

FeFileAccess* createFileAccess(const char* kind) {
    // Tested first because strcmp() must not be given a null pointer.
    if (kind == nullptr) {
        return newFeBufIOAccess();
    }
    if (std::strcmp(kind, "null") == 0) {
        return newFeNullio();
    }
    if (std::strcmp(kind, "stdio") == 0) {
        return newFeBufIOAccess();
    }
    if (std::strcmp(kind, "io") == 0) {
        return newFeLev1IOAccess();
    }
    return nullptr;
}
