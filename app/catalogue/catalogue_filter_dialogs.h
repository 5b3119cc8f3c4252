#pragma once

#include "kit/kit_dialog.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class InputField;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What tells the colour, size and stock group dialogs apart.
struct CatalogueChoiceTexts
{
    QString title;
    QString searchLabel;
    QString allLabel;  // the first row, which empties the working set
    QString noMatch;
    std::function<QString(int ticked)> confirm;
};

// A searchable list of tick rows over a working set: nothing reaches the page until the
// confirming button closes the dialog with the set.
class CatalogueChoiceDialog : public DialogFrame
{
    Q_OBJECT

public:
    CatalogueChoiceDialog(CatalogueChoiceTexts texts, const QStringList& offered, QStringList chosen, QWidget* window);

    [[nodiscard]] const QStringList& working() const { return m_working; }
    [[nodiscard]] InputField* searchField() const { return m_search; }
    [[nodiscard]] QCheckBox* allRow() const { return m_all; }
    // The value rows on show, top to bottom.
    [[nodiscard]] QList<QCheckBox*> shownRows() const;
    [[nodiscard]] QLabel* noMatchRow() const { return m_noMatch; }
    [[nodiscard]] QPushButton* confirmButton() const { return m_confirm; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tick(const QString& value, bool on);
    void refresh();

    CatalogueChoiceTexts m_texts;
    QStringList m_offered;
    QStringList m_working;
    InputField* m_search = nullptr;
    QCheckBox* m_all = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    std::map<QString, QCheckBox*> m_rows;
    QList<QCheckBox*> m_shown;
    QLabel* m_noMatch = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

// "Create audience": one name of at most 60 characters; "Create" only with a name.
class CatalogueAudienceDialog : public DialogFrame
{
    Q_OBJECT

public:
    explicit CatalogueAudienceDialog(QWidget* window);

    // The typed name, trimmed.
    [[nodiscard]] QString name() const;
    [[nodiscard]] InputField* nameField() const { return m_name; }
    [[nodiscard]] QPushButton* createButton() const { return m_create; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    InputField* m_name = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_cancel = nullptr;
};
