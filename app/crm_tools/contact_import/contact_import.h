/*
 * Declares the dialog that puts controls around a ContactImportState. The state object carries the
 * data and the actions, while this class keeps a pointer to it, the widgets and a few values of
 * its own, such as which preview was last shown. The widget members are plain pointers that start
 * as null, and the public accessors hand out those same pointers for reading and pressing.
 */
#pragma once

#include "api/json.h"
#include "kit/kit_guarded_dialog.h"

#include <QHash>
#include <QList>

#include <vector>

class ContactImportState;
class Dropdown;
class KitPager;
class NabruProgress;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SalesApi;

// The contact import screen: the Google connection and its reading, the preview with its
// filters, the selection, the fields to import and the import's progress. Its result is whether
// any batch was saved, however it is closed; nothing closes it while an import runs.
class ContactImport : public GuardedDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 950;
    static constexpr double kHeightShare = 0.9;

    ContactImport(SalesApi& api, bool isOwner, QWidget* window);
    ~ContactImport() override;

    // Dereferences m_state without a test, so it may be called only while the dialog holds a state
    // object.
    [[nodiscard]] ContactImportState& state() { return *m_state; }
    void reject() override;

    // Controls that tests press and read.
    [[nodiscard]] QPushButton* sourceButton(const QString& key) const { return m_sources.value(key); }
    // These accessors give out the dialog's own widgets, so a pointer taken here must not be used
    // after the dialog is gone.
    [[nodiscard]] QPushButton* importAllButton() const { return m_importAll; }
    [[nodiscard]] QPushButton* importSelectedButton() const { return m_importSelected; }
    [[nodiscard]] QPushButton* pauseButton() const { return m_pause; }
    [[nodiscard]] QLineEdit* searchEdit() const { return m_search; }
    [[nodiscard]] QPushButton* preferencesSection() const { return m_preferencesToggle; }
    // Returns a copy of the list: one taken earlier does not follow later changes to m_rowTicks.
    [[nodiscard]] QList<QCheckBox*> rowTicks() const { return m_rowTicks; }
    [[nodiscard]] QLabel* errorLine() const { return m_error; }
    [[nodiscard]] QLabel* noticeLine() const { return m_notice; }
    [[nodiscard]] QLabel* progressLine() const { return m_progressText; }
    [[nodiscard]] QLabel* readingLine() const { return m_readingText; }
    [[nodiscard]] QWidget* progressBlock() const { return m_progressBlock; }

protected:
    [[nodiscard]] bool writing() const override;
    // Answers false whatever the search field or the selection holds, so neither is reported to
    // the base class as an entry.
    [[nodiscard]] bool holdsEntries() const override { return false; }

private:
    QWidget* buildBody();
    QWidget* buildFooter();
    void refresh();
    void rebuildRows();
    void changePreference(const char* key, Json value);

    ContactImportState* m_state;
    bool m_isOwner;
    bool m_preferencesOpen = false;
    int m_shownPreview = -1;

    QLabel* m_notConfigured = nullptr;
    QLabel* m_connected = nullptr;
    // Looked up by sourceButton; a key that is not in the hash gives null there and adds no entry.
    QHash<QString, QPushButton*> m_sources;
    QLabel* m_waiting = nullptr;
    QLabel* m_reconnect = nullptr;
    NabruProgress* m_busyMark = nullptr;
    QLabel* m_readingText = nullptr;
    QPushButton* m_preferencesToggle = nullptr;
    QWidget* m_preferences = nullptr;
    QCheckBox* m_enabled = nullptr;
    Dropdown* m_interval = nullptr;
    QCheckBox* m_importNew = nullptr;
    QPushButton* m_googleChip = nullptr;
    QPushButton* m_csvChip = nullptr;
    QWidget* m_searchFrame = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    Dropdown* m_mode = nullptr;
    Dropdown* m_label = nullptr;
    QPushButton* m_clearFilters = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clearSelection = nullptr;
    QVBoxLayout* m_rows = nullptr;
    // One shown row of the preview page.
    struct Row
    {
        // The row only points at its widgets, so dropping a Row from the pool deletes none of
        // them.
        QWidget* widget = nullptr;
        QCheckBox* tick = nullptr;
        QLabel* title = nullptr;
        QLabel* details = nullptr;
        QLabel* state = nullptr;
        QLabel* conflict = nullptr;
    };
    // Growing the vector may move its rows, so hold an index rather than the address of a Row
    // across a change of size.
    std::vector<Row> m_rowPool;
    // Held by value, so an item stays readable after the state has replaced its preview.
    std::vector<Json> m_rowItems;
    QList<QCheckBox*> m_rowTicks;
    KitPager* m_pager = nullptr;
    QHash<QString, QPushButton*> m_fieldChips;
    QCheckBox* m_replace = nullptr;

    QLabel* m_notice = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_stopWaiting = nullptr;
    QWidget* m_progressBlock = nullptr;
    NabruProgress* m_importMark = nullptr;
    QLabel* m_retryText = nullptr;
    QLabel* m_pausedText = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_selectedText = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_importAll = nullptr;
    QPushButton* m_importSelected = nullptr;
    QLabel* m_footerHint = nullptr;
};
