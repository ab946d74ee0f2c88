/*
 * Prepares field images and wraps three barcode engines behind one interface, so that a benchmark
 * can compare their answers text for text. A packed print goes through WithLuminance once, and the
 * resulting FieldPixels serves all engines: ours reads the bits, zxing-cpp and zbar the grey
 * bytes. Each Read answers a single text, or an empty string when nothing acceptable was found.
 * The two factories pick the engine by name, restricted to one row of the symbology table or open
 * to all of them.
 */
#include "bench/BarcodeReaders.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include "forms/CAcfBarcodeImage.h"
#include "forms/CAcfRecognizerSet.h"
#include "tools/ScanTransform.h"

// zbar.h declares its C interface inside namespace zbar when compiled as C++.
using namespace zbar;

// Built on the first call and shared from then on, so references and indexes into the table stay
// valid. The false-read benchmark identifies symbologies by index and compares the names as
// strings, so a renamed or added row needs a matching change there. EAN and UPC samples give zint
// the number without its check digit, as 590123412345, and expect it in the answer, as
// 5901234123457. Codabar samples carry start and stop letters that the expected text drops.
const std::vector<Symbology>& Symbologies() {
    static const std::vector<Symbology> symbologies = {
        {"Code39",
         8,
         13,
         ZXing::BarcodeFormat::Code39,
         ZBAR_CODE39,
         {{"A1B2C3", "A1B2C3"}, {"FORM 42", "FORM 42"}, {"-7.5/%+", "-7.5/%+"}}},
        {"Codabar",
         18,
         17,
         ZXing::BarcodeFormat::Codabar,
         ZBAR_CODABAR,
         {{"A123456B", "123456"}, {"C40156D", "40156"}, {"A31-17$:/.+B", "31-17$:/.+"}}},
        {"Interleaved2of5",
         3,
         19,
         ZXing::BarcodeFormat::ITF,
         ZBAR_I25,
         {{"12345678", "12345678"}, {"0123456789", "0123456789"}, {"99001122334455", "99001122334455"}}},
        {"Code128",
         20,
         16,
         ZXing::BarcodeFormat::Code128,
         ZBAR_CODE128,
         {{"1234", "1234"}, {"Hello", "Hello"}, {"Vx-2026/a", "Vx-2026/a"}}},
        {"EAN13",
         13,
         7,
         ZXing::BarcodeFormat::EAN13,
         ZBAR_EAN13,
         {{"590123412345", "5901234123457"},
          {"400638133393", "4006381333931"},
          {"978014300723", "9780143007234"}}},
        {"EAN8",
         13,
         10,
         ZXing::BarcodeFormat::EAN8,
         ZBAR_EAN8,
         {{"5901234", "59012344"}, {"9638507", "96385074"}, {"4719512", "47195127"}}},
        {"UPCA",
         34,
         1,
         ZXing::BarcodeFormat::UPCA,
         ZBAR_UPCA,
         {{"12345678901", "123456789012"}, {"03600029145", "036000291452"}, {"01234567890", "012345678905"}}},
        {"UPCE",
         37,
         4,
         ZXing::BarcodeFormat::UPCE,
         ZBAR_UPCE,
         {{"1234567", "12345670"}, {"0123456", "01234565"}, {"0654321", "06543217"}}},
    };
    return symbologies;
}

// Pixels are packed eight to a byte with the leftmost in the highest bit. For x = 10 the byte is 1
// within the row and the shift is 7 - 2 = 5, which tests mask 0x20. The coordinates are not
// checked, so callers keep them inside the print.
bool IsInkAt(const PrintedBarcode& print, int x, int y) {
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(print.width));
    const BYTE byte = print.bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)];
    return ((byte >> (7 - x % 8)) & 1) != 0;
}

PbmImage ToPbm(const PrintedBarcode& print) {
    PbmImage image = MakeBlankPbm(print.width, print.height);
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = 0; x < image.width; ++x) {
            SetInk(image, x, y, IsInkAt(print, x, y));
        }
    }
    return image;
}

