/*
 * Builds the row of actions under an answer and the dialog that lists the records it refers to.
 * Choice and retry buttons call the ask function they were given, while the records button fetches
 * by source id and hands the returned items to the dialog. Fields are read through helpers that
 * turn missing or null values into empty results, so an entry without choices, sources or a retry
 * id gets no buttons for them.
 */
#include "assistant/assistant_records.h"

#include "api/api_exception.h"
#include "api/sales_api.h"
#include "api/values.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/kit_toast.h"
#include "kit/kit_wrap_row.h"
#include "kit/theme.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kDialogWidth = 540;

QString textOf(const Json& value)
{
    // Null becomes empty text here, which lets fieldLines() drop null and blank values alike.
    return value.is_null() ? QString() : qs(jsonText(value));
}

QString keyText(const Json& entry, const char* key)
{
    if (!entry.is_object()) return {};
    const auto found = entry.find(key);
    return found == entry.end() ? QString() : textOf(*found);
}

// The pointer refers into `entry`, so it is valid only while that object lives unchanged.
const Json* listAt(const Json& entry, const char* key)
{
    if (!entry.is_object()) return nullptr;
    const auto found = entry.find(key);
    return found != entry.end() && found->is_array() ? &*found : nullptr;
}

}  // namespace

// The row keeps its own copy of the entry because the retry and records buttons read it when
// pressed, long after construction.
AssistantRecords::AssistantRecords(SalesApi& api, Json entry, bool busy, AssistantAsk ask, QWidget* parent)
    : QWidget(parent), m_api(&api), m_entry(std::move(entry)), m_ask(std::move(ask))
{
    setObjectName(QStringLiteral("assistant-records"));
    auto* row = new WrapRow(Space::s, Space::s, this);
    row->setContentsMargins(0, 0, 0, 0);
    if (const Json* choices = listAt(m_entry, "choices")) {
        for (const Json& choice : *choices) {
            const QString title = keyText(choice, "title");
            const QString id = keyText(choice, "id");
            auto* chip = chipButton(title);
            chip->setCheckable(false);
            chip->setObjectName(QStringLiteral("assistant-choice"));
            chip->setToolTip(keyText(choice, "detail"));
            // Title and id are captured by value since both are locals of this loop. A choice
            // titled "North" asks "Choose North" and sends its id as the selection; no retry id
            // goes along.
            connect(chip, &QPushButton::clicked, this, [this, title, id] {
                if (m_ask) m_ask(QStringLiteral("Choose ") + title, id, std::nullopt);
            });
            row->addWidget(chip);
            m_busyBound.push_back(chip);
        }
    }
    if (hasSources(m_entry)) {
        auto* records = textButton(QStringLiteral("View referenced records"));
        records->setObjectName(QStringLiteral("assistant-view-records"));
        records->setIcon(shellIcon(QStringLiteral("checklist"), tone(Palette::primary)));
        // The returned task is dropped on purpose of the signal's void slot: a QCoro task starts
        // at once and runs on without its owner. view() therefore guards itself against the
        // widget's deletion.
        connect(records, &QPushButton::clicked, this, [this] { view(); });
        row->addWidget(records);
    }
    // For an entry that is no object the iterator is only a filler, and the test below checks the
    // type again before using it.
    const auto retry = m_entry.is_object() ? m_entry.find("retryId") : m_entry.end();
    if (m_entry.is_object() && retry != m_entry.end() && !retry->is_null()) {
        auto* again = textButton(QStringLiteral("Retry this request"));
        again->setObjectName(QStringLiteral("assistant-retry"));
        again->setIcon(shellIcon(QStringLiteral("refresh"), tone(Palette::primary)));
        connect(again, &QPushButton::clicked, this, [this] {
            if (!m_ask) return;
            const auto selection = m_entry.find("retrySelection");
            // An absent or null selection stays nullopt, so the repeated request differs from one
            // that carries an empty selection.
            std::optional<QString> selected;
            if (selection != m_entry.end() && !selection->is_null()) selected = textOf(*selection);
            m_ask(keyText(m_entry, "retryQuestion"), selected, keyText(m_entry, "retryId"));
        });
        row->addWidget(again);
        m_busyBound.push_back(again);
    }
    // This has to follow the creation of the buttons, because it acts on those collected in
    // m_busyBound. The records button is not among them and stays usable during a request.
    setBusy(busy);
}

