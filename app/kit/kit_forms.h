#pragma once

#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class FieldFrame;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// A validation rule: no message when the text passes.
using Validator = std::function<std::optional<QString>(const QString& text)>;

// The required-field rule: "Please complete this field" when the trimmed text is empty.
[[nodiscard]] std::optional<QString> requiredText(const QString& text);

struct InputOptions
{
    QString hint;
    int lines = 1;
    bool required = false;
    bool secret = false;
    // Replaces the required rule when given.
    Validator validator;
};

// A labelled text field that takes part in its form's validation.
class InputField : public QWidget
{
    Q_OBJECT

public:
    InputField(const QString& label, InputOptions options = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QString label() const;
    // A label that follows another choice of the form (a unit named in it).
    void setLabel(const QString& label);
    // One of the two editors is present: a line for one line, a text box for more.
    [[nodiscard]] QLineEdit* lineEdit() const { return m_line; }
    [[nodiscard]] QPlainTextEdit* textEdit() const { return m_box; }
    [[nodiscard]] QWidget* editor() const;
    [[nodiscard]] FieldFrame* frame() const { return m_frame; }

    // Runs the field's rule and shows its message under the field; true when it passed.
    bool validate();
    [[nodiscard]] QString errorText() const;
    // Shows a message from elsewhere (empty clears it).
    void setErrorText(const QString& message);

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    InputOptions m_options;
    FieldFrame* m_frame;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_box = nullptr;
    QLabel* m_error;
};

[[nodiscard]] InputField* input(const QString& label, InputOptions options = {}, QWidget* parent = nullptr);

// An editor drawn by the field frame around it: no look of its own, the body text and colours.
void makeBareEditor(QWidget* editor);

// Validates every visible field of the form so each shows its message; true when all passed.
bool validateFields(QWidget* form);

// A labelled choice among texts. Choosing an option calls the handler with its text; setting the
// value from outside shows it at once and calls nothing.
class Dropdown : public QWidget
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QString&)>;

    Dropdown(const QString& label, std::optional<QString> value, QStringList options, Handler onChanged = {},
             QWidget* parent = nullptr);

    [[nodiscard]] std::optional<QString> value() const { return m_value; }
    void setValue(std::optional<QString> value);
    [[nodiscard]] QStringList options() const { return m_options; }
    void setOptions(QStringList options);
    [[nodiscard]] QComboBox* comboBox() const { return m_combo; }
    [[nodiscard]] FieldFrame* frame() const { return m_frame; }
    // The text as shown in the field, cut short to fit.
    [[nodiscard]] QString shownText() const;

signals:
    void chosen(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    QString m_label;
    std::optional<QString> m_value;
    QStringList m_options;
    Handler m_onChanged;
    FieldFrame* m_frame;
    QComboBox* m_combo;
};

[[nodiscard]] Dropdown* dropdown(const QString& label, std::optional<QString> value, const QStringList& options,
                                 Dropdown::Handler onChanged, QWidget* parent = nullptr);

// The drop-down's chevron as a button at the end of a text field that opens a list beside it:
// the same size and colour as every drop-down's own.
[[nodiscard]] QToolButton* fieldListButton(const QString& tooltip, QWidget* parent = nullptr);
