/*
 * Offers two rate formats in a combo box and shows an explanatory note while the coded one is
 * selected. The item data, not the visible text, is the value that setValue takes and that value()
 * and the callback give back.
 */
#include "api/rate_format_picker.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Serves both as the item's data and as the value showNote compares with, so the two cannot drift
// apart.
constexpr auto kDrovexCode = "drovex_code";

} // namespace

RateFormatPicker::RateFormatPicker(const QString& value, bool enabled, Change onChanged, QWidget* parent)
    : QWidget(parent), m_choice(new QComboBox(this)), m_note(new QLabel(this)), m_onChanged(std::move(onChanged))
{
    auto* label = new QLabel(QStringLiteral("Rate format for this share"), this);
    label->setBuddy(m_choice);
    m_choice->setObjectName(QStringLiteral("share-rate-format"));
    m_choice->addItem(QStringLiteral("Plain rate"), QStringLiteral("plain"));
    m_choice->addItem(QStringLiteral("Drovex price code"), QString::fromLatin1(kDrovexCode));
    m_choice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_note->setText(QStringLiteral(
        "Uses the Drovex coding scheme. Coded rates round to whole rupees; saved prices stay unchanged."));
    m_note->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(m_choice);
    layout->addWidget(m_note);

    setValue(value);
    setChoiceEnabled(enabled);
    // Only a choice by the user reaches the change operation.
    connect(m_choice, &QComboBox::activated, this, [this](int index) {
        showNote();
        if (m_onChanged) m_onChanged(m_choice->itemData(index).toString());
    });
}

QString RateFormatPicker::value() const
{
    return m_choice->currentData().toString();
}

void RateFormatPicker::setValue(const QString& value)
{
    // An unknown value makes findData return -1, which clears the selection; value() is then empty
    // and the note hidden.
    m_choice->setCurrentIndex(m_choice->findData(value));
    // The activated signal does not fire for a change made in code, so the note is updated here.
    showNote();
}

void RateFormatPicker::setChoiceEnabled(bool enabled)
{
    m_choice->setEnabled(enabled);
}

void RateFormatPicker::showNote()
{
    m_note->setVisible(value() == QLatin1String(kDrovexCode));
}
