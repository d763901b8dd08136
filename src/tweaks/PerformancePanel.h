#pragma once

#include <QGroupBox>

class QComboBox;
struct AppContext;

// Frame16, "Performance".
class PerformancePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit PerformancePanel(AppContext& ctx, QWidget* parent = nullptr);

    void ShowMemoryInfo();

    QComboBox* Combo2 = nullptr;  // filled by the main window's loading

signals:
    void exitRequested();  // Command2 "Exit"

private:
    AppContext& m_ctx;
};
