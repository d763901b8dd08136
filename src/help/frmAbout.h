#pragma once

#include "help/AboutLinks.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About box: title, version, the Windows machine's folder, what the tool is for, credits
// and four links. A link whose address is empty is not shown.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(const QString& appFolder, const QString& machineFolder,
             const AboutLinks& links = AboutLinks::Defaults(), QWidget* parent = nullptr);

    // What a click on a link does: a help page in the help viewer, a web or mail address in the
    // desktop's program for it; any other address is not opened.
    void OpenLink(const QString& address);

    QLabel* picIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblMachine = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* mkcHyperLinks1 = nullptr;
    QLabel* mkcHyperLinks2 = nullptr;
    QLabel* mkcHyperLinks3 = nullptr;
    QLabel* mkcHyperLinks4 = nullptr;
    QFrame* Line1[2] = {};
    QPushButton* cmdOK = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* HyperLink(const QString& name, const QString& caption, const QString& address);

    QString m_appFolder;
};
