#pragma once

#include "api/json.h"

#include <QString>
#include <QWidget>

class QLabel;

// An article's stock snapshot in words: the one line and its explanation lines.
struct StockDescription
{
    QString line;
    QString explanation;  // lines joined by line feeds
    bool shortage = false;
};

// Any value that is not a map reads as an empty snapshot ("Stock unknown").
[[nodiscard]] StockDescription describeStock(const Json& stock);

// The stock line with its explanation as tooltip, and under it when detailed. Keeps no state.
class StockStatus : public QWidget
{
    Q_OBJECT

public:
    StockStatus(const Json& stock, bool detailed = false, QWidget* parent = nullptr);

    void setStock(const Json& stock);
    [[nodiscard]] QLabel* line() const { return m_line; }
    [[nodiscard]] QLabel* explanation() const { return m_explanation; }

private:
    bool m_detailed;
    QLabel* m_line;
    QLabel* m_explanation;
};
