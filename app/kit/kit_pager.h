#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// What a pager row is called and what its buttons say: the row's object name, and the stem of
// its parts' names ("<parts>-previous", "<parts>-page", "<parts>-next").
struct KitPagerSetup
{
    QString name;
    QString parts;
    QString previousText = QStringLiteral("Previous");
    QString nextText = QStringLiteral("Next");
};

// Where the list stands: the page text and which ways it may move. While busy neither button
// moves it.
struct KitPagerPlace
{
    QString text;
    bool canGoPrevious = false;
    bool canGoNext = false;
    bool busy = false;
};

// The row under a paged list: the previous button at the start, the page text centred, the next
// button at the end. A click asks for the page; the list's state moves and tells the row where it
// stands.
class KitPager : public QWidget
{
    Q_OBJECT

public:
    enum class Step { previous, next };
    Q_ENUM(Step)

    explicit KitPager(const KitPagerSetup& setup, QWidget* parent = nullptr);

    void setPlace(const KitPagerPlace& place);

    [[nodiscard]] QPushButton* previousButton() const { return m_previous; }
    [[nodiscard]] QPushButton* nextButton() const { return m_next; }
    [[nodiscard]] QLabel* pageLabel() const { return m_page; }

signals:
    void pageAsked(KitPager::Step step);

private:
    QPushButton* m_previous;
    QPushButton* m_next;
    QLabel* m_page;
};
