/*
 * Supplies the shell browser's special-folder list and the text of Label20. ShellFolderNames
 * builds its fixed table once. GetSpecialFolderPath asks the ShellNamespace for the folder's path
 * and falls back on the folder's item-ID list. ShellFolderNote turns an empty path into one of two
 * explanations, chosen by the folder number.
 */
#include "maintenance/ShellFolders.h"

#include "platform/shell/ShellNamespace.h"

#include <optional>

namespace {

// Above this number the folders came with later versions of the shell.
constexpr int kLastFolderOfOldShells = 21;

}  // namespace

const QList<std::pair<QString, QString>>& ShellFolderNames() {
    // The lambda runs on the first call only; the static then lives for the whole program, so the
    // returned reference stays valid.
    static const QList<std::pair<QString, QString>> names = [] {
        // The combo box shows the rows in this order, and LoadContents opens index 0, so Desktop
        // must stay the first row.
        const std::pair<int, const char*> table[] = {
            {0, "Desktop"},
            {1, "Internet"},
            {2, "Program Groups"},
            {4, "Printers"},
            {5, "Personal"},
            {6, "Favorites"},
            {7, "Startup Menu"},
            {8, "Recent Documents"},
            {9, "Send To"},
            {10, "Recycle Bin"},
            {11, "Start Menu"},
            {16, "Desktop Directory"},
            {17, "My Computer"},
            {18, "Network Neighborhood"},
            {19, "Network Neighborhood Directory"},
            {20, "Fonts"},
            {21, "Document Templates"},
            {22, "Start Menu (All Users)"},
            {23, "Program Groups (All Users)"},
            {24, "Startup Menu (All Users)"},
            {25, "Desktop Directory (All Users)"},
            {26, "Application Data"},
            {27, "Printer Directory"},
            {29, "Non-Localized Startup Menu"},
            {30, "Non-Localized Startup Menu (All Users)"},
            {31, "Favorites (All Users)"},
            {32, "Internet Cache"},
            {33, "Cookies"},
            {34, "History"},
        };
        QList<std::pair<QString, QString>> out;
        for (const auto& [number, name] : table)
            out.append({QString::number(number), QString::fromLatin1(name)});
        return out;
    }();
    return names;
}

QString GetSpecialFolderPath(const ShellNamespace& shell, int nFolder) {
    const QString path = shell.specialFolderPath(nFolder);
    if (!path.isEmpty()) return path;
    const std::optional<QByteArray> list = shell.specialFolderLocation(nFolder);
    // The result is empty when neither the direct path nor the item-ID list yields anything.
    return list ? shell.pathFromIdList(*list) : QString();
}

QString ShellFolderNote(int nFolder, const QString& path) {
    if (!path.isEmpty()) return path;
    // Only an empty path reaches this line. For example, folder 21 gives NoPath and folder 22
    // gives UnknownToShell.
    return nFolder <= kLastFolderOfOldShells ? ShellBrowserTexts::NoPath
                                             : ShellBrowserTexts::UnknownToShell;
}
