/*
 * Lays a frameless modal dialog over the window it was opened from and keeps it there. The
 * constructor puts the bar and a divider in one column, where setBody() later adds the body, and
 * watches the window through an event filter, so that its moves and resizes run cover() again. The
 * back button, the shortcut and keyPressEvent() all end in reject().
 */
#include "kit/kit_full_page.h"

#include "kit/kit_buttons.h"
#include "kit/kit_cover_focus.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

FullPage::FullPage(const QString& title, QWidget* from)
    : QDialog(from ? from->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog),
      m_window(from ? from->window() : nullptr)
{
    setObjectName(QStringLiteral("full-page"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tone(Palette::page));
    setPalette(palette);

    m_column = column(this);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("full-page-bar"));
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, tone(Palette::surface));
    bar->setPalette(barPalette);
    m_bar = line(bar, Space::s);
    m_bar->setContentsMargins(Space::m, Space::s, Space::l, Space::s);
    m_back = iconButton(markIcon(Mark::ChevronLeft, tone(Palette::primary)), QStringLiteral("Back"), bar);
    m_back->setObjectName(QStringLiteral("full-page-back"));
    m_title = titleText(title, {.size = TextSize::heading}, bar);
    m_title->setObjectName(QStringLiteral("full-page-title"));
    m_bar->addWidget(m_back);
    m_bar->addWidget(m_title, 1);
    m_column->addWidget(bar);
    m_column->addWidget(divider(this));
    connect(m_back, &QToolButton::clicked, this, &QDialog::reject);

    // A focused button takes the arrow keys before the page would see them.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // Fires while focus is on the page or on a widget inside it, so the key works from the body
    // too.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &QDialog::reject);
    if (m_window) m_window->installEventFilter(this);
    cover();
}

void FullPage::setTitle(const QString& title) { m_title->setText(title); }

QString FullPage::title() const { return m_title->text(); }

void FullPage::setBody(QWidget* body)
{
    // Deletion waits for the event loop, so the old body can be replaced from one of its own
    // signal handlers. The new body must not be null.
    if (m_body) m_body->deleteLater();
    m_body = body;
    body->setParent(this);
    m_column->addWidget(body, 1);
}

void FullPage::addAction(QWidget* action) { m_bar->addWidget(action); }

void FullPage::cover()
{
    // The geometry of a top-level window leaves out its frame, so a system title bar stays
    // uncovered. With no window to follow, the page keeps its own size.
    if (m_window) setGeometry(m_window->geometry());
}

bool FullPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) cover();
    return QDialog::eventFilter(watched, event);
}

void FullPage::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // QDialog may position itself while showing, so covering comes after the base call.
    cover();
    // After the body has laid out what it shows first.
    QTimer::singleShot(0, this, [this] {
        const QWidget* now = QApplication::focusWidget();
        // Focus that the body has already placed inside the page is kept.
        if (now && isAncestorOf(now)) return;
        if (QWidget* first = firstFocusWithin(this)) first->setFocus(Qt::OtherFocusReason);
    });
}

bool FullPage::focusNextPrevChild(bool next)
{
    focusRoundWithin(this, next);
    // Reporting the move as done keeps Qt from passing Tab on to a parent.
    return true;
}

void FullPage::keyPressEvent(QKeyEvent* event)
{
    // Alt must be the only modifier; other keys go to QDialog, which turns Escape into reject().
    if (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
