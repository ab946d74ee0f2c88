// The server's window on a real X display (run under xvfb-run): a client opens a form, loads a scan,
// places the window and highlights a group; the screen then shows the window at the top left, half the
// screen high, with the group's boxes in yellow and the marked one holding its mark. And a message box
// that a call put up over the window does not keep the server from ending with its client.
#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/LiveServer.h"
#include "tests/server/RefFixture.h"
#include "tests/server/ScanFixture.h"

namespace {

Json Request(int id, const char* method, Json params = Json::array()) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

bool IsYellow(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 60;
}

bool IsBlack(QRgb pixel) {
    return (pixel & 0xFFFFFF) == 0;
}

// The runs of columns that hold yellow, and the yellow rows of each.
std::vector<QRect> YellowBlobs(const QImage& shot) {
    std::vector<QRect> blobs;
    bool inside = false;
    for (int x = 0; x <= shot.width(); ++x) {
        int top = shot.height();
        int bottom = -1;
        for (int y = 0; x < shot.width() && y < shot.height(); ++y) {
            if (IsYellow(shot.pixel(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (bottom >= 0) {
            if (!inside) {
                blobs.push_back(QRect(x, top, 1, bottom - top + 1));
                inside = true;
            } else {
                QRect& blob = blobs.back();
                blob.setRight(x);
                blob.setTop(std::min(blob.top(), top));
                blob.setBottom(std::max(blob.bottom(), bottom));
            }
        } else {
            inside = false;
        }
    }
    return blobs;
}

int BlackIn(const QImage& shot, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += IsBlack(shot.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

TEST(WindowOnScreenTest, ShowsTheHighlightedGroupInAWindowAtTheTopOfTheScreen) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X display, as under xvfb-run";
    TempFolder folder{"vorlatix-onscreen"};
    const auto [ref, scan] = MakeScanFormFiles(folder);
    ASSERT_FALSE(ref.empty());
    ASSERT_FALSE(scan.empty());

    LiveServer server(folder);
    ASSERT_TRUE(server.Started());
    const std::vector<std::pair<Json, Json>> calls{
        {Request(1, "OpenRefForm", {ref}), true},
        {Request(2, "LoadDocForm", {scan}), true},
        {Request(3, "SetClientOpen", {true}), nullptr},
        {Request(4, "SetWndPos"), nullptr},
        {Request(5, "DisplayFormImage"), nullptr},
        {Request(6, "HighlightSelGroup", {ScanForm::kColour + 1}), nullptr},
        {Request(7, "GetNumFields"), ScanForm::kFieldCount},
    };
    for (const auto& [request, result] : calls) {
        const std::optional<Json> reply = server.Call(request);
        ASSERT_TRUE(reply.has_value()) << request.dump() << server.Errors();
        EXPECT_EQ((*reply)["result"], result) << reply->dump();
    }

    // The window is drawn once the server's loop gets to it, later on a busy machine: look again for a
    // while until the group shows.
    const std::string png = folder.Path("screen.png").string();
    QImage shot;
    std::vector<QRect> blobs;
    for (int attempt = 0; attempt < 100 && blobs.size() != 3; ++attempt) {
        if (attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_EQ(RunProgram({"import", "-window", "root", png}), 0);
        ASSERT_TRUE(shot.load(QString::fromStdString(png)));
        blobs = YellowBlobs(shot);
    }
    const int half = shot.height() / 2;
    // The window fills the top half from the top left corner; below it the bare screen shows.
    EXPECT_FALSE(IsBlack(shot.pixel(0, 0)));
    EXPECT_FALSE(IsBlack(shot.pixel(shot.width() - 1, 0)));
    EXPECT_FALSE(IsBlack(shot.pixel(shot.width() - 1, half - 1)));
    EXPECT_EQ(BlackIn(shot, QRect(0, half, shot.width(), shot.height() - half)),
              shot.width() * (shot.height() - half));

    // Red, Green and Blue in yellow, Green with its mark inside.
    ASSERT_EQ(blobs.size(), 3u);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const QRect& blob = blobs[i];
        EXPECT_LT(blob.bottom(), half) << i;
        EXPECT_NEAR(blob.width(), blob.height(), blob.height() / 5) << i;
        const QRect middle =
            blob.adjusted(blob.width() / 4, blob.height() / 4, -blob.width() / 4, -blob.height() / 4);
        if (i == 1) {
            EXPECT_GT(BlackIn(shot, middle), 0);
        } else {
            EXPECT_EQ(BlackIn(shot, middle), 0) << i;
        }
    }

    const std::optional<Json> closed = server.Call(Request(8, "CloseApp"));
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_EQ(server.Errors(), "");
}

TEST(WindowOnScreenTest, TheEndOfTheSessionClosesTheBoxOfACall) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on an X display, as under xvfb-run";
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "the end of input");
        TempFolder folder{"vorlatix-onscreen"};
        const std::string older = MakeEveryKindRef(folder, "older", "Vorlatix2.0:Every");
        ASSERT_FALSE(older.empty());
        LiveServer server(folder);
        ASSERT_TRUE(server.Started());
        EXPECT_EQ(server.Call(Request(1, "SetMaxSkew", {4})).value_or(Json())["result"], nullptr);
        EXPECT_EQ(server.Call(Request(2, "SetWndPos")).value_or(Json())["result"], nullptr);

        // The box of the version it cannot read stands in the middle of the window, over a view that shows
        // no form: once the window is drawn, its text is the only black there.
        const std::string png = folder.Path("screen.png").string();
        const auto blackInTheMiddle = [&png] {
            QImage shot;
            if (RunProgram({"import", "-window", "root", png}) != 0 ||
                !shot.load(QString::fromStdString(png))) {
                return -1;
            }
            return BlackIn(shot,
                           QRect(shot.width() / 4, shot.height() / 8, shot.width() / 2, shot.height() / 4));
        };
        const auto waitFor = [](const auto& shown) {
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (shown()) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        };
        ASSERT_TRUE(waitFor([&] { return blackInTheMiddle() == 0; })) << "the window was not drawn";
        ASSERT_TRUE(server.Send(Request(3, "OpenRefForm", {older})));
        ASSERT_TRUE(waitFor([&] { return blackInTheMiddle() > 0; })) << "no box came up";

        if (bySignal) {
            ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
        } else {
            server.CloseInput();
        }
        EXPECT_EQ(server.ExitStatusWithin(std::chrono::seconds(5)), 0);
        // The box went as its OK would, and the call was answered.
        EXPECT_EQ(server.ReadLine(), R"({"jsonrpc":"2.0","id":3,"result":false})");
        std::stringstream settings;
        settings << std::ifstream(folder.Path("Vorlatix.ini")).rdbuf();
        EXPECT_NE(settings.str().find("MaxSkew=4"), std::string::npos) << settings.str();
    }
}
