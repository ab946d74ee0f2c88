// The counted wait cursor on the screen: up over the whole application while any level is open.
#pragma once

#include <QApplication>
#include <QCursor>

#include "platform/afx/BusyCursor.h"

class WaitCursor : public BusyCursor {
  protected:
    void Show(bool shown) override {
        if (shown) {
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        } else {
            QApplication::restoreOverrideCursor();
        }
    }
};
