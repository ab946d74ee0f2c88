// A list of CObject pointers. The list never deletes the objects: whoever added them still owns them.
#pragma once

#include "platform/afx/CObject.h"
#include "platform/afx/PtrListBase.h"

extern template class PtrListBase<CObject*>;

class CObList : public PtrListBase<CObject*> {
  public:
    explicit CObList(INT_PTR blockSize = 10) : PtrListBase(blockSize) {}
};
