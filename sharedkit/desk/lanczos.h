#pragma once

#include <QImage>

namespace deskkit {

// `source` resampled to width x height with libvips' Lanczos3 kernel (libvips uses its bicubic
// interpolator on an axis that grows), as a 24-bit picture. A null image when libvips fails.
QImage resampleLanczos3(const QImage &source, int width, int height);

} // namespace deskkit
