/*
 * Cuts system-call text at its first zero and makes sure folder paths end in a backslash.
 */
#include "platform/text/ApiText.h"

QString TrimNull(const QString& startstr) {
    const qsizetype zero = startstr.indexOf(QChar(0));
    return zero < 0 ? startstr : startstr.left(zero);
}

QString QualifyPath(const QString& sPath) {
    return sPath.endsWith(QLatin1Char('\\')) ? sPath : sPath + QLatin1Char('\\');
}
