#pragma once

#include "ui/AviClip.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small animation control: plays an AviClip at its stream rate, looping. With transparency on,
// pixels of the transparent colour let the window behind them show through.
class AviPlayer : public QWidget {
    Q_OBJECT
public:
    explicit AviPlayer(QWidget* parent = nullptr);

    // Loads the clip and, with auto-play on, starts it. False with LastError() naming the file.
    bool Open(const QString& path);
    void Play();
    void Stop();
    bool IsPlaying() const { return m_timer.isActive(); }
    const QString& LastError() const { return m_error; }

    void SetTransparentColor(const QColor& colour);
    void SetTransparent(bool on);
    void SetAutoPlay(bool on) { m_autoPlay = on; }
    void SetCenter(bool on);

    const AviClip& Clip() const { return m_clip; }
    int CurrentFrame() const { return m_frame; }
    // The current frame as it is painted, transparency applied.
    QImage CurrentImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Advance();

    AviClip m_clip;
    QString m_error;
    QTimer m_timer;
    int m_frame = 0;
    QColor m_transparentColor = QColor(255, 0, 255);
    bool m_transparent = false;
    bool m_autoPlay = false;
    bool m_center = false;
};
