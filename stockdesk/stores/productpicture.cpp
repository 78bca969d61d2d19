/*
 * Turns picture bytes into a QImage, with a failure text for the caller. load reads a whole file
 * and passes it to decode, which sends bytes beginning FF D8 to decodeJpeg and all others to Qt's
 * image readers. decodeJpeg drives libjpeg through an error manager that keeps the library's
 * message and jumps back instead of exiting, so a libjpeg failure ends as a null image and that
 * text.
 */
#include "productpicture.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// mgr must stay the first member: jpegFail casts info->err back to the whole struct, which works
// only because mgr sits at its start.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr info) {
    auto *err = reinterpret_cast<JpegError *>(info->err);
    (*info->err->format_message)(info, err->text);
    // Lands in the setjmp of decodeJpeg; libjpeg requires error_exit never to return.
    std::longjmp(err->jump, 1);
}

// Warnings and trace messages are dropped, so a recoverable flaw in the data does not stop the
// decode.
void jpegQuiet(j_common_ptr, int) {}

} // namespace

QImage ProductPicture::decodeJpeg(const QByteArray &bytes, QString *error) {
    jpeg_decompress_struct info;
    JpegError err;
    err.text[0] = 0;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    QImage image; // constructed before the jump point: a failed decode leaves it null
    // setjmp gives nonzero only when jpegFail jumps back; the decompressor is destroyed there
    // before the message is copied out.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (error)
            *error = QString::fromLocal8Bit(err.text);
        image = QImage();
        return image;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // RGB output makes libjpeg convert grayscale or YCbCr to three bytes a pixel, the layout of
    // Format_RGB888.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    // An image too big to allocate takes the same failure path, so the decompressor is still
    // destroyed.
    if (image.isNull())
        err.mgr.error_exit(reinterpret_cast<j_common_ptr>(&info));
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into the image's own row.
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

QImage ProductPicture::load(const QString &path, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return decode(f.readAll(), error);
}

QImage ProductPicture::decode(const QByteArray &bytes, QString *error) {
    if (bytes.startsWith("\xFF\xD8"))
        return decodeJpeg(bytes, error);
    QImage image = QImage::fromData(bytes);
    if (image.isNull() && error)
        *error = QStringLiteral("图片格式不能识别");
    return image;
}

QString ProductPicture::extensionOf(const QString &path) {
    const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot counts only after the last separator of either kind: "a.b/c" gives an empty string,
    // and so does a name without any dot (both indexes -1).
    return dot > slash ? path.mid(dot) : QString();
}
