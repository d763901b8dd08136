// AVI clips: a clip that loads has frames of its own size and kind, a usable frame rate, and
// loads again to the same frames; one that does not says why and keeps no frames.

#include "fuzz/FuzzCheck.h"
#include "ui/AviClip.h"

#include <QImage>

// fuzzInput wraps the bytes without copying them, so the same buffer backs both parses below and
// must stay valid until this call returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = fuzzInput(data, size);
    AviClip clip;
    QString error;
    // A refusal must leave a reason and an empty clip, so a Parse that fails partway through
    // cannot leave half-loaded frames behind.
    if (!clip.Parse(file, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused clip says why");
        FUZZ_CHECK(clip.FrameCount() == 0, "a refused clip keeps no frames");
        return 0;
    }
    const QSize frameSize = clip.Size();
    FUZZ_CHECK(frameSize.width() >= 1 && frameSize.width() <= 4096 && frameSize.height() >= 1 &&
                   frameSize.height() <= 4096,
               "the frame size is within what the player shows");
    FUZZ_CHECK(clip.FrameCount() > 0, "a clip that loads has frames");
    FUZZ_CHECK(clip.FrameIntervalMs() >= 10 && clip.FrameIntervalMs() <= 10000,
               "the frame interval is usable");
    // The format of frame 0 sets the kind every later frame must match. FrameCount was already
    // checked to be above zero, so frame 0 exists.
    const QImage::Format kind = clip.Frame(0).format();
    FUZZ_CHECK(kind == QImage::Format_Indexed8 || kind == QImage::Format_RGB32,
               "frames are 8-bit with a palette or 32-bit RGB");
    for (int i = 0; i < clip.FrameCount(); ++i) {
        const QImage& frame = clip.Frame(i);
        FUZZ_CHECK(frame.size() == frameSize, "every frame has the clip's size");
        FUZZ_CHECK(frame.format() == kind, "every frame is of the same kind");
        // This check applies only to palette frames. For RGB32 frames the first half of the
        // condition is already true.
        FUZZ_CHECK(kind != QImage::Format_Indexed8 || frame.colorCount() == 256,
                   "an 8-bit frame has a whole palette");
    }

    // A fresh clip parses the same bytes and reuses the error string. The frames are then compared
    // by QImage equality, which compares image contents.
    AviClip again;
    FUZZ_CHECK(again.Parse(file, &error), "a clip that loaded once loads again");
    FUZZ_CHECK(again.FrameCount() == clip.FrameCount(), "a clip loads to the same frame count");
    for (int i = 0; i < clip.FrameCount(); ++i)
        FUZZ_CHECK(again.Frame(i) == clip.Frame(i), "a clip loads to the same frames");
    return 0;
}
