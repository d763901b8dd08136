#include "ui/frmprogress.h"

#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

QPointer<frmprogress> g_instance;

}  // namespace

frmprogress::frmprogress() : QWidget(nullptr, Qt::Dialog) {
    setObjectName(QStringLiteral("frmprogress"));
    setAttribute(Qt::WA_DeleteOnClose);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // Segments, as the bar of the system's progress control draws them.
    ProgressBar1->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid palette(mid); background: palette(base); padding: 1px; }"
        "QProgressBar::chunk { background: palette(highlight); width: 8px; margin: 0 1px; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(ProgressBar1);
    setFixedSize(320, 48);
}

frmprogress* frmprogress::Show(const QString& caption, int maximum) {
    if (!g_instance) g_instance = new frmprogress;
    g_instance->setWindowTitle(caption);
    // A bar of no items stays empty instead of turning into a busy indicator.
    g_instance->ProgressBar1->setRange(0, qMax(1, maximum));
    g_instance->ProgressBar1->setValue(0);
    g_instance->show();
    g_instance->raise();
    g_instance->repaint();
    return g_instance;
}

frmprogress* frmprogress::Instance() {
    return g_instance;
}

void frmprogress::Unload() {
    delete g_instance;
}

int frmprogress::Value() const {
    return ProgressBar1->value();
}

void frmprogress::SetValue(int value) {
    // The bar repaints itself at once whenever the new value changes its drawing, and only
    // then: a deletion of 100,000 entries does not paint it 100,000 times.
    ProgressBar1->setValue(value);
}
