#pragma once

#include <QLayout>
#include <QList>

// A layout that keeps its items in one list, in the order they were added, and deletes them when
// it goes; the layouts built on it only arrange them.
class ItemListLayout : public QLayout
{
    Q_OBJECT

public:
    explicit ItemListLayout(QWidget* parent = nullptr);
    ~ItemListLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

protected:
    [[nodiscard]] const QList<QLayoutItem*>& items() const { return m_items; }

private:
    QList<QLayoutItem*> m_items;
};
