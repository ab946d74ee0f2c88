// The one application object of the test program, on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <cstdlib>

inline QApplication& TheApplication() {
    static int argc = 1;
    static char name[] = "test-server";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *application;
}
