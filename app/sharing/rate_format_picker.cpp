/*
 * Lets the user choose how rates are written, with one fixed table linking stored values to shown
 * texts. The drop-down works in shown texts; textOf and valueOf translate at its edges, so callers
 * exchange stored values only.
 */
#include "sharing/rate_format_picker.h"

#include "kit/kit_forms.h"
#include "kit/kit_text.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <optional>
#include <utility>

namespace {

constexpr auto kDrovexCode = "drovex_code";
constexpr auto kNoteGap = 6;
// Each stored value with the text the drop-down shows for it.
constexpr std::array<std::pair<const char*, const char*>, 2> kFormats{{
    {"plain", "Plain rate"},
    {kDrovexCode, "Drovex price code"},
}};

QStringList formatTexts()
{
    QStringList texts;
    for (const auto& [value, text] : kFormats) texts << QString::fromLatin1(text);
    return texts;
}

std::optional<QString> textOf(const QString& value)
{
    for (const auto& [stored, text] : kFormats)
        if (value == QLatin1String(stored)) return QString::fromLatin1(text);
    return std::nullopt;
}

// Compares the whole text: "Drovex price code" gives "drovex_code". A text outside the table,
// including the empty one value() passes when nothing is chosen, gives an empty string.
QString valueOf(const QString& text)
{
    for (const auto& [stored, shown] : kFormats)
        if (text == QLatin1String(shown)) return QString::fromLatin1(stored);
    return {};
}

}  // namespace

RateFormatPicker::RateFormatPicker(const QString& value, bool enabled, Change onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    // Only a choice by the user reaches the change operation.
    m_choice = dropdown(QStringLiteral("Rate format for this share"), textOf(value), formatTexts(),
                        [this](const QString& text) {
                            // The note follows the choice even when no callback was given.
                            showNote();
                            if (m_onChanged) m_onChanged(valueOf(text));
                        },
                        this);
    QComboBox* combo = m_choice->comboBox();
    combo->setObjectName(QStringLiteral("share-rate-format"));
    // Row i of the drop-down is entry i of the table, because formatTexts keeps the table's order.
    for (int i = 0; i < int(kFormats.size()); ++i) combo->setItemData(i, QString::fromLatin1(kFormats[i].first));
    m_note = caption(
        QStringLiteral("Uses the Drovex coding scheme. Coded rates round to whole rupees; saved prices stay unchanged."),
        this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kNoteGap);
    layout->addWidget(m_choice);
    layout->addWidget(m_note);

    showNote();
    setChoiceEnabled(enabled);
}

QString RateFormatPicker::value() const
{
    return valueOf(m_choice->value().value_or(QString()));
}

void RateFormatPicker::setValue(const QString& value)
{
    m_choice->setValue(textOf(value));
    showNote();
}

void RateFormatPicker::setChoiceEnabled(bool enabled)
{
    m_choice->setEnabled(enabled);
}

void RateFormatPicker::showNote()
{
    // Hidden for the plain format and also when nothing is chosen, since value() is then empty.
    m_note->setVisible(value() == QLatin1String(kDrovexCode));
}
