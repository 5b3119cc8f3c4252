#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <vector>

// One part of a segmented switch: the value it stands for, its text and an optional mark.
struct KitSegment
{
    QString value;
    QString text;
    QIcon icon;
};

// Two or more joined segments of which the current one is marked: a switch between a few views
// or modes. Choosing another segment announces its value; setting the value from outside only
// marks it.
class KitSegments : public QWidget
{
    Q_OBJECT

public:
    KitSegments(std::vector<KitSegment> segments, const QString& current, QWidget* parent = nullptr);

    [[nodiscard]] QString current() const { return m_current; }
    void setCurrent(const QString& value);
    void setText(const QString& value, const QString& text);
    // The segment's button (identity "segment-" followed by its value), or none.
    [[nodiscard]] QPushButton* segment(const QString& value) const;
    [[nodiscard]] int count() const { return int(m_buttons.size()); }

signals:
    void chosen(const QString& value);

private:
    void mark();

    std::vector<QPushButton*> m_buttons;
    QString m_current;
};
