/*
 * Keeps every drawing object in one map from number to owned object, and answers the calls that
 * look up, describe and delete by handle. The stock objects are added when the table is first used
 * and share the map with the rest. Add takes ownership and Find lends a plain pointer.
 * DeleteObject guards Remove with checks on kind, stock flag and selection count.
 */
#include "platform/gdi/GdiObjects.h"

#include <cstring>

namespace {

std::uintptr_t IdOf(HGDIOBJ handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// The sixteen colours every display can show; what the default palette holds.
std::vector<PALETTEENTRY> DefaultPaletteEntries() {
    static constexpr BYTE kLevels[][3] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
    };
    std::vector<PALETTEENTRY> entries;
    for (const auto& level : kLevels) {
        entries.push_back(PALETTEENTRY{level[0], level[1], level[2], 0});
    }
    return entries;
}

}  // namespace

GdiObjects& GdiObjects::Instance() {
    static GdiObjects objects;
    return objects;
}

// Runs once, on the first call of Instance. The stock objects therefore take the lowest handles,
// starting with the white brush at 0x10.
GdiObjects::GdiObjects() {
    const auto brush = [](COLORREF colour) { return std::make_unique<GdiBrush>(BS_SOLID, colour); };
    stock_[WHITE_BRUSH] = AddStock(brush(RGB(255, 255, 255)));
    stock_[LTGRAY_BRUSH] = AddStock(brush(RGB(192, 192, 192)));
    stock_[GRAY_BRUSH] = AddStock(brush(RGB(128, 128, 128)));
    stock_[DKGRAY_BRUSH] = AddStock(brush(RGB(64, 64, 64)));
    stock_[BLACK_BRUSH] = AddStock(brush(RGB(0, 0, 0)));
    stock_[NULL_BRUSH] = AddStock(std::make_unique<GdiBrush>(BS_NULL, RGB(0, 0, 0)));
    stock_[WHITE_PEN] = AddStock(std::make_unique<GdiPen>(PS_SOLID, 0, RGB(255, 255, 255)));
    stock_[BLACK_PEN] = AddStock(std::make_unique<GdiPen>(PS_SOLID, 0, RGB(0, 0, 0)));
    stock_[NULL_PEN] = AddStock(std::make_unique<GdiPen>(PS_NULL, 0, RGB(0, 0, 0)));
    stock_[SYSTEM_FONT] = AddStock(std::make_unique<GdiFont>(16, 0, FW_BOLD, false));
    stock_[DEFAULT_GUI_FONT] = AddStock(std::make_unique<GdiFont>(-11, 0, FW_NORMAL, false));
    stock_[DEFAULT_PALETTE] = AddStock(std::make_unique<GdiPalette>(DefaultPaletteEntries()));
    stockBitmap_ =
        static_cast<HBITMAP>(AddStock(std::make_unique<GdiBitmap>(GdiSurface::Create(1, 1, true), 1)));
}

// The flag is set before the move, since the pointer is empty afterwards. The object must not be
// null here, unlike in Add.
HGDIOBJ GdiObjects::AddStock(std::unique_ptr<GdiObject> object) {
    object->stock = true;
    return Add(std::move(object));
}

HGDIOBJ GdiObjects::Add(std::unique_ptr<GdiObject> object) {
    if (object == nullptr) {
        return nullptr;
    }
    // Numbers start at 0x10 and only go up, so null names no object and a stale handle does not
    // reach a newer one.
    const std::uintptr_t id = nextId_;
    nextId_ += 0x10;
    objects_.emplace(id, std::move(object));
    return reinterpret_cast<HGDIOBJ>(id);
}

// The pointer is borrowed and stays valid until the object is removed; adding others does not move
// it, as the map holds pointers.
GdiObject* GdiObjects::Find(HGDIOBJ handle) const {
    const auto found = objects_.find(IdOf(handle));
    return found == objects_.end() ? nullptr : found->second.get();
}

// Destroys the object without looking at its stock flag or selections; an unknown handle changes
// nothing.
void GdiObjects::Remove(HGDIOBJ handle) {
    objects_.erase(IdOf(handle));
}

// Uses find because indexing the map would insert an entry for an unknown index.
HGDIOBJ GdiObjects::Stock(int index) const {
    const auto found = stock_.find(index);
    return found == stock_.end() ? nullptr : found->second;
}

HGDIOBJ GetStockObject(int index) {
    return GdiObjects::Instance().Stock(index);
}

BOOL DeleteObject(HGDIOBJ handle) {
    GdiObjects& objects = GdiObjects::Instance();
    GdiObject* object = objects.Find(handle);
    if (object == nullptr || object->Kind() == GdiKind::Dc) {
        return FALSE;
    }
    // Deleting a stock object reports success but leaves it in place. This comes before the
    // selection test, so a stock object that is currently selected also answers TRUE.
    if (object->stock) {
        return TRUE;
    }
    if (object->selections > 0) {
        return FALSE;
    }
    objects.Remove(handle);
    return TRUE;
}

namespace {

// Copies the whole record or nothing: a 16-byte LOGPEN offered 8 bytes answers 0 and leaves the
// buffer untouched. The size is cast to int so that a negative bufferSize counts as too small
// instead of turning into a huge unsigned number.
template <class Record>
int CopyRecord(const Record& record, int bufferSize, LPVOID buffer) {
    if (buffer == nullptr) {
        return static_cast<int>(sizeof(Record));
    }
    if (bufferSize < static_cast<int>(sizeof(Record))) {
        return 0;
    }
    std::memcpy(buffer, &record, sizeof(Record));
    return static_cast<int>(sizeof(Record));
}

}  // namespace

int GetObject(HGDIOBJ handle, int bufferSize, LPVOID buffer) {
    GdiObject* object = GdiObjects::Instance().Find(handle);
    if (object == nullptr) {
        return 0;
    }
    switch (object->Kind()) {
        case GdiKind::Bitmap: {
            const auto& bitmap = static_cast<const GdiBitmap&>(*object);
            // The row size is worked out for the requested depth with 2-byte alignment, not taken
            // from the surface's own stride. A 24-bit bitmap 3 pixels wide reports 10 bytes, while
            // its surface row holds 12. The pixel pointer stays null, so callers get no direct
            // access to the storage.
            const BITMAP record{
                0,
                bitmap.surface->Width(),
                bitmap.surface->Height(),
                static_cast<LONG>(GdiSurface::RowBytes(bitmap.surface->Width(), bitmap.bitsPixel, 2)),
                1,
                bitmap.bitsPixel,
                nullptr};
            return CopyRecord(record, bufferSize, buffer);
        }
        case GdiKind::Pen: {
            const auto& pen = static_cast<const GdiPen&>(*object);
            // The pen's width travels in the x of the POINT; y is always 0.
            return CopyRecord(LOGPEN{pen.style, POINT{pen.width, 0}, pen.colour}, bufferSize, buffer);
        }
        case GdiKind::Brush: {
            const auto& brush = static_cast<const GdiBrush&>(*object);
            return CopyRecord(LOGBRUSH{brush.style, brush.colour, 0}, bufferSize, buffer);
        }
        case GdiKind::Palette: {
            const auto& palette = static_cast<const GdiPalette&>(*object);
            return CopyRecord(static_cast<WORD>(palette.entries.size()), bufferSize, buffer);
        }
        case GdiKind::Font:
        case GdiKind::Dc:
            return 0;
    }
    return 0;
}

DWORD GetObjectType(HGDIOBJ handle) {
    const GdiObject* object = GdiObjects::Instance().Find(handle);
    return object == nullptr ? 0 : object->ObjectType();
}
