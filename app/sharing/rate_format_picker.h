#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class Dropdown;
class QLabel;

// How rates are written on a catalogue share: "plain" or "drovex_code".
class RateFormatPicker : public QWidget
{
    Q_OBJECT

public:
    using Change = std::function<void(const QString& value)>;

    RateFormatPicker(const QString& value, bool enabled, Change onChanged, QWidget* parent = nullptr);

    [[nodiscard]] QString value() const;
    // Shows another value without calling the change operation.
    void setValue(const QString& value);
    void setChoiceEnabled(bool enabled);

private:
    void showNote();

    Dropdown* m_choice = nullptr;
    QLabel* m_note = nullptr;
    Change m_onChanged;
};
