#pragma once

#include <QString>
#include <QWidget>

class PropertyBag;
class ShellNamespace;

// The folder picker: wraps the shell's folder browser dialog for the windows that let the user
// choose a folder. Its properties are saved with the form hosting it; it always keeps its size
// of 705 x 465 twips.
class XQBrowseFolders : public QWidget {
    Q_OBJECT
public:
    // A new instance: Style 0 (the desktop), Caption "Please select a directory:", no status
    // line, OK enabled, no status text, no initial folder.
    explicit XQBrowseFolders(const ShellNamespace& shell, QWidget* parent = nullptr);

    // The special folder at which the dialog's tree is rooted.
    int Style() const { return m_Style; }
    void setStyle(int value);
    // The text at the top of the dialog; none when empty.
    QString Caption() const { return m_Caption; }
    void setCaption(const QString& value);
    bool ShowStatus() const { return m_ShowStatus; }
    void setShowStatus(bool value);
    // Also takes effect in an open dialog at its next selection change.
    bool EnableOK() const { return m_EnableOK; }
    void setEnableOK(bool value);
    // Also takes effect in an open dialog at its next selection change.
    QString StatusText() const { return m_StatusText; }
    void setStatusText(const QString& value);
    // The folder selected when the dialog opens.
    QString InitialDir() const { return m_InitialDir; }
    void setInitialDir(const QString& value);

    // Shows the dialog owned by hWnd_Of_Owner and returns the chosen folder's DOS path; empty
    // when the user cancels, when the folder has no path, when EnableOK is false at the end, or
    // when another folder dialog is open already.
    QString BrowseFolders(QWidget* hWnd_Of_Owner);
    // The path of the special folder numbered Style; empty when it has none.
    QString Path() const;

    // The host form's saved properties: written under "Style", "Caption", "StatusText",
    // "InitialDir", "ShowStatus" and "EnableOK" in this order; a missing key reads as 0, empty,
    // false for ShowStatus and true for EnableOK.
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The dialog's callback raises the event through this.
    void RaiseSelectionChanged(const QString& CurrentPath);

    static constexpr int kWidthTwips = 705;
    static constexpr int kHeightTwips = 465;

signals:
    // The selection in the open dialog changed; a handler may set EnableOK and StatusText,
    // which the dialog applies right after.
    void SelectionChanged(const QString& CurrentPath);
    // A property changed: the host's saved properties are out of date.
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ShellNamespace& m_shell;
    int m_Style = 0;
    QString m_Caption;
    bool m_ShowStatus = false;
    bool m_EnableOK = true;
    QString m_StatusText;
    QString m_InitialDir;
};
