#include "kit/kit_key_rows.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

// Room kept above and below a focused row as it scrolls into view.
constexpr int kVisibleMargin = 8;

bool plainKey(const QKeyEvent& key)
{
    return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A widget Tab stops at: one that takes Tab focus itself, or a compound control that hands it to
// its proxy. A popup's widgets belong to another window.
bool isStop(const QWidget* widget, const QWidget* window)
{
    if (widget->window() != window) return false;
    const QWidget* taker = widget->focusProxy() ? widget->focusProxy() : widget;
    return (taker->focusPolicy() & Qt::TabFocus) != 0;
}

// Puts `second` right after `first`, each widget alone: Qt's own call stands a compound control in
// for its proxy, which would leave the control itself, still a Tab stop, where it was.
void orderAfter(QWidget* first, QWidget* second)
{
    struct Bare
    {
        QWidget* widget;
        QPointer<QWidget> proxy;
        Qt::FocusPolicy policy;
    };
    std::vector<Bare> bared;
    for (QWidget* widget : {first, second}) {
        bared.push_back({widget, widget->focusProxy(), widget->focusPolicy()});
        if (widget->focusProxy()) widget->setFocusProxy(nullptr);
        if (widget->focusPolicy() == Qt::NoFocus) widget->setFocusPolicy(Qt::TabFocus);
    }
    QWidget::setTabOrder(first, second);
    for (const Bare& bare : bared) {
        bare.widget->setFocusPolicy(bare.policy);
        if (bare.proxy) bare.widget->setFocusProxy(bare.proxy);
    }
}

// The nearest stop before the place, outside it.
QWidget* stopBefore(QWidget* place)
{
    for (QWidget* widget = place->previousInFocusChain(); widget && widget != place; widget = widget->previousInFocusChain())
        if (isStop(widget, place->window()) && !place->isAncestorOf(widget)) return widget;
    return nullptr;
}

} // namespace

QWidget* placeStopsAfter(QWidget* before, QWidget* root)
{
    const QWidget* window = root->window();
    QList<QWidget*> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>())
        if (child->window() == window) widgets << child;
    // Every widget moves, in the order made, so compound controls keep their children behind them;
    // their proxies are laid aside meanwhile, since setting one moves the control.
    std::vector<std::pair<QWidget*, QPointer<QWidget>>> proxies;
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->focusProxy()) continue;
        proxies.emplace_back(widget, widget->focusProxy());
        widget->setFocusProxy(nullptr);
    }
    for (QWidget* widget : std::as_const(widgets)) {
        if (widget == before) continue;
        if (before) orderAfter(before, widget);
        before = widget;
    }
    for (const auto& [widget, proxy] : proxies)
        if (proxy) widget->setFocusProxy(proxy);
    return before;
}

void placeInTabOrder(QWidget* place, const QLayout* layout)
{
    QWidget* before = stopBefore(place);
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget()) before = placeStopsAfter(before, widget);
}

KeyRowList::KeyRowList(QWidget* place) : QObject(place), m_place(place)
{
    // The rows carry focus; the area itself would be a stop that shows nothing.
    if (qobject_cast<QScrollArea*>(place)) place->setFocusPolicy(Qt::NoFocus);
}

void KeyRowList::setEntry(QWidget* entry)
{
    if (m_entry) m_entry->removeEventFilter(this);
    m_entry = entry;
    if (entry) entry->installEventFilter(this);
}

void KeyRowList::setColumns(std::function<int()> columns)
{
    m_columns = std::move(columns);
}

int KeyRowList::columns() const
{
    return m_columns ? std::max(1, m_columns()) : 1;
}

