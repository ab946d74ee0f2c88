/*
 * Counts nested levels and calls Show only when the outermost one begins or ends.
 */
#include "platform/afx/BusyCursor.h"

void BusyCursor::Begin() {
    if (m_level++ == 0) {
        Show(true);
    }
}

void BusyCursor::End() {
    if (m_level == 0) {
        return;
    }
    if (--m_level == 0) {
        Show(false);
    }
}