// Inverse of ToPbm, with the row stride taken from RowBytesOf so that IsInkAt finds the same
// pixels.
PrintedBarcode FromPbm(const PbmImage& image) {
    PrintedBarcode print{image.width, image.height, {}};
    const std::size_t rowBytes = static_cast<std::size_t>(CAcfDataImage::RowBytesOf(image.width));
    // All bits start as paper, so the loop has to set only the inked ones.
    print.bits.assign(rowBytes * static_cast<std::size_t>(image.height), 0);
    for (LONG y = 0; y < image.height; ++y) {
        for (LONG x = 0; x < image.width; ++x) {
            if (IsInk(image, x, y)) {
                // For x = 10 this sets 0x80 >> 2 = 0x20 in byte 1 of the row, the bit IsInkAt
                // tests.
                print.bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
                    static_cast<BYTE>(0x80u >> (x % 8));
            }
        }
    }
    return print;
}

FieldPixels WithLuminance(PrintedBarcode print) {
    // The print is moved from here, so the code below must use field.print.
    FieldPixels field{std::move(print), {}};
    // One byte per pixel with no padding between rows, unlike the packed bits; both peers are
    // given only width and height and rely on this layout.
    field.luminance.assign(static_cast<std::size_t>(field.print.width) * field.print.height, 255);
    for (int y = 0; y < field.print.height; ++y) {
        for (int x = 0; x < field.print.width; ++x) {
            if (IsInkAt(field.print, x, y)) {
                field.luminance[static_cast<std::size_t>(y) * field.print.width + x] = 0;
            }
        }
    }
    return field;
}

namespace {

class OurReader : public Reader {
  public:
    // A field of `fieldType` read by the recognisers of `types`, in that order.
    OurReader(int fieldType, const std::vector<int>& types) : m_fieldType(fieldType) {
        for (int type : types) {
            m_set.AddBarcodeRecognizer(type);
        }
    }
    // A fresh field image each time, as every field of a form brings its own: the bar area search is
    // part of the work.
    std::string Read(const FieldPixels& field) override {
        CAcfBarcodeImage image(1, field.print.bits, field.print.width, field.print.height, m_fieldType,
                               CAcfBarcodeImage::kLeftToRight);
        // The copy owns its characters, so the answer does not depend on the local image or on the
        // next call to Recognize.
        return std::string(m_set.Recognize(&image).View());
    }

  private:
    // Handed to each field image; 0 asks for any barcode type.
    int m_fieldType;
    CAcfRecognizerSet m_set;
};

class ZxingReader : public Reader {
  public:
    explicit ZxingReader(std::vector<ZXing::BarcodeFormat> formats) : m_formats(std::move(formats)) {
        // Starts empty and collects the requested formats as flags, so their order has no effect.
        ZXing::BarcodeFormats all;
        for (const ZXing::BarcodeFormat format : m_formats) {
            all |= format;
        }
        m_hints.setFormats(all);
    }
    std::string Read(const FieldPixels& field) override {
        // The view does not copy the pixels; field must stay alive until ReadBarcode returns.
        const ZXing::ImageView view(field.luminance.data(), field.print.width, field.print.height,
                                    ZXing::ImageFormat::Lum);
        const ZXing::Result result = ZXing::ReadBarcode(view, m_hints);
        // Restricted to UPC-A, zxing-cpp still answers the EAN-13 symbols it finds; like zbar's symbols of
        // other types, they are ignored.
        const bool asked = std::find(m_formats.begin(), m_formats.end(), result.format()) != m_formats.end();
        // An invalid result and one of an unrequested format both become the empty answer.
        return result.isValid() && asked ? result.text() : std::string();
    }

