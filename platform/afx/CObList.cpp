/*
 * Instantiates the list code for CObject pointers once, for all users.
 */
#include "platform/afx/CObList.h"

template class PtrListBase<CObject*>;
