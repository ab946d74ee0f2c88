// A list of untyped pointers. The list never frees what they point to.
#pragma once

#include "platform/afx/PtrListBase.h"

extern template class PtrListBase<void*>;

class CPtrList : public PtrListBase<void*> {
  public:
    explicit CPtrList(INT_PTR blockSize = 10) : PtrListBase(blockSize) {}
};
