#pragma once

#include <QList>

#include <utility>

// What a widget measured at the last few widths a layout asked about: layouts ask the same widths
// again on every pass, and measuring is the costly part. The latest asked comes first.
template <class Value, int Kept>
class WidthMemo
{
public:
    template <class Measure>
    const Value& at(int width, Measure&& measure)
    {
        for (qsizetype i = 0; i < m_known.size(); ++i) {
            if (m_known[i].first != width) continue;
            if (i > 0) m_known.move(i, 0);
            return m_known.front().second;
        }
        if (m_known.size() >= Kept) m_known.removeLast();
        m_known.prepend({width, std::forward<Measure>(measure)(width)});
        return m_known.front().second;
    }
    void clear() { m_known.clear(); }

private:
    QList<std::pair<int, Value>> m_known;
};
