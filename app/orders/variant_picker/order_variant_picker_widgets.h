#pragma once

#include "kit/kit_text.h"

#include <QIcon>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class ItemPhotoThumb;
class SalesApi;
struct ThumbPhoto;

// The marks of the variant picker that the kit lacks.
enum class PickerMark { QrCode, Scanner, Warning, Plus, Minus };
[[nodiscard]] QIcon pickerIcon(PickerMark mark, const QColor& color);

// A tag with round ends, for the availability policy.
class PillTag : public Tag
{
    Q_OBJECT

public:
    PillTag(const QString& text, const QColor& color, const QColor& background, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One tile of the quick size grid: the label on top (a tap toggles it) and minus, count, plus.
// Green while its count is above 0, grey otherwise.
class QuickSizeTile : public QWidget
{
    Q_OBJECT

public:
    QuickSizeTile(const QString& label, std::function<void()> minus, std::function<void()> plus,
                  std::function<void()> tap, QWidget* parent = nullptr);

    void setCount(qint64 count);
    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] QString label() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_text;
    qint64 m_count = -1;
    QLabel* m_label;
    QLabel* m_countLabel;
    QToolButton* m_minus;
    QToolButton* m_plus;
};

[[nodiscard]] QuickSizeTile* buildQuickSizeTile(qint64 count, const QString& label, std::function<void()> minus,
                                                std::function<void()> plus, std::function<void()> tap);

// One photo of the strip: its small picture and label, framed thicker in green while shown large.
class PickerPhotoItem : public QWidget
{
    Q_OBJECT

public:
    PickerPhotoItem(SalesApi& api, const ThumbPhoto& photo, const QString& label, std::function<void()> tap,
                    QWidget* parent = nullptr);

    void setCurrent(bool current);
    [[nodiscard]] bool current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_current = false;
};
