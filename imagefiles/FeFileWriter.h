// The writer of one image file, as an image sees it: made and set up by a write descriptor for the
// image's pixels, run once, then deleted.
#pragma once

class FeFileWriter {
  public:
    virtual ~FeFileWriter() = default;

    // Writes every row of the pixels and finishes the file; 1 when the whole file was written.
    virtual int write() = 0;
    virtual void writerReserved() = 0;
};
