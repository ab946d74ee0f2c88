/*
 * Instantiates the map once per key width for all its users.
 */
#include "platform/afx/CMapWordToPtr.h"

template class MapToPtrBase<WORD>;
template class MapToPtrBase<DWORD>;
