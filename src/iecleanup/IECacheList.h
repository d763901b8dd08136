#pragma once

#include <QDialog>

#include <memory>

class CacheEraser;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
struct AppContext;

// "IE Cache Info": the cache eraser. Loading it does all the work before it is first shown:
// it lists the URL cache, hands the cookies to the cookie cleaner, asks whether to delete the
// cache, deletes the other entries and the History folder's items, registers erase.exe to run
// at the next Windows start and offers the cookie cleaner. Then it shows what it deleted.
// Modeless, owned by the main window, a single instance destroyed when closed.
class IECacheList : public QDialog {
    Q_OBJECT
public:
    IECacheList(AppContext& ctx, QWidget* owner);
    ~IECacheList() override;

    // The loading sequence. False when the window is not to be shown: the delete question was
    // answered No, or the cache could not be changed.
    bool Form_Load();

    QGroupBox* Frame1 = nullptr;  // "Cache Files Deleted "
    QListWidget* List1 = nullptr;
    QLabel* Label1 = nullptr;         // "Total Files:"
    QLabel* Label2 = nullptr;         // the number of entries in List1
    QPushButton* Command1 = nullptr;  // "Close this Window"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DeleteEntries();
    void HistoryAndRestart();

    AppContext& m_ctx;
    std::unique_ptr<CacheEraser> m_eraser;
};
