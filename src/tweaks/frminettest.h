#pragma once

#include <QDialog>

class AviPlayer;
class QLabel;

// "Internet Optimizer Test": the waiting window shown while the optimizer's echo requests run,
// with the clip of data moving between two computers.
class frminettest : public QDialog {
    Q_OBJECT
public:
    // appFolder: the application's folder, which holds the clip.
    explicit frminettest(const QString& appFolder, QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    AviPlayer* Animation1 = nullptr;
};
