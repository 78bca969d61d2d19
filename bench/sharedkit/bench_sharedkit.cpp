// Prints how long the utility functions take on workloads the size stockdesk gives them: a client
// list typed into, a product picture shown in a panel.

#include "deskkit.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <cstdio>

namespace {

// The length is 2 plus a value in [0, 5), so each name has 2 to 6 characters.
QString randomName(QRandomGenerator &rng) {
    QString name;
    const int length = 2 + int(rng.bounded(5));
    for (int i = 0; i < length; ++i)
        name += QChar(char16_t(0x4E00 + rng.bounded(0x51A5))); // any CJK ideograph
    return name;
}

// Returns the mean milliseconds per round: total nanoseconds / 1e6 / rounds. For example, 20
// rounds taking 50,000,000 ns in all give 2.5. rounds must not be zero.
template <typename F> double millis(int rounds, F &&work) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / rounds;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // A fixed seed makes every run time the same names and the same rectangles, so figures from
    // different runs can be compared.
    QRandomGenerator rng(42);
    QStringList clients;
    for (int i = 0; i < 10000; ++i)
        clients << randomName(rng);

    // Each result is added into a volatile so the timed calls cannot be dropped as unused.
    volatile int sink = 0;
    std::printf("GetChinaPY, 10000 names:          %8.3f ms\n", millis(20, [&] {
                    for (const QString &c : std::as_const(clients))
                        sink = sink + int(deskkit::GetChinaPY(c).size());
                }));
    std::printf("FindClntByPY, 10000 entries:      %8.3f ms\n", millis(20, [&] {
                    sink = sink + deskkit::FindClntByPY(clients, QStringLiteral("zzzz"), true);
                }));

    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(Qt::white);
    {
        QPainter p(&photo);
        for (int i = 0; i < 200; ++i)
            p.fillRect(int(rng.bounded(1600)), int(rng.bounded(1200)), 80, 60,
                       QColor::fromRgb(rng.generate()));
    }
    std::printf("CopyPicture 1600x1200 -> 320x240: %8.3f ms\n", millis(10, [&] {
                    // A fresh QImage handle each round, so each CopyPicture call starts from photo
                    // whatever it does to its source.
                    QImage source = photo;
                    QImage target;
                    deskkit::CopyPicture(320, 240, source, target);
                    sink = sink + target.width();
                }));
    std::printf("CopyPicture 320x240 -> 1024x768:  %8.3f ms\n", millis(10, [&] {
                    // The downscale to 320x240 happens inside the timed work, so this figure
                    // includes it as well as CopyPicture.
                    QImage source = photo.scaled(320, 240);
                    QImage target;
                    deskkit::CopyPicture(1024, 768, source, target);
                    sink = sink + target.width();
                }));
    return 0;
}