bool AssistantRecords::hasSources(const Json& entry)
{
    const Json* ids = listAt(entry, "sourceIds");
    return ids && !ids->empty();
}

QString AssistantRecords::sourcesPath(const Json& entry)
{
    QStringList ids;
    if (const Json* sources = listAt(entry, "sourceIds")) {
        for (const Json& id : *sources) {
            // The first ids win: of 25 sources, the loop stops at the 21st and the path holds the
            // first 20.
            if (ids.size() == kMostSources) break;
            // Each id is encoded before the join, so the commas added below are the separators
            // between ids.
            ids << queryComponent(textOf(id));
        }
    }
    return QStringLiteral("/assistant/sources?ids=") + ids.join(QLatin1Char(','));
}

QStringList AssistantRecords::fieldLines(const Json& item)
{
    QStringList lines;
    if (!item.is_object()) return lines;
    const auto fields = item.find("fields");
    if (fields == item.end() || !fields->is_object()) return lines;
    // An explicit iterator is used because the field's name is needed as well as its value. Fields
    // "Stage": "Won", "Note": "" and "Owner": null give the single line "Stage: Won".
    for (auto field = fields->begin(); field != fields->end(); ++field) {
        if (field->is_null()) continue;
        const QString value = textOf(*field);
        if (value.isEmpty()) continue;
        lines << qs(field.key()) + QStringLiteral(": ") + value;
    }
    return lines;
}

void AssistantRecords::setBusy(bool busy)
{
    for (QPushButton* button : m_busyBound) button->setEnabled(!busy);
}

QCoro::Task<void> AssistantRecords::view()
{
    // The row may be deleted while the answer is on its way, so `self` is tested after the await,
    // and no member is touched after that point.
    const QPointer<AssistantRecords> self(this);
    if (!m_api) co_return;
    const QString path = sourcesPath(m_entry);
    Json answer;
    try {
        answer = co_await m_api->call(path);
    } catch (const ApiException& error) {
        if (self) toast(self, error.message());
        co_return;
    }
    if (!self) co_return;
    // Named first: g++ 12 destroys a temporary inside a co_await expression twice.
    Json items = Json::array();
    // An answer without `items` leaves the empty array, which the dialog shows as its
    // "unavailable" sentence rather than as a failure.
    if (answer.is_object() && answer.contains("items")) items = answer["items"];
    QWidget* parent = self;
    co_await showWorkspaceRecords(parent, std::move(items));
}

QCoro::Task<void> showWorkspaceRecords(QWidget* parent, Json items)
{
    // The parent is used only before the first suspension, to find its window. It may be deleted
    // while the dialog is open.
    if (!parent) co_return;
    auto* body = new QWidget;
    auto* lines = column(body, Space::s);
    // Anything other than an array counts as no records, so the loop below runs over a non-empty
    // array only.
    const bool empty = !items.is_array() || items.empty();
    if (empty) {
        auto* none = wrapped(bodyText(QStringLiteral("These records are unavailable with your current access.")));
        none->setObjectName(QStringLiteral("assistant-records-none"));
        lines->addWidget(none);
    } else {
        for (const Json& item : items) {
            auto* title = plainText(titleText(keyText(item, "title"), {.size = TextSize::cardTitle}));
            title->setObjectName(QStringLiteral("assistant-record-title"));
            lines->addWidget(title);
            for (const QString& text : AssistantRecords::fieldLines(item)) {
                auto* field = wrapped(plainText(bodyText(text)));
                field->setObjectName(QStringLiteral("assistant-record-field"));
                field->setTextInteractionFlags(Qt::TextSelectableByMouse);
                lines->addWidget(field);
            }
            lines->addSpacing(Space::xs);
            lines->addWidget(divider());
            lines->addSpacing(Space::xs);
        }
    }
    auto* actions = new DialogActions;
    QPushButton* close = actions->add(outlinedButton(QStringLiteral("Close")));
    close->setObjectName(QStringLiteral("assistant-records-close"));
    auto* dialog = new DialogFrame(QStringLiteral("Workspace records"), QString(), body, actions, parent->window());
    dialog->setObjectName(QStringLiteral("assistant-records-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPreferredWidth(kDialogWidth);
    // The button takes the same way out as dismissing the dialog, and WA_DeleteOnClose then frees
    // it.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->open();
    co_await dialogFinished(dialog);
}
