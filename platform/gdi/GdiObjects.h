// The object table: every bitmap, pen, brush, font, palette and device context lives here under an
// opaque handle. A handle is a number, never an address, so a deleted or made-up handle is found
// missing instead of being followed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/GdiSurface.h"
#include "platform/gdi/GdiTypes.h"

enum class GdiKind { Bitmap, Pen, Brush, Font, Palette, Dc };

class GdiObject {
  public:
    explicit GdiObject(GdiKind kind) : kind_(kind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    GdiKind Kind() const { return kind_; }
    virtual DWORD ObjectType() const = 0;

    // Stock objects are shared and outlive every DeleteObject.
    bool stock = false;
    // How many device contexts hold the object; a held object cannot be deleted.
    int selections = 0;

  private:
    GdiKind kind_;
};

class GdiBitmap : public GdiObject {
  public:
    static constexpr GdiKind kKind = GdiKind::Bitmap;
    GdiBitmap(std::unique_ptr<GdiSurface> surface, WORD bitsPixel)
        : GdiObject(kKind), surface(std::move(surface)), bitsPixel(bitsPixel) {}
    DWORD ObjectType() const override { return OBJ_BITMAP; }

    std::unique_ptr<GdiSurface> surface;
    // What the caller asked for (1, 24 or 32); colour pixels are held as 32-bit words either way.
    WORD bitsPixel;
};

class GdiPen : public GdiObject {
  public:
    static constexpr GdiKind kKind = GdiKind::Pen;
    GdiPen(UINT style, LONG width, COLORREF colour)
        : GdiObject(kKind), style(style), width(width), colour(colour) {}
    DWORD ObjectType() const override { return OBJ_PEN; }

    UINT style;
    LONG width;
    COLORREF colour;
};

class GdiBrush : public GdiObject {
  public:
    static constexpr GdiKind kKind = GdiKind::Brush;
    GdiBrush(UINT style, COLORREF colour) : GdiObject(kKind), style(style), colour(colour) {}
    DWORD ObjectType() const override { return OBJ_BRUSH; }

    UINT style;
    COLORREF colour;
};

class GdiFont : public GdiObject {
  public:
    static constexpr GdiKind kKind = GdiKind::Font;
    GdiFont(LONG height, LONG width, LONG weight, bool italic)
        : GdiObject(kKind), height(height), width(width), weight(weight), italic(italic) {}
    DWORD ObjectType() const override { return OBJ_FONT; }

    LONG height;
    LONG width;
    LONG weight;
    bool italic;
};

class GdiPalette : public GdiObject {
  public:
    static constexpr GdiKind kKind = GdiKind::Palette;
    explicit GdiPalette(std::vector<PALETTEENTRY> entries) : GdiObject(kKind), entries(std::move(entries)) {}
    DWORD ObjectType() const override { return OBJ_PAL; }

    std::vector<PALETTEENTRY> entries;
};

class GdiObjects {
  public:
    // The one table of the process; the drawing interface is single-threaded, as its callers are.
    static GdiObjects& Instance();

    // Takes the object and answers its new handle, or null when the object is null.
    HGDIOBJ Add(std::unique_ptr<GdiObject> object);
    GdiObject* Find(HGDIOBJ handle) const;
    template <class T>
    T* Find(HGDIOBJ handle) const {
        GdiObject* object = Find(handle);
        return object != nullptr && object->Kind() == T::kKind ? static_cast<T*>(object) : nullptr;
    }
    // Drops the object; the handle is never given out again.
    void Remove(HGDIOBJ handle);

    // The stock object of a GetStockObject index, or null for an index without one.
    HGDIOBJ Stock(int index) const;
    // The 1 x 1 monochrome bitmap that every new memory context holds.
    HBITMAP StockBitmap() const { return stockBitmap_; }

    // Handles in the table, stock objects included; lets tests see that nothing leaks.
    std::size_t Count() const { return objects_.size(); }

  private:
    GdiObjects();
    HGDIOBJ AddStock(std::unique_ptr<GdiObject> object);

    std::unordered_map<std::uintptr_t, std::unique_ptr<GdiObject>> objects_;
    std::uintptr_t nextId_ = 0x10;
    std::unordered_map<int, HGDIOBJ> stock_;
    HBITMAP stockBitmap_ = nullptr;
};

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ object);
// Fills a BITMAP, LOGPEN, LOGBRUSH or the palette's entry count (WORD); with a null buffer answers
// the size needed. 0 for an unknown handle or a buffer too small.
int GetObject(HGDIOBJ object, int bufferSize, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);
