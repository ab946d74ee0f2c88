// The form view on an A4 300 dpi scan, in the server's 1280 x 1024 window: each call that redraws, with
// the repaint it asks for, must take less than a frame at 60 Hz. The scan is the demo's sample form,
// made once by the tools, with the group of its first field highlighted.
#include <string>

#include <benchmark/benchmark.h>

#include "bench/Counters.h"
#include "platform/win/SettingsStore.h"
#include "server/CVorlatixDoc.h"
#include "server/CVorlatixView.h"
#include "server/Prompter.h"
#include "tools/RunProgram.h"

namespace {

// Drops messages, so that no console output falls into the timings.
class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

// Runs the three tools in order, each needing files made before it; `made` stays false if one of
// them fails.
struct ViewInput {
    ViewInput() {
        const std::string fields = VORLATIX_DEMO_DIR "/form.json";
        const std::string image = folder.Path("form.pbm").string();
        ref = folder.Path("form.ref").string();
        scan = folder.Path("scan.tif").string();
        made = RunProgram({VORLATIX_MKFORM, "--fields", fields, "--output", image}) == 0 &&
               RunProgram({VORLATIX_MKREF, "--image", image, "--fields", fields, "--output", ref}) == 0 &&
               RunProgram({VORLATIX_MKSCAN, "--image", image, "--fields", fields, "--fill",
                           VORLATIX_DEMO_DIR "/fill.json", "--output", scan, "--skew", "1.5", "--shift", "12",
                           "-8", "--seed", "7"}) == 0;
    }

    TempFolder folder{"bench-view"};
    std::string ref;
    std::string scan;
    bool made = false;
};

// Shared by all the view benchmarks, so the scan is made once, while each run builds its own
// ShownScan.
const ViewInput& Input() {
    static const ViewInput input;
    return input;
}

// The document with the scan registered and displayed in the window, its first group highlighted.
struct ShownScan {
    // The options are set before the load that uses them, and the view is attached and sized
    // before the form is displayed. The display calls run even if loading failed; `shown` then
    // stays false and the benchmarks stop.
    ShownScan() {
        doc.SetOrient(1);
        doc.SetAutoScale(1);
        doc.SetMaxSkew(3);
        doc.SetView(&view);
        view.SetClientSize(CSize(1280, 1024));
        shown = Input().made && doc.OpenRefForm(Input().ref.c_str()) && doc.LoadDocForm(Input().scan.c_str());
        view.DisplayFormImage();
        view.HighlightSelGroup(1);
        view.UpdateWindow();
        // Without a highlight on screen the redraws would be timed with less to draw, so an empty
        // one counts as not shown.
        shown = shown && view.GetHighlightBounds().right > 0;
    }
    // The view is declared after the document and is destroyed first, so it is detached here,
    // before the document could be left pointing at it.
    ~ShownScan() { doc.SetView(nullptr); }

    // The order of these members matters: the document is built from the settings and the
    // prompter, and the view from the document.
    TempFolder folder{"bench-view-settings"};
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    SilentPrompter prompter;
    CVorlatixDoc doc{settings, prompter};
    CVorlatixView view{doc};
    bool shown = false;
};

void ViewRepaint(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    ShownScan scan;
    if (!scan.shown) {
        state.SkipWithError("the scan was not shown");
        return;
    }
    // One zoom-out for each level: an argument of 2 zooms out twice. The check below catches a
    // form with fewer levels, which would otherwise be timed at the wrong one.
    for (int level = 0; level < state.range(0); ++level) {
        scan.view.OnZoomOut();
    }
    if (scan.view.GetDisplayLevel() != state.range(0)) {
        state.SkipWithError("the form has no such display level");
        return;
    }
    for (auto _ : state) {
        // Drawn directly, with no zoom or highlight call before it, so this is the cost of the
        // drawing alone.
        scan.view.OnDraw();
    }
    state.counters["width"] = scan.view.GetDisplayedSize().cx;
}

void ViewHighlightGroup(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    ShownScan scan;
    if (!scan.shown) {
        state.SkipWithError("the scan was not shown");
        return;
    }
    for (auto _ : state) {
        // Group 1 is already highlighted, so each iteration repeats the same request and repaint.
        scan.view.HighlightSelGroup(1);
        scan.view.UpdateWindow();
    }
}

void ViewZoomOut(benchmark::State& state) {
    AddCounters(state, kFormsCounters);
    ShownScan scan;
    if (!scan.shown) {
        state.SkipWithError("the scan was not shown");
        return;
    }
    for (auto _ : state) {
        // Only the zoom-out and its repaint are timed. The zoom-in that goes back a level is
        // repainted while the clock is stopped, so that its drawing is not left for the timed
        // UpdateWindow.
        state.PauseTiming();
        scan.view.OnZoomIn();
        scan.view.UpdateWindow();
        state.ResumeTiming();
        scan.view.OnZoomOut();
        scan.view.UpdateWindow();
    }
    // Each zoom-out is undone by the next iteration's zoom-in, so the view must end at level 1
    // however many iterations ran.
    if (scan.view.GetDisplayLevel() != 1) {
        state.SkipWithError("zooming out did not reach the next level");
    }
}

}  // namespace

// Three runs, for display levels 0, 1 and 2.
BENCHMARK(ViewRepaint)->Name("BM_ViewRepaint/ours")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewHighlightGroup)->Name("BM_ViewHighlightGroup/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ViewZoomOut)->Name("BM_ViewZoomOut/ours")->Unit(benchmark::kMillisecond);
