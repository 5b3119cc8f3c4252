/*
 * A row with a previous and a next button at the edges and the page text centred between two equal
 * stretches. A click only emits pageAsked; the text and the buttons change when setPlace is called
 * with the new place.
 */
#include "kit/kit_pager.h"

#include "kit/kit_buttons.h"
#include "kit/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

KitPager::KitPager(const KitPagerSetup& setup, QWidget* parent)
    : QWidget(parent), m_previous(outlinedButton(setup.previousText, this)), m_next(outlinedButton(setup.nextText, this)),
      m_page(caption(QString(), this))
{
    setObjectName(setup.name);
    // With `parts` as "orders" the button is named "orders-previous".
    m_previous->setObjectName(setup.parts + QStringLiteral("-previous"));
    m_next->setObjectName(setup.parts + QStringLiteral("-next"));
    m_page->setObjectName(setup.parts + QStringLiteral("-page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_previous);
    row->addStretch(1);
    row->addWidget(m_page);
    row->addStretch(1);
    row->addWidget(m_next);
    connect(m_previous, &QPushButton::clicked, this, [this] { emit pageAsked(Step::previous); });
    connect(m_next, &QPushButton::clicked, this, [this] { emit pageAsked(Step::next); });
}

void KitPager::setPlace(const KitPagerPlace& place)
{
    m_page->setText(place.text);
    // While busy both buttons are off, so no second page can be asked for by click.
    m_previous->setEnabled(place.canGoPrevious && !place.busy);
    m_next->setEnabled(place.canGoNext && !place.busy);
}
