#pragma once

#include "crm_tools/employee_activity/employee_activity_state.h"

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <vector>

// The icon of `categoryIcon`'s name from the kit's sets, in one colour.
[[nodiscard]] QIcon activityIcon(const QString& name, const QColor& color);

// The entries of one page, drawn by one widget: a day header where the day changes, then a card
// per entry with its category badge, title and subtitle, each on one line cut with an ellipsis.
// A hundred entries cost one layout and paint only what is in view.
class ActivityEntryList : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityEntryList(QWidget* parent = nullptr);

    void setRows(std::vector<ActivityRow> rows);
    [[nodiscard]] const std::vector<ActivityRow>& rows() const { return m_rows; }
    // Where entry `index` is drawn, its day header excluded.
    [[nodiscard]] QRect cardRect(int index) const;
    // The title and subtitle as drawn at the present width.
    [[nodiscard]] QString shownTitle(int index) const;
    [[nodiscard]] QString shownSubtitle(int index) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    [[nodiscard]] int textWidth() const;
    [[nodiscard]] const QPixmap& badge(const QString& icon);

    std::vector<ActivityRow> m_rows;
    // Top of each entry's header (or card when it has none) and of its card.
    std::vector<int> m_headerTops;
    std::vector<int> m_cardTops;
    int m_height = 0;
    int m_headerHeight = 0;
    int m_cardHeight = 0;
    QHash<QString, QPixmap> m_badges;
    qreal m_badgeRatio = 0;
};