  private:
    // Kept beside the hints because Read checks the format of each result against it.
    std::vector<ZXing::BarcodeFormat> m_formats;
    ZXing::DecodeHints m_hints;
};

// Owns one zbar scanner, configured in the constructor and reused for each Read.
class ZbarReader : public Reader {
  public:
    explicit ZbarReader(std::vector<zbar_symbol_type_t> symbols)
        : m_scanner(zbar_image_scanner_create()), m_symbols(std::move(symbols)) {
        // ZBAR_NONE addresses all symbologies at once, so this must come before the loop that
        // enables the wanted ones.
        zbar_image_scanner_set_config(m_scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
        for (const zbar_symbol_type_t symbol : m_symbols) {
            zbar_image_scanner_set_config(m_scanner, symbol, ZBAR_CFG_ENABLE, 1);
            // zbar finds UPC-A only through its EAN-13 decoder; symbols of other types are ignored below.
            if (symbol == ZBAR_UPCA) {
                zbar_image_scanner_set_config(m_scanner, ZBAR_EAN13, ZBAR_CFG_ENABLE, 1);
            }
        }
    }
    // A copy would share the raw scanner pointer and destroy it a second time.
    ZbarReader(const ZbarReader&) = delete;
    ZbarReader& operator=(const ZbarReader&) = delete;
    ~ZbarReader() override { zbar_image_scanner_destroy(m_scanner); }

    std::string Read(const FieldPixels& field) override {
        zbar_image_t* image = zbar_image_create();
        // Y800 is zbar's format for plain 8-bit grey, which is what luminance holds.
        zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
        zbar_image_set_size(image, static_cast<unsigned>(field.print.width),
                            static_cast<unsigned>(field.print.height));
        // With no cleanup handler zbar leaves the buffer alone; the vector in field keeps
        // ownership and outlives the image, which is destroyed before returning.
        zbar_image_set_data(image, field.luminance.data(), field.luminance.size(), nullptr);
        std::string text;
        // The scan returns the number of symbols, 0 for none and a negative value on error; the
        // last two leave the text empty.
        if (zbar_scan_image(m_scanner, image) > 0) {
            for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol != nullptr;
                 symbol = zbar_symbol_next(symbol)) {
                const zbar_symbol_type_t type = zbar_symbol_get_type(symbol);
                // A UPC-A reader also has EAN-13 enabled, so symbols outside the requested list
                // can turn up here.
                if (std::find(m_symbols.begin(), m_symbols.end(), type) == m_symbols.end()) {
                    continue;
                }
                text.assign(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
                // zbar keeps Codabar's start and stop characters, which our texts leave out.
                if (type == ZBAR_CODABAR && text.size() >= 2) {
                    // "A123456B" has 8 characters, and the 6 from index 1 give "123456". The size
                    // test above keeps size() - 2 from wrapping around.
                    text = text.substr(1, text.size() - 2);
                }
                // Only the first symbol of a requested type counts.
                break;
            }
        }
        // The symbols belong to the image, so their data had to be copied into text before this.
        zbar_image_destroy(image);
        return text;
    }

  private:
    zbar_image_scanner_t* m_scanner;
    // The types Read accepts, which can be fewer than the scanner has enabled.
    std::vector<zbar_symbol_type_t> m_symbols;
};

}  // namespace

// Names other than "zxing" and "zbar" get our reader, whose field type and single recogniser are
// both the symbology's fieldType.
std::unique_ptr<Reader> MakeReader(const std::string& impl, const Symbology& symbology) {
    if (impl == "zxing") {
        return std::make_unique<ZxingReader>(std::vector<ZXing::BarcodeFormat>{symbology.zxing});
    }
    if (impl == "zbar") {
        return std::make_unique<ZbarReader>(std::vector<zbar_symbol_type_t>{symbology.zbar});
    }
    return std::make_unique<OurReader>(symbology.fieldType, std::vector<int>{symbology.fieldType});
}

// The peers take their formats from the table, so a new row reaches them by itself. Our recogniser
// list is written out below and must be extended by hand if the row's fieldType is not in it.
std::unique_ptr<Reader> MakeAnyReader(const std::string& impl) {
    if (impl == "zxing") {
        std::vector<ZXing::BarcodeFormat> formats;
        for (const Symbology& symbology : Symbologies()) {
            formats.push_back(symbology.zxing);
        }
        return std::make_unique<ZxingReader>(std::move(formats));
    }
    if (impl == "zbar") {
        std::vector<zbar_symbol_type_t> symbols;
        for (const Symbology& symbology : Symbologies()) {
            symbols.push_back(symbology.zbar);
        }
        return std::make_unique<ZbarReader>(std::move(symbols));
    }
    // The server's own recognisers, in its order of trial.
    return std::make_unique<OurReader>(0, std::vector<int>{4, 17, 18, 13, 14, 15, 16, 19, 20, 1, 10, 7});
}
