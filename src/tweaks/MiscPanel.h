#pragma once

#include <QGroupBox>

struct AppContext;

// Frame17, "Miscellaneous".
class MiscPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit MiscPanel(AppContext& ctx, QWidget* parent = nullptr);

signals:
    void exitRequested();  // Command5 "Exit"

private:
    AppContext& m_ctx;
};
