/*
 * Drives barcode recognisers over bare run lines and over printed zint symbols, whose reads can be
 * set beside a peer's. ReadZintSymbols encodes each case once, then tries 3 module widths, 3 ink
 * gains and 4 orientations: 36 reads, plus 9 by the peer if the case has one. Zbar wraps ZbarText
 * into such a peer.
 */
#include "tests/forms/ZintReadBack.h"

#include <gtest/gtest.h>

std::vector<std::string> ReadLines(CAcfBarcodeReco& reco, const std::vector<std::vector<DWORD>>& lines) {
    std::vector<std::string> texts;
    reco.Begin();
    for (const std::vector<DWORD>& line : lines) {
        // The text is copied into its own string before the next line is read.
        texts.emplace_back(reco.RecognizeRuns(line).View());
    }
    reco.End();
    return texts;
}

PeerReader Zbar(const std::vector<std::string>& options) {
    return [options](const TempFolder& folder, const PrintedBarcode& print) {
        return ZbarText(folder, print, options);
    };
}

void ReadZintSymbols(const std::vector<int>& types, const std::vector<ZintCase>& cases, PeerReads peerReads) {
    TempFolder folder;
    for (const ZintCase& c : cases) {
        const std::vector<bool> modules = ZintModules(folder, c.symbology, c.data, c.options);
        // A failed assertion returns from the function, so the cases after this one are not run.
        ASSERT_FALSE(modules.empty()) << c.data;
        for (int module = 2; module <= 4; ++module) {
            for (int gain = -1; gain <= 1; ++gain) {
                for (int orientation = 0; orientation < 4; ++orientation) {
                    EXPECT_EQ(ReadPrint(modules, module, gain, orientation, c.fieldType, types), c.text)
                        << c.data << " type " << c.fieldType << ", module " << module << ", gain " << gain
                        << ", orientation " << orientation;
                }
                if (!c.peer) {
                    continue;
                }
                const std::string peer = c.peer(folder, PrintBarcode(modules, module, gain, 0));
                // With kCleanPrints, an empty peer answer passes at gain -1 or 1 but fails at gain
                // 0.
                if (gain == 0 || peerReads == PeerReads::kEveryPrint || !peer.empty()) {
                    EXPECT_EQ(peer, c.peerText) << c.data << ", module " << module << ", gain " << gain;
                }
            }
        }
    }
}
