// glib's headers use the word "signals", which Qt's headers define away: libvips comes first.
#include <vips/vips.h>

#include "lanczos.h"

#include <mutex>

namespace deskkit {

namespace {

bool vipsReady() {
    static bool ready = false;
    static std::once_flag once;
    std::call_once(once, [] {
        ready = vips_init("stockdesk") == 0;
        // Every picture comes from memory and is used once: nothing is worth caching.
        if (ready)
            vips_cache_set_max(0);
    });
    return ready;
}

// Owns one VipsImage reference.
struct VipsRef {
    VipsImage *image = nullptr;
    ~VipsRef() {
        if (image)
            g_object_unref(image);
    }
};

} // namespace

QImage resampleLanczos3(const QImage &source, int width, int height) {
    if (width < 1 || height < 1 || source.isNull() || !vipsReady())
        return {};
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    const int rowBytes = rgb.width() * 3;
    QByteArray packed(qsizetype(rowBytes) * rgb.height(), Qt::Uninitialized);
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(packed.data() + qsizetype(y) * rowBytes, rgb.constScanLine(y), size_t(rowBytes));

    VipsRef in, resized, sized;
    in.image = vips_image_new_from_memory_copy(packed.constData(), size_t(packed.size()), rgb.width(),
                                               rgb.height(), 3, VIPS_FORMAT_UCHAR);
    if (!in.image)
        return {};
    const double hscale = double(width) / rgb.width();
    const double vscale = double(height) / rgb.height();
    if (vips_resize(in.image, &resized.image, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_LANCZOS3,
                    nullptr))
        return {};
    VipsImage *out = resized.image;
    // Rounding inside libvips may leave a pixel more or less; the picture must be exactly the size asked.
    if (vips_image_get_width(out) != width || vips_image_get_height(out) != height) {
        if (vips_gravity(out, &sized.image, VIPS_COMPASS_DIRECTION_NORTH_WEST, width, height, "extend",
                         VIPS_EXTEND_COPY, nullptr))
            return {};
        out = sized.image;
    }
    size_t size = 0;
    void *pixels = vips_image_write_to_memory(out, &size);
    if (!pixels)
        return {};
    QImage result;
    if (size == size_t(width) * size_t(height) * 3) {
        result = QImage(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            memcpy(result.scanLine(y), static_cast<const uchar *>(pixels) + size_t(y) * size_t(width) * 3,
                   size_t(width) * 3);
    }
    g_free(pixels);
    return result;
}

} // namespace deskkit
