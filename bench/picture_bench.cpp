// What the folder scan pays per file for its cover: the header measuring it
// uses, against a full decode, on covers of common sizes.

#include "script/picture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>

#include <cstdio>

namespace {

// Draws a square test image, encodes it in memory as JPEG or PNG, and times two ways of examining
// those bytes: MeasurePicture and LoadPictureInfo. Encoding happens once per format and size,
// outside the timing.
QByteArray Cover(int side, const char *format)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // The exclusive or adds fine detail to the smooth gradients: at x 5, y 3 blue is 6.
            line[x] = qRgb(x % 256, y % 256, (x ^ y) % 256);
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(85);
    writer.write(image);
    return out;
}

// Returns the average over all calls, so a single short call need not be resolvable by the timer.
template <typename F> double MicrosecondsPerCall(int calls, F f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i) {
        f();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / calls;
}

} // namespace

int main()
{
    for (const char *format : {"jpeg", "png"}) {
        for (int side : {500, 1000, 1500}) {
            const QByteArray data = Cover(side, format);
            // Both results flow into this printed value, so the calls cannot be dropped as unused.
            int sink = 0;
            const double header = MicrosecondsPerCall(20000, [&] { sink += MeasurePicture(data).Width; });
            const double decode = MicrosecondsPerCall(20, [&] { sink += LoadPictureInfo(data).size(); });
            std::printf("%-4s %4dx%-4d %8lld bytes: header %7.2f us, full decode %9.1f us (%d)\n", format, side, side,
                        static_cast<long long>(data.size()), header, decode, sink % 2);
        }
    }
    return 0;
}
