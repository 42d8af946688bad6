// Resources by id: strings, dialog templates, bitmaps and icons (XPM
// pictures compiled in as Qt resources), and the layer's object counts.
#include "internal.h"

#include <QImageReader>

namespace {

LiveCounts& Counts()
{
    static LiveCounts counts;
    return counts;
}

}  // namespace

// The room counts the terminator, as a Win32 buffer size does, so 100 yields at most 99
// characters. A missing id and an empty string look the same to the caller.
std::u16string LoadStringW(HINSTANCE instance, int id, int room)
{
    if (!instance || room <= 0)
        return {};
    for (const StringResource& string : instance->strings) {
        if (string.id == id)
            return std::u16string(string.text.substr(0, static_cast<std::size_t>(room - 1)));
    }
    return {};
}

// The result points into the instance's own table, so the caller must not free it.
const DialogTemplate* FindDialogTemplate(HINSTANCE instance, int id)
{
    if (!instance)
        return nullptr;
    for (const DialogTemplate& dialog : instance->dialogs) {
        if (dialog.id == id)
            return &dialog;
    }
    return nullptr;
}

QImage LoadPicture(HINSTANCE instance, int id, bool icon)
{
    if (!instance)
        return {};
    for (const PictureResource& picture : icon ? instance->icons : instance->bitmaps) {
        // The path is passed with its length, so it needs no terminator. A picture that cannot be
        // read gives a null image, just as an unknown id does.
        if (picture.id == id)
            return QImage(QString::fromUtf8(picture.path.data(), static_cast<qsizetype>(picture.path.size())));
    }
    return {};
}

// The caller owns the result and gives it back through DeleteObject, which lowers the count raised
// here; a failed load counts nothing.
HBITMAP LoadBitmapW(HINSTANCE instance, int id)
{
    QImage image = LoadPicture(instance, id, false);
    if (image.isNull())
        return nullptr;
    CountBitmap(1);
    return new Bitmap{std::move(image)};
}

bool DeleteObject(HBITMAP bitmap)
{
    if (!bitmap)
        return false;
    delete bitmap;
    CountBitmap(-1);
    return true;
}

void CountMenu(int delta)
{
    Counts().menus += delta;
}

void CountImageList(int delta)
{
    Counts().imageLists += delta;
}

void CountBitmap(int delta)
{
    Counts().bitmaps += delta;
}

void CountFont(int delta)
{
    Counts().fonts += delta;
}

int CountLiveWindows();

// Fills in a copy: the window count is asked for afresh, and the shared counts stay as they are.
LiveCounts CountLiveObjects()
{
    LiveCounts counts = Counts();
    counts.windows = CountLiveWindows();
    return counts;
}
