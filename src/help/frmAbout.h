#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The About box: title, version, the Windows machine's folder, what the tool is for, credits
// and four web links.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    frmAbout(const QString& appFolder, const QString& machineFolder, QWidget* parent = nullptr);

    // The web addresses behind the links.
    static const QString SupportUrl;
    static const QString FamilyUrl;
    static const QString SpyAdListUrl;
    static const QString ControlsMakerUrl;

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
};
