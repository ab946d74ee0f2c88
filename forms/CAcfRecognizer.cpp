/*
 * Supplies the run-time class data that IsKindOf needs for recognisers.
 */
#include "forms/CAcfRecognizer.h"

IMPLEMENT_DYNAMIC(CAcfRecognizer, CObject)
