#pragma once

#include "api/json.h"
#include "kit/section_registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// ---- what the studio sends, built from what a dialog holds ---------------------------------------

// Trimmed, every run of white space one "_": how field and rule keys are sent.
[[nodiscard]] QString underscoredKey(const QString& text);
// A display order: a 64-bit whole number (sign and digits, or 0x and hex digits), else 100; 0 … 10000.
[[nodiscard]] qint64 displayOrder(const QString& text);
// A sort order as a stored definition holds it: a number, else the default 100.
[[nodiscard]] qint64 listedSortOrder(const Json& definition);
// Basis points of a "Max discount (%)" text: none when the text is not a finite number.
[[nodiscard]] std::optional<qint64> discountBasisPoints(const QString& text);

struct FieldDraft
{
    QString key;
    QString label;
    QString target = QStringLiteral("customer");
    QString type = QStringLiteral("text");
    QString options;
    QString defaultValue;
    QString sortOrder = QStringLiteral("100");
    bool required = false;
    bool showInPdf = false;
};
[[nodiscard]] Json customFieldBody(const FieldDraft& draft);

struct MacroDraft
{
    QString key;
    QString scope = QStringLiteral("Follow-up");
    QString label;
    QString text;
};
[[nodiscard]] Json macroBody(const MacroDraft& draft);

// The badge colours a row-style rule offers, the first the default.
[[nodiscard]] const QStringList& badgeColours();

struct RuleDraft
{
    QString key;
    QString name;
    QString trigger = QStringLiteral("before_customer_save");
    QString kind = QStringLiteral("require_field");
    QString target = QStringLiteral("customer");
    QString field;
    QString matchValue;
    QString requireField;
    QString discount;
    QString message;
    QString badgeLabel = QStringLiteral("Priority");
    QString badgeColor = badgeColours().front();

    // row_style takes the kind with it; leaving it gives the first kind back, so a badge rule
    // never turns into a block by accident.
    void setTrigger(const QString& chosen);
};
// The body to send, or the reason it cannot be sent.
struct RuleBody
{
    std::optional<Json> body;
    QString refusal;
};
[[nodiscard]] RuleBody ruleBody(const RuleDraft& draft);

// The fixed lists of the dialogs: stored value and label.
struct Choice
{
    QString value;
    QString label;
};
[[nodiscard]] const std::vector<Choice>& fieldTargets();
[[nodiscard]] const std::vector<Choice>& fieldTypes();
[[nodiscard]] const QStringList& macroScopes();
[[nodiscard]] const std::vector<Choice>& ruleTriggers();
[[nodiscard]] const std::vector<Choice>& ruleKinds();

// ---- packs ----------------------------------------------------------------------------------------

// A picked file takes the import path when its name ends with ".json" in any case.
[[nodiscard]] bool importsAsJson(const QString& filename);

// What the service said of a pack before it is installed.
struct PackDescription
{
    bool verified = false;
    QString format;
    QString version;
    QString scope;
    QString name;
    QString description;
    QString packId;
    QString publisher;
    QString fingerprint;
};
[[nodiscard]] PackDescription packDescription(const Json& answer, const QString& filename);

// ---- the page's state -----------------------------------------------------------------------------

// What the studio shows: the last state document, whether it loads or changes something, and the
// last failure. Loads are numbered: an answer older than the newest load or change is dropped.
class QuarnStudioState : public QObject
{
    Q_OBJECT

public:
    explicit QuarnStudioState(const SectionContext& context, QObject* parent = nullptr);

    [[nodiscard]] bool canView() const;
    [[nodiscard]] bool canManage() const;

    [[nodiscard]] const Json& document() const { return m_document; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const QString& error() const { return m_error; }

    [[nodiscard]] std::vector<Json> extensions() const;
    [[nodiscard]] std::vector<Json> customFields() const;
    [[nodiscard]] std::vector<Json> macros() const;
    [[nodiscard]] std::vector<Json> rules() const;
    [[nodiscard]] std::vector<Json> packs() const;

    QCoro::Task<void> load();
    // One change; true when the service took it.
    QCoro::Task<bool> mutate(QString path, QString method, std::optional<Json> body, QString okMessage);
    void applyStateResponse(const Json& reply);
    // The pack check before installing: the description, or none after a failure (shown).
    QCoro::Task<std::optional<PackDescription>> peekPack(QString dataBase64, QString filename);
    // The export's text, two spaces a level; none after a failure (a notice only).
    QCoro::Task<std::optional<QString>> exportText();
    // A failure of a flow outside `mutate`: error box and notice.
    void fail(const QString& message);

signals:
    void changed();
    void notice(const QString& text);

private:
    void setBusy(bool busy);

    SectionContext m_context;
    Json m_document = Json::object();
    bool m_loading = true;
    bool m_busy = false;
    QString m_error;
    quint64 m_loadNumber = 0;
};
