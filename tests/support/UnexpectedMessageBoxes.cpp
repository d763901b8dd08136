/*
 * Puts a failing responder in place when the application starts. Every message box that reaches it
 * is recorded and reported as a failure of the running test, or ends the process when no test
 * function runs. The box is still answered, so the caller does not wait.
 */
#include "support/UnexpectedMessageBoxes.h"

#include "ui/modDialogs.h"

#include <QCoreApplication>
#include <QTest>

namespace UnexpectedMessageBoxes {

namespace {

QStringList& Texts() {
    static QStringList texts;
    return texts;
}

}  // namespace

int Answer(QMessageBox&, const QString& text, int flags, const QString& title) {
    Texts().append(text);
    const QByteArray message =
        QStringLiteral("unexpected message box \"%1\": %2").arg(title, text).toLocal8Bit();
    // qFail only records the failure and returns, so the box still gets an answer below.
    if (QTest::currentTestFunction())
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    else
        qFatal("%s", message.constData());
    const int buttons = flags & 0x0F;
    return (buttons == modDialogs::vbYesNo || buttons == modDialogs::vbYesNoCancel)
               ? int(modDialogs::vbYes)
               : int(modDialogs::vbOK);
}

const QStringList& Shown() {
    return Texts();
}

}  // namespace UnexpectedMessageBoxes

namespace {

void InstallUnexpectedMessageBoxes() {
    modDialogs::SetResponder(UnexpectedMessageBoxes::Answer);
}

}  // namespace

// Runs the installer when the QCoreApplication is constructed, before any test function.
Q_COREAPP_STARTUP_FUNCTION(InstallUnexpectedMessageBoxes)
