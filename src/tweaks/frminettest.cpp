/*
 * Builds the non-modal "Internet Optimizer Test" dialog: a centred waiting text above an
 * auto-playing clip from the application's folder. The dialog has a fixed size, taken from its
 * contents but never smaller than 340 by 150.
 */
#include "tweaks/frminettest.h"

#include "ui/AviPlayer.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Internet Optimizer Test");
const QString WaitText = QStringLiteral("Please wait.  Internet tests are in progress.....");
const QString ClipName = QStringLiteral("transmit between computers.avi");

}  // namespace

frminettest::frminettest(const QString& appFolder, QWidget* owner) : QDialog(owner) {
    setWindowTitle(Caption);
    // Because the dialog is non-modal, showing it does not block its owner's window.
    setModal(false);

    Label1 = new QLabel(WaitText, this);
    Label1->setAlignment(Qt::AlignCenter);
    Animation1 = new AviPlayer(this);
    // Pure magenta is set as the clip's transparent colour.
    Animation1->SetTransparentColor(QColor(255, 0, 255));
    Animation1->SetTransparent(true);
    Animation1->SetAutoPlay(true);
    Animation1->SetCenter(true);
    // The window is only something to look at while the tests run; a missing clip must not
    // stop them.
    if (!Animation1->Open(appFolder + u'/' + ClipName))
        qWarning("%s", qPrintable(Animation1->LastError()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    // A stretch factor of 1 gives the clip any height the label leaves over.
    layout->addWidget(Animation1, 1);
    // The size is at least 340 by 150, larger when the contents need it, and fixed so the window
    // cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(340, 150)));
}
