#pragma once

#include <QGroupBox>

struct AppContext;

// Frame18, "Internet Explorer".
class IePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit IePanel(AppContext& ctx, QWidget* parent = nullptr);

signals:
    void exitRequested();  // Command7 "Exit"

private:
    AppContext& m_ctx;
};
