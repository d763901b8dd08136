#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;
struct AppContext;

// Frame14, "Quorlex's Internet Optimizer".
class OptimizerPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit OptimizerPanel(AppContext& ctx, QWidget* parent = nullptr);

    QComboBox* Combo3 = nullptr;  // filled by the main window's loading
    QLabel* Label23 = nullptr;    // information text, set by the main window's loading

private:
    AppContext& m_ctx;
};
