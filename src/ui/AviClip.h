#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The video stream of an AVI file of the two kinds the system's animation control plays:
// uncompressed (8-bit with a palette, or 24-bit) and RLE8. Every frame is decoded when the clip
// is loaded; an RLE8 frame that is not a key frame paints over the one before it.
class AviClip {
public:
    // False with *error naming the file and what is wrong with it.
    bool Load(const QString& path, QString* error);
    bool Parse(const QByteArray& file, QString* error);

    int FrameCount() const { return int(m_frames.size()); }
    QSize Size() const { return m_size; }
    // Milliseconds between two frames at the stream's rate.
    int FrameIntervalMs() const { return m_intervalMs; }
    // 8-bit clips give indexed images with the clip's palette, 24-bit clips RGB32 images.
    const QImage& Frame(int index) const { return m_frames.at(index); }

private:
    QSize m_size;
    int m_intervalMs = 100;
    QList<QImage> m_frames;
};
