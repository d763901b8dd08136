/*
 * Builds the About dialog. At the top are the icon, title, version, machine folder and
 * description. Below come a credit with three links, then the Qt credit and notice, with a fourth
 * link beside OK. Every link label sends its clicks to OpenLink, which hands help-file addresses
 * to HTMLHelp and opens only web and mail addresses on the desktop. The dialog's width is fixed at
 * 380, and the machine line is shortened to fit once the layout has settled.
 */
#include "help/frmAbout.h"

#include "help/HTMLHelp.h"
#include "platform/machine/AppInfo.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Prefix of addresses that point into a help file, matched in OpenLink without regard to letter
// case.
const QLatin1String kHelpScheme("ms-its:");

const QString kSpyAdsCredit = QStringLiteral(
    "The IE Spy Ads site list comes from EasyList and EasyPrivacy by the EasyList authors "
    "(https://easylist.to/), licensed GPL-3+ or CC-BY-SA-3.0+.");
// %1 receives the version of the Qt library the program runs with, from qVersion.
const QString kQtCredit =
    QStringLiteral("The user interface is built with Qt %1, with our thanks to its makers.");
const QString kQtNotice = QStringLiteral(
    "Qt is Copyright (C) The Qt Company Ltd. and other contributors, licensed under the GNU "
    "LGPL version 3.");
const QString kQtAddress = QStringLiteral("www.qt.io");

// A sunken horizontal rule; two of them divide the dialog into its three sections.
QFrame* Line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

// A label that shows its caption underlined and opens its address when clicked; hidden when it
// has no address.
QLabel* frmAbout::HyperLink(const QString& name, const QString& caption, const QString& address) {
    auto* link = new QLabel(this);
    link->setObjectName(name);
    link->setTextFormat(Qt::RichText);
    // Address and caption are HTML-escaped, so a quote in the address cannot end the href early.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(address.toHtmlEscaped(), caption.toHtmlEscaped()));
    // The label does not open links itself; linkActivated routes every click through OpenLink.
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    link->setToolTip(address);
    link->setAccessibleName(caption);
    link->setVisible(!address.isEmpty());
    connect(link, &QLabel::linkActivated, this, &frmAbout::OpenLink);
    return link;
}

void frmAbout::OpenLink(const QString& address) {
    // For example, "ms-its:guide.chm::/start.htm" gives file "guide.chm", taken from the program's
    // folder, and topic "/start.htm". Without "::" the whole rest is the file and the topic is
    // empty.
    if (address.startsWith(kHelpScheme, Qt::CaseInsensitive)) {
        const QString rest = address.mid(kHelpScheme.size());
        const qsizetype sep = rest.indexOf(QLatin1String("::"));
        QString file = sep < 0 ? rest : rest.left(sep);
        if (QFileInfo(file).isRelative()) file = QDir(m_appFolder).filePath(file);
        HTMLHelp help;
        help.CHMFile = file;
        help.HHTopicURL = sep < 0 ? QString() : rest.mid(sep + 2);
        help.HHDisplayTopicURL();
        return;
    }
    // Other addresses open only for http, https or mailto; anything else, such as a local file, is
    // ignored.
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}

frmAbout::frmAbout(const QString& appFolder, const QString& machineFolder, const AboutLinks& links,
                   QWidget* parent)
    : QDialog(parent), m_appFolder(appFolder) {
    // Closing deletes the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("About ") + AppInfo::Title);

    picIcon = new QLabel(this);
    // The logo is drawn into a transparent 48 by 48 pixmap. If it cannot be read, the label stays
    // empty but keeps its fixed size, so the text column does not move.
    QSvgRenderer logo(appFolder + QStringLiteral("/icons/logo.svg"));
    if (logo.isValid()) {
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        logo.render(&p);
        p.end();
        picIcon->setPixmap(pixmap);
    }
    picIcon->setFixedSize(48, 48);

    lblTitle = new QLabel(AppInfo::Title, this);
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    lblVersion = new QLabel(QStringLiteral("Version ") + AppInfo::Version(), this);
    // Which machine the tool works on; a long folder is shortened in the middle, whole in the tip.
    lblMachine = new QLabel(this);
    lblMachine->setObjectName(QStringLiteral("lblMachine"));
    lblMachine->setToolTip(machineFolder);
    lblMachine->setAccessibleName(QStringLiteral("Windows machine"));
    lblMachine->setAccessibleDescription(machineFolder);
    lblDescription = new QLabel(QStringLiteral("A program for Windows 98 and ME"), this);
    lblDisclaimer = new QLabel(kSpyAdsCredit, this);
    lblDisclaimer->setWordWrap(true);
    Label1 = new QLabel(kQtCredit.arg(QString::fromLatin1(qVersion())), this);
    Label1->setWordWrap(true);
    Label2 = new QLabel(kQtNotice, this);
    Label2->setWordWrap(true);

    mkcHyperLinks1 =
        HyperLink(QStringLiteral("mkcHyperLinks1"), QStringLiteral("Support"), links.support);
    mkcHyperLinks2 = HyperLink(QStringLiteral("mkcHyperLinks2"), QStringLiteral("Quorlex WebSite"),
                               links.webSite);
    mkcHyperLinks3 = HyperLink(QStringLiteral("mkcHyperLinks3"), QStringLiteral("IE Spy Ad Site"),
                               links.spyAdSite);
    // The controls maker's link shows its own address; Qt's while it leads to the manual.
    const QString makerHost = QUrl(links.controlsMaker).host();
    // The caption is the host part of the maker's address, falling back to kQtAddress when there
    // is no host.
    mkcHyperLinks4 = HyperLink(QStringLiteral("mkcHyperLinks4"),
                               makerHost.isEmpty() ? kQtAddress : makerHost, links.controlsMaker);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);

    auto* head = new QGridLayout;
    head->addWidget(picIcon, 0, 0, 4, 1, Qt::AlignTop);
    head->addWidget(lblTitle, 0, 1);
    head->addWidget(lblVersion, 1, 1);
    head->addWidget(lblMachine, 2, 1);
    head->addWidget(lblDescription, 3, 1);
    head->setColumnStretch(1, 1);
    head->setHorizontalSpacing(14);

    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(mkcHyperLinks1);
    linkRow->addStretch(1);
    linkRow->addWidget(mkcHyperLinks2);
    linkRow->addStretch(1);
    linkRow->addWidget(mkcHyperLinks3);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(mkcHyperLinks4);
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    Line1[0] = Line(this);
    Line1[1] = Line(this);
    layout->addWidget(Line1[0]);
    layout->addWidget(lblDisclaimer);
    layout->addLayout(linkRow);
    layout->addWidget(Line1[1]);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addLayout(bottom);
    // Fixing the width and activating the layout first lets the width and margins below be read as
    // they will be shown.
    setFixedWidth(380);
    layout->activate();
    // The machine text may use the dialog width less both margins, the 48-pixel icon and the
    // 14-pixel spacing. With margins of 9 that is 380 - 18 - 48 - 14 = 300 pixels, and longer text
    // has its middle replaced by an ellipsis.
    lblMachine->setText(lblMachine->fontMetrics().elidedText(
        QStringLiteral("Windows machine: ") + machineFolder, Qt::ElideMiddle,
        width() - layout->contentsMargins().left() - layout->contentsMargins().right() -
            picIcon->width() - head->horizontalSpacing()));
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    // OK is both the default and the cancel button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // Any of these three keys closes the dialog, which WA_DeleteOnClose then deletes; other
        // keys go to QDialog as usual.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
