/*
 * Emits the one shared instantiation of the list for untyped pointers.
 */
#include "platform/afx/CPtrList.h"

template class PtrListBase<void*>;