std::optional<int> KeyRowList::step(int index, int key) const
{
    const int across = columns();
    const bool grid = bool(m_columns);
    switch (key) {
    case Qt::Key_Down: {
        if (index + across < count()) return index + across;
        // From a full row above a shorter last one, to the last row's end.
        if (index / across < (count() - 1) / across) return count() - 1;
        return index;
    }
    case Qt::Key_Up:
        if (index >= across) return index - across;
        return m_entry ? -1 : index;
    case Qt::Key_Left:
        if (!grid) return std::nullopt;
        return index > 0 ? index - 1 : index;
    case Qt::Key_Right:
        if (!grid) return std::nullopt;
        return index + 1 < count() ? index + 1 : index;
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return count() - 1;
    default:
        return std::nullopt;
    }
}

void KeyRowList::clear()
{
    const QWidget* focused = m_place->window()->focusWidget();
    m_refocus = false;
    for (const Entry& entry : m_rows) {
        if (!entry.row) continue;
        if (focused && (entry.row == focused || entry.row->isAncestorOf(focused))) m_refocus = true;
        entry.row->removeEventFilter(this);
        // A row on its way out is no stop, nor a place to order the new rows by.
        entry.row->setFocusPolicy(Qt::NoFocus);
    }
    m_rows.clear();
    // New rows without focus among them start the list again from the top.
    if (!m_refocus) m_current = 0;
}

void KeyRowList::add(QWidget* row, KeyRowActions actions)
{
    const int index = count();
    m_rows.push_back({row, std::move(actions)});
    row->installEventFilter(this);
    // In Tab order where the list stands, whatever the order the rows were made in.
    row->setFocusPolicy(Qt::ClickFocus);
    m_lastPlaced = placeStopsAfter(index == 0 ? stopBefore(m_place) : m_lastPlaced.data(), row);
    // One stop for the whole list: the current row, or the nearest above it while it is still to come.
    if (index <= m_current) {
        if (index > 0) m_rows[index - 1].row->setFocusPolicy(Qt::ClickFocus);
        row->setFocusPolicy(Qt::StrongFocus);
    }
    if (m_refocus && index == m_current) {
        m_refocus = false;
        row->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* KeyRowList::row(int index) const
{
    return index >= 0 && index < count() ? m_rows[index].row.data() : nullptr;
}

void KeyRowList::focusRow(int index)
{
    const int at = std::clamp(index, 0, count() - 1);
    QWidget* target = row(at);
    if (!target) return;
    // The stop first, so whatever follows focus sees a row Tab would reach.
    makeCurrent(at);
    target->setFocus(Qt::TabFocusReason);
}

void KeyRowList::open(int index) const
{
    if (index < 0 || index >= count()) return;
    const KeyRowActions& actions = m_rows[index].actions;
    if (actions.open) actions.open();
    else if (actions.tick) actions.tick();
}

int KeyRowList::indexOf(const QObject* row) const
{
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [row](const Entry& entry) { return entry.row == row; });
    return found == m_rows.end() ? -1 : int(found - m_rows.begin());
}

void KeyRowList::makeCurrent(int index)
{
    m_current = index;
    for (int i = 0; i < count(); ++i)
        if (m_rows[i].row) m_rows[i].row->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
}

bool KeyRowList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_entry) {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // A list put away (another view of the same page) leaves Down to the field.
        if (key->key() != Qt::Key_Down || !plainKey(*key) || !row(0) || !row(0)->isVisible()) return false;
        focusRow(0);
        return true;
    }
    const int index = indexOf(watched);
    if (index < 0) return false;
    if (event->type() == QEvent::FocusIn) {
        makeCurrent(index);
        QWidget* row = m_rows[index].row;
        for (QWidget* up = row->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(row, 0, kVisibleMargin);
                break;
            }
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!plainKey(*key)) return false;
    if (const std::optional<int> to = step(index, key->key())) {
        if (*to < 0) m_entry->setFocus(Qt::BacktabFocusReason);
        else if (*to != index) focusRow(*to);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!key->isAutoRepeat()) open(index);
        return true;
    case Qt::Key_Space:
        if (!key->isAutoRepeat() && m_rows[index].actions.tick) m_rows[index].actions.tick();
        return true;
    default:
        return false;
    }
}
