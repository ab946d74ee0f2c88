// shotoptions: the picture of the server's options sheet for the README, as the sheet shows on the
// display it runs on (under xvfb-run for ./run screenshot).
//
//   shotoptions OUTPUT.png [PAGE]
//
// The sheet shows the options of the settings file the server would read ($VORLATIX_CONFIG when set) and
// is cancelled, so they stay as they were. PAGE is the index of the page in front, 0 to 4 (0 unless
// given).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <QApplication>
#include <QTest>

#include "platform/win/SettingsStore.h"
#include "server/COptionsSheet.h"
#include "server/CVorlatixDoc.h"

namespace {

constexpr const char* kUsage = "usage: shotoptions OUTPUT.png [PAGE]";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    const int page = argc == 3 ? std::atoi(argv[2]) : 0;
    QApplication application(argc, argv);
    SettingsStore settings(SettingsStore::DefaultPath(CVorlatixDoc::kRegistryKey, "Vorlatix"));
    StreamPrompter prompter(std::cerr);
    CVorlatixDoc doc(settings, prompter);
    COptionsSheet sheet(doc);
    if (page < 0 || page >= sheet.Pages()->count()) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    sheet.Pages()->setCurrentIndex(page);
    sheet.show();
    if (!QTest::qWaitForWindowExposed(&sheet)) {
        std::fprintf(stderr, "shotoptions: the sheet did not show\n");
        return 1;
    }
    QApplication::processEvents();
    if (!sheet.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "shotoptions: cannot write %s\n", argv[1]);
        return 1;
    }
    sheet.reject();
    return 0;
}
