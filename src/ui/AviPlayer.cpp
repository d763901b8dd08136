/*
 * Shows an AviClip in a widget and loops it. Open loads the clip into m_clip. Play starts a timer
 * at the clip's frame interval, and each timeout runs Advance, which steps m_frame round the loop
 * and asks for a repaint. paintEvent draws CurrentImage, which applies the transparent colour. The
 * colour, transparency and centring setters only store their value and repaint, so each takes
 * effect on the next paint.
 */
#include "ui/AviPlayer.h"

#include <QPainter>

AviPlayer::AviPlayer(QWidget* parent) : QWidget(parent) {
    connect(&m_timer, &QTimer::timeout, this, &AviPlayer::Advance);
}

bool AviPlayer::Open(const QString& path) {
    // Stop first so the old clip's timer stops firing while the new clip loads.
    Stop();
    m_frame = 0;
    m_error.clear();
    if (!m_clip.Load(path, &m_error)) {
        // An empty clip has FrameCount 0, so Play, Advance and paintEvent do nothing, and sizeHint
        // falls back to 32 by 32.
        m_clip = AviClip();
        update();
        return false;
    }
    // sizeHint follows the clip's size, so the layout must be told it may have changed.
    updateGeometry();
    update();
    if (m_autoPlay) Play();
    return true;
}

void AviPlayer::Play() {
    if (m_clip.FrameCount() == 0) return;
    m_timer.start(m_clip.FrameIntervalMs());
}

void AviPlayer::Stop() {
    m_timer.stop();
}

void AviPlayer::SetTransparentColor(const QColor& colour) {
    m_transparentColor = colour;
    update();
}

void AviPlayer::SetTransparent(bool on) {
    m_transparent = on;
    update();
}

void AviPlayer::SetCenter(bool on) {
    m_center = on;
    update();
}

void AviPlayer::Advance() {
    if (m_clip.FrameCount() == 0) return;
    // Wraps round: with 10 frames, frame 9 advances to 0.
    m_frame = (m_frame + 1) % m_clip.FrameCount();
    update();
}

QImage AviPlayer::CurrentImage() const {
    if (m_clip.FrameCount() == 0) return {};
    QImage frame = m_clip.Frame(m_frame);
    if (!m_transparent) return frame.convertToFormat(QImage::Format_RGB32);
    // RGB_MASK drops the alpha byte, so only red, green and blue are compared with the key.
    const QRgb key = m_transparentColor.rgb() & RGB_MASK;
    // For an indexed frame only the palette entries equal to the key get alpha 0; every pixel
    // using them turns transparent in the conversion.
    if (frame.format() == QImage::Format_Indexed8) {
        QList<QRgb> table = frame.colorTable();
        for (QRgb& entry : table)
            if ((entry & RGB_MASK) == key)
                entry = qRgba(qRed(entry), qGreen(entry), qBlue(entry), 0);
        frame.setColorTable(table);
        return frame.convertToFormat(QImage::Format_ARGB32);
    }
    // A 24-bit frame has no palette, so each pixel equal to the key is set to 0, which is fully
    // transparent.
    QImage out = frame.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & RGB_MASK) == key) line[x] = 0;
    }
    return out;
}

QSize AviPlayer::sizeHint() const {
    return m_clip.FrameCount() > 0 ? m_clip.Size() : QSize(32, 32);
}

void AviPlayer::paintEvent(QPaintEvent*) {
    const QImage image = CurrentImage();
    if (image.isNull()) return;
    QPainter painter(this);
    // The offsets are integer halves: a widget 100 wide with an image 61 wide gives x = 19.
    const QPoint at = m_center
                          ? QPoint((width() - image.width()) / 2, (height() - image.height()) / 2)
                          : QPoint(0, 0);
    painter.drawImage(at, image);
}
