#pragma once

#include "api/json.h"
#include "catalogue/article_edit_model.h"
#include "kit/kit_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>

class InputField;
class NabruProgress;
class QCheckBox;
class QLabel;
class QPushButton;
class Dropdown;
class QuarnCustomFieldsEditor;
class SalesApi;

// The result lines of the catalogue's editing dialogs: a semi-bold message, an error in the
// danger colour and, while busy, the progress mark. Each shows only when set.
class DialogOutcomeLines : public QWidget
{
    Q_OBJECT

public:
    explicit DialogOutcomeLines(QWidget* parent = nullptr);
    void show(const std::optional<QString>& message, const std::optional<QString>& error, bool busy);
    [[nodiscard]] QLabel* messageLabel() const { return m_message; }
    [[nodiscard]] QLabel* errorLabel() const { return m_error; }
    [[nodiscard]] NabruProgress* progress() const { return m_progress; }

private:
    QLabel* m_message;
    QLabel* m_error;
    NabruProgress* m_progress;
};

// Keeps a multi-line field within `limit` characters and shows "<count>/<limit>" in `counter`.
void limitWithCounter(InputField* field, QLabel* counter, int limit);

// The article's variant barcode editor: the article as saved, or none when closed unsaved.
// Set by the barcode subsystem; "Manage / Print" is offered only once it is.
using ArticleBarcodeEditor = std::function<QCoro::Task<std::optional<Json>>(QWidget* parent, SalesApi& api, Json article)>;
[[nodiscard]] ArticleBarcodeEditor& articleBarcodeEditor();

// Edits one article's details, booking policy, custom fields and private note. The result is
// whether anything was saved while it was open.
class CatalogueEditDialog : public DialogFrame
{
    Q_OBJECT

public:
    CatalogueEditDialog(SalesApi& api, Json article, bool isOwner, QWidget* window);

    [[nodiscard]] bool changed() const { return m_changed; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const Json& workingCopy() const { return m_working; }
    [[nodiscard]] const std::vector<InputField*>& fieldEditors() const { return m_editors; }
    // The editor of one detail field by its key; none without the edit right.
    [[nodiscard]] InputField* fieldEditor(const char* key) const;
    [[nodiscard]] InputField* noteEditor() const { return m_note; }
    [[nodiscard]] QCheckBox* deferBox() const { return m_deferBox; }
    [[nodiscard]] QCheckBox* pinnedBox() const { return m_pinnedBox; }
    [[nodiscard]] Dropdown* policyChoice() const { return m_policy; }
    [[nodiscard]] QuarnCustomFieldsEditor* customFields() const { return m_custom; }
    [[nodiscard]] DialogOutcomeLines* outcome() const { return m_outcome; }
    [[nodiscard]] QPushButton* saveDetailsButton() const { return m_saveDetails; }
    [[nodiscard]] QPushButton* saveNoteButton() const { return m_saveNote; }
    [[nodiscard]] QPushButton* barcodeButton() const { return m_barcodes; }
    [[nodiscard]] QPushButton* doneButton() const { return m_done; }

    QCoro::Task<void> saveDetails();
    QCoro::Task<void> saveNote();
    QCoro::Task<void> manageBarcodes();

public slots:
    void reject() override;

private:
    [[nodiscard]] QWidget* buildBody();
    [[nodiscard]] QWidget* detailPart();
    [[nodiscard]] QWidget* barcodeBox();
    [[nodiscard]] QWidget* notePart();
    void begin();
    void finish();
    void refresh();

    QPointer<SalesApi> m_api;
    const Json m_article;
    Json m_working;
    bool m_canEdit;
    bool m_canPolicy;
    bool m_canNote;
    bool m_canRates;

    bool m_busy = false;
    bool m_changed = false;
    bool m_saved = false;
    bool m_pinned = true;
    bool m_defer = true;
    bool m_customTouched = false;
    QString m_policyValue;
    QString m_initialPolicy;
    Json m_customValues;
    qint64 m_noteRevision = 0;
    std::optional<QString> m_message;
    std::optional<QString> m_error;
    EditRequestKeeper m_requests;
    EditRequestKeeper m_noteRequests;

    std::vector<InputField*> m_editors;
    InputField* m_note = nullptr;
    QLabel* m_noteCount = nullptr;
    QLabel* m_deferCaption = nullptr;
    QCheckBox* m_deferBox = nullptr;
    QCheckBox* m_pinnedBox = nullptr;
    Dropdown* m_policy = nullptr;
    QuarnCustomFieldsEditor* m_custom = nullptr;
    QLabel* m_barcodeHeading = nullptr;
    QLabel* m_barcodeCaption = nullptr;
    QPushButton* m_barcodes = nullptr;
    QPushButton* m_saveDetails = nullptr;
    QPushButton* m_saveNote = nullptr;
    QPushButton* m_done = nullptr;
    DialogOutcomeLines* m_outcome = nullptr;
};

// Opens the edit dialog over the host's window; true when something was saved.
QCoro::Task<bool> editArticle(QWidget* host, SalesApi& api, Json article, bool isOwner);
