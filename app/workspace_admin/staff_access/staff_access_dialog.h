#pragma once

#include "api/json.h"
#include "kit/kit_dialog.h"

#include <QHash>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <functional>

class InputField;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SalesApi;
class StaffAccessDialogState;
class Tag;

// One teammate's access, profile and password, edited by the owner. Closes by itself after a
// successful access save (result true); otherwise its close guard asks before unsaved access
// changes are dropped, and the result is whether the profile was saved meanwhile. No click outside
// closes it.
class StaffAccessDialog : public DialogFrame
{
    Q_OBJECT

public:
    static constexpr int kWidth = 680;
    static constexpr int kLeastHeight = 320;
    static constexpr int kMostHeight = 760;

    StaffAccessDialog(SalesApi& api, const Json& member, QWidget* window);

    [[nodiscard]] StaffAccessDialogState& state() { return *m_state; }
    // The result handed back when the dialog has closed.
    [[nodiscard]] bool outcome() const { return m_outcome; }
    // The card's height for a window of that size.
    [[nodiscard]] static int cardHeight(QSize window);

    // Every close attempt but a successful save comes here: held while busy, asks when dirty.
    QCoro::Task<void> handleClose();
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildNotices();
    void refresh();
    void fitHeight();
    [[nodiscard]] QWidget* actionTile(const QString& key, QWidget* parent);
    QCoro::Task<void> save();
    QCoro::Task<void> resetPassword();
    void finish(bool result);

    StaffAccessDialogState* m_state;
    bool m_outcome = false;
    bool m_asking = false;
    QPointer<QWidget> m_window;
    QWidget* m_scrollBody = nullptr;
    Tag* m_tag = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_reload = nullptr;
    QWidget* m_undoBox = nullptr;
    QLabel* m_undoText = nullptr;
    QPushButton* m_undo = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_loadedPart = nullptr;
    QProgressBar* m_busyBar = nullptr;
    QCheckBox* m_active = nullptr;
    QLineEdit* m_filter = nullptr;
    QToolButton* m_clearFilter = nullptr;
    QWidget* m_privacyBox = nullptr;
    QVBoxLayout* m_catalogue = nullptr;
    QWidget* m_ownerPart = nullptr;
    QWidget* m_editingPart = nullptr;
    QVBoxLayout* m_history = nullptr;
    InputField* m_name = nullptr;
    InputField* m_email = nullptr;
    InputField* m_username = nullptr;
    InputField* m_password = nullptr;
    QPushButton* m_saveProfile = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QHash<QString, QCheckBox*> m_ticks;
    // Rows by permission key, and the group titles with the keys under each.
    QHash<QString, QWidget*> m_rows;
    QList<QPair<QWidget*, QString>> m_groupTitles;
    QHash<QString, QWidget*> m_ownerRows;
};

// Shows the dialog for one member of GET /team over the window of `context` and waits for it;
// after a successful access save it waits for `reload` too.
QCoro::Task<void> editStaffAccess(QWidget* context, SalesApi& api, Json member,
                                  std::function<QCoro::Task<void>()> reload);
