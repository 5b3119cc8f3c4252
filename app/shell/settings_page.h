#pragma once

#include "kit/section_registry.h"
#include "workspace_admin/settings_model.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class Dropdown;
class FieldFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SettingsPageState;

// Section 9: the categories of what a user may adjust, the search over them, the overview and
// one category's page at a time. Wide (from 950) a list of the categories stands on the left;
// narrower a drop-down takes its place.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kListFrom = 950;
    static constexpr int kWideMarginFrom = 700;
    static constexpr int kListWidth = 224;
    static constexpr int kColumnMax = 1000;

    explicit SettingsPage(const SectionContext& context, QWidget* parent = nullptr);

    [[nodiscard]] SettingsPageState& state() const { return *m_state; }
    // Takes the keyboard focus from any field, then selects the category.
    void choose(const QString& key);
    [[nodiscard]] QScrollArea* mainColumn() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QWidget* searchField();
    void redraw();
    void drawList(const std::vector<SettingsCategory>& visible);
    void drawPicker(const std::vector<SettingsCategory>& visible);
    void drawOverview(const std::vector<SettingsCategory>& visible);
    void drawCategory(const std::vector<SettingsCategory>& visible);
    void followState();
    void arrange();
    [[nodiscard]] QWidget* content(const QString& key);
    [[nodiscard]] QWidget* connections();
    [[nodiscard]] QWidget* helpPanel();
    void restoreScroll();

    SectionContext m_context;
    SettingsPageState* m_state;
    QVBoxLayout* m_outer;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    Dropdown* m_picker = nullptr;
    QWidget* m_pickerRow = nullptr;
    QWidget* m_list;
    QVBoxLayout* m_listEntries;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_main;
    QWidget* m_overview = nullptr;
    QWidget* m_category = nullptr;
    QWidget* m_errorRow;
    QLabel* m_error;
    QWidget* m_progress;
    // What the shown overview and category page were built for.
    QString m_overviewFor;
    QString m_categoryFor;
    // Scroll positions of the main column by "settings-" and the selected key.
    QHash<QString, int> m_scrollPositions;
    QString m_scrollKey;
};

// The shell's page for section 9.
[[nodiscard]] QWidget* makeSettingsPage(const SectionContext& context, QWidget* parent);
