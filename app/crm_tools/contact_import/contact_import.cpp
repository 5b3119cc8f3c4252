#include "crm_tools/contact_import/contact_import.h"

#include "api/sales_api.h"
#include "api/values.h"
#include "crm_tools/contact_import/contact_import_state.h"
#include "kit/kit_pager.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_icons.h"
#include "kit/kit_layouts.h"
#include "kit/kit_nav_icons.h"
#include "kit/kit_search_field.h"
#include "kit/kit_field_frame.h"
#include "kit/kit_text.h"
#include "kit/kit_wrap_row.h"
#include "kit/motion_loading.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kChoiceWidth = 230;

const QList<std::pair<QString, QString>>& modeChoices()
{
    static const QList<std::pair<QString, QString>> modes{
        {QStringLiteral("all"), QStringLiteral("All contacts")},
        {QStringLiteral("new"), QStringLiteral("New customers")},
        {QStringLiteral("updates"), QStringLiteral("Existing customers")},
        {QStringLiteral("attention"), QStringLiteral("Needs review")},
    };
    return modes;
}

QString allLabels()
{
    return QStringLiteral("All Google labels");
}

QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

QLabel* boldText(const QString& text, QWidget* parent)
{
    auto* label = bodyText(text, parent);
    styleLabel(label, tone(Palette::text), nabruFont(kBodySize, Weight::bold), 1.45);
    label->setWordWrap(true);
    return label;
}

// A tick box with a caption under it, as one block.
QWidget* tickWithCaption(QCheckBox* tick, const QString& text, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* stack = column(block, Space::xxs);
    tick->setParent(block);
    stack->addWidget(tick);
    auto* note = wrapped(caption(text, block));
    note->setContentsMargins(Space::x4l - Space::s, 0, 0, 0);
    stack->addWidget(note);
    return block;
}

QIcon contactsMark(const QColor& color)
{
    return shellIcon(QStringLiteral("people"), color);
}

}  // namespace

ContactImport::ContactImport(SalesApi& api, bool isOwner, QWidget* window)
    : GuardedDialog(QStringLiteral("Import customer contacts"), QString(), nullptr, nullptr, window),
      m_state(new ContactImportState(api, this)), m_isOwner(isOwner)
{
    setObjectName(QStringLiteral("contact-import"));
    setPreferredWidth(kWidth);
    // An outside click would throw away the selection and the preview.
    setBarrierDismissible(false);
    closeButton()->setObjectName(QStringLiteral("contact-import-close"));
    // The contacts mark leads the header row, before the title.
    if (auto* header = qobject_cast<QBoxLayout*>(closeButton()->parentWidget()->layout())) {
        auto* mark = new QLabel(closeButton()->parentWidget());
        mark->setObjectName(QStringLiteral("contact-import-mark"));
        mark->setPixmap(contactsMark(tone(Palette::primary)).pixmap(Space::xxl, Space::xxl));
        header->insertWidget(0, mark, 0, Qt::AlignVCenter);
    }
    closeButton()->setToolTip(QStringLiteral("Close"));
    bodyArea()->widget()->layout()->addWidget(buildBody());
    QWidget* footer = buildFooter();
    setActions(footer);
    // The footer spans the card rather than sitting at its end like an action row.
    if (auto* row = qobject_cast<QBoxLayout*>(footer->parentWidget()->layout())) {
        row->setStretch(0, 0);
        row->setStretchFactor(footer, 1);
    }
    // Most of the window's height, so the preview has room however few rows it shows.
    if (QWidget* top = window ? window->window() : nullptr)
        bodyArea()->widget()->setMinimumHeight(std::max(0, int(top->height() * kHeightShare) - chromeHeight()));

    m_state->askDisconnect = [this]() -> QCoro::Task<bool> {
        auto* question = wrapped(bodyText(QStringLiteral("Imported customers and CRM history stay saved. Scheduled updates stop.")));
        auto* dialog = new DialogFrame(QStringLiteral("Disconnect Google Contacts?"), QString(), question, nullptr, this);
        dialog->setObjectName(QStringLiteral("contact-import-disconnect-question"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setPreferredWidth(Size::questionWidth);
        auto* actions = new DialogActions;
        QPushButton* cancel = actions->add(outlinedButton(QStringLiteral("Cancel"), actions));
        QPushButton* confirm = actions->add(filledButton(QStringLiteral("Disconnect"), actions));
        confirm->setObjectName(QStringLiteral("contact-import-disconnect-confirm"));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
        dialog->setActions(actions);
        dialog->open();
        const int result = co_await dialogFinished(dialog);
        co_return result == QDialog::Accepted;
    };
    connect(m_state, &ContactImportState::updated, this, [this] { refresh(); });
    refresh();
    m_state->open();
}

ContactImport::~ContactImport()
{
    m_state->close();
}

QWidget* ContactImport::buildBody()
{
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("contact-import-body"));
    auto* layout = column(body, Space::m);

    layout->addWidget(wrapped(bodyText(QStringLiteral("Connect Google once, choose your contacts and save them as customers. "
                                                      "Google is read-only; CRM notes, pipeline and follow-ups stay yours."),
                                       body)));
    m_notConfigured = wrapped(caption(QStringLiteral("For direct Google connection, sign in to Vovozu razovadu. You can import "
                                                     "a Google Contacts CSV on this computer now."),
                                      body));
    layout->addWidget(m_notConfigured);
    m_connected = boldText(QString(), body);
    layout->addWidget(m_connected);

    auto* sourcesHolder = new QWidget(body);
    auto* sources = new WrapRow(Space::s, Space::s, sourcesHolder);
    const auto addSource = [&](const QString& key, const QString& text, auto&& onClick) {
        QPushButton* button = outlinedButton(text, sourcesHolder);
        button->setObjectName(QStringLiteral("contact-import-") + key);
        connect(button, &QPushButton::clicked, this, onClick);
        sources->addWidget(button);
        m_sources.insert(key, button);
        return button;
    };
    addSource(QStringLiteral("connect"), QStringLiteral("Connect Google"), [this] { m_state->connect(); });
    addSource(QStringLiteral("read"), QStringLiteral("Read contacts"), [this] { m_state->read(false); });
    addSource(QStringLiteral("full"), QStringLiteral("Full refresh"), [this] { m_state->read(true); });
    addSource(QStringLiteral("csv"), QStringLiteral("Import Google CSV"), [this] { m_state->csv(); });
    QPushButton* disconnect = addSource(QStringLiteral("disconnect"), QStringLiteral("Disconnect"),
                                        [this] { m_state->disconnect(); });
    setButtonDanger(disconnect);
    layout->addWidget(sourcesHolder);

    m_waiting = wrapped(bodyText(QStringLiteral("Finish the Google permission screen in your browser, then return here."), body));
    layout->addWidget(m_waiting);
    m_reconnect = wrapped(bodyText(QStringLiteral("Google permission expired. Reconnect to continue."), body));
    styleLabel(m_reconnect, tone(Palette::warning), nabruFont(kBodySize, Weight::semibold), 1.45);
    layout->addWidget(m_reconnect);
    m_busyMark = new NabruProgress({}, body);
    layout->addWidget(m_busyMark);
    m_readingText = caption(QString(), body);
    m_readingText->setObjectName(QStringLiteral("contact-import-reading"));
    layout->addWidget(m_readingText);

    m_preferencesToggle = textButton(QStringLiteral("Automatic contact updates"), body);
    m_preferencesToggle->setObjectName(QStringLiteral("contact-import-preferences"));
    connect(m_preferencesToggle, &QPushButton::clicked, this, [this] {
        m_preferencesOpen = !m_preferencesOpen;
        refresh();
    });
    layout->addWidget(m_preferencesToggle, 0, Qt::AlignLeft);
    m_preferences = new QWidget(body);
    auto* preferences = column(m_preferences, Space::m);
    m_enabled = new QCheckBox(QStringLiteral("Update previously imported contacts"));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { changePreference("enabled", on); });
    preferences->addWidget(tickWithCaption(m_enabled, QStringLiteral("Conflicting CRM edits are kept for review."), m_preferences));
    QStringList intervals;
    for (int minutes : contactIntervals()) intervals << contactIntervalLabel(minutes);
    m_interval = dropdown(QStringLiteral("Check every"), std::nullopt, intervals,
                          [this](const QString& shown) {
                              for (int minutes : contactIntervals())
                                  if (contactIntervalLabel(minutes) == shown) changePreference("intervalMinutes", minutes);
                          },
                          m_preferences);
    m_interval->setFixedWidth(kChoiceWidth);
    preferences->addWidget(m_interval);
    m_importNew = new QCheckBox(QStringLiteral("Also import newly added Google contacts"));
    connect(m_importNew, &QCheckBox::toggled, this, [this](bool on) { changePreference("importNew", on); });
    preferences->addWidget(tickWithCaption(
        m_importNew, QStringLiteral("When enabled, new contacts become customers at the next scheduled update."), m_preferences));
    layout->addWidget(m_preferences);

    layout->addWidget(divider(body));

    auto* chips = new QWidget(body);
    auto* chipRow = line(chips, Space::s);
    m_googleChip = chipButton(QStringLiteral("Google"), chips);
    m_googleChip->setObjectName(QStringLiteral("contact-import-source-google"));
    m_csvChip = chipButton(QStringLiteral("CSV"), chips);
    m_csvChip->setObjectName(QStringLiteral("contact-import-source-csv"));
    connect(m_googleChip, &QPushButton::clicked, this, [this] { m_state->chooseSource(QStringLiteral("google")); refresh(); });
    connect(m_csvChip, &QPushButton::clicked, this, [this] { m_state->chooseSource(QStringLiteral("csv")); refresh(); });
    chipRow->addWidget(m_googleChip);
    chipRow->addWidget(m_csvChip);
    chipRow->addStretch(1);
    layout->addWidget(chips);

    const SearchField search = magnifierSearchField(QStringLiteral("Search name, number, email or business"),
                                                    shellIcon(QStringLiteral("search"), tone(Palette::muted)), Size::mark, body);
    m_searchFrame = search.frame;
    m_search = search.edit;
    m_search->setObjectName(QStringLiteral("contact-import-search"));
    m_search->setTextMargins(0, 0, Size::mark + Space::s, 0);
    m_clearSearch = new QToolButton(m_search);
    m_clearSearch->setObjectName(QStringLiteral("contact-import-clear-search"));
    m_clearSearch->setIcon(markIcon(Mark::Close, tone(Palette::muted)));
    m_clearSearch->setToolTip(QStringLiteral("Clear search"));
    m_clearSearch->setCursor(Qt::PointingHandCursor);
    m_clearSearch->setAutoRaise(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state->typeSearch(text);
        refresh();
    });
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_state->clearSearch(); });
    layout->addWidget(m_searchFrame);

    auto* filters = new QWidget(body);
    auto* filterRow = new WrapRow(Space::m, Space::s, filters);
    QStringList modes;
    for (const auto& mode : modeChoices()) modes << mode.second;
    m_mode = dropdown(QStringLiteral("Show"), modes.front(), modes,
                      [this](const QString& shown) {
                          for (const auto& mode : modeChoices())
                              if (mode.second == shown) m_state->setMode(mode.first);
                      },
                      filters);
    m_mode->setObjectName(QStringLiteral("contact-import-mode"));
    m_mode->setFixedWidth(kChoiceWidth);
    filterRow->addWidget(m_mode);
    m_label = dropdown(QStringLiteral("Google label"), allLabels(), {allLabels()},
                       [this](const QString& shown) { m_state->setLabel(shown == allLabels() ? QString() : shown); },
                       filters);
    m_label->setObjectName(QStringLiteral("contact-import-label"));
    m_label->setFixedWidth(kChoiceWidth);
    filterRow->addWidget(m_label);
    m_clearFilters = textButton(QStringLiteral("Clear filters"), filters);
    m_clearFilters->setObjectName(QStringLiteral("contact-import-clear-filters"));
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { m_state->clearFilters(); });
    filterRow->addWidget(m_clearFilters);
    layout->addWidget(filters);

    auto* countRow = new QWidget(body);
    auto* counts = line(countRow, Space::s);
    m_count = caption(QString(), countRow);
    m_count->setObjectName(QStringLiteral("contact-import-count"));
    counts->addWidget(m_count, 1);
    m_selectAll = textButton(QStringLiteral("Select all matching"), countRow);
    m_selectAll->setObjectName(QStringLiteral("contact-import-select-all"));
    connect(m_selectAll, &QPushButton::clicked, this, [this] { m_state->selectAllMatching(); });
    counts->addWidget(m_selectAll);
    m_clearSelection = textButton(QStringLiteral("Clear selection"), countRow);
    m_clearSelection->setObjectName(QStringLiteral("contact-import-clear-selection"));
    connect(m_clearSelection, &QPushButton::clicked, this, [this] { m_state->clearSelection(); });
    counts->addWidget(m_clearSelection);
    layout->addWidget(countRow);

    m_empty = wrapped(caption(QStringLiteral("No contacts to show. Read Google contacts, choose another account, import a CSV "
                                             "or adjust filters."),
                              body));
    m_empty->setObjectName(QStringLiteral("contact-import-empty"));
    layout->addWidget(m_empty);

    auto* rows = new QWidget(body);
    rows->setObjectName(QStringLiteral("contact-import-rows"));
    m_rows = column(rows, Space::s);
    layout->addWidget(rows);

    m_pager = new KitPager({.name = QStringLiteral("contact-import-pager"), .parts = QStringLiteral("contact-import")}, body);
    connect(m_pager, &KitPager::pageAsked, this, [this](KitPager::Step step) {
        if (step == KitPager::Step::previous) m_state->previousPage();
        else m_state->nextPage();
    });
    layout->addWidget(m_pager);

    layout->addWidget(divider(body));
    layout->addWidget(boldText(QStringLiteral("Contact details to import"), body));
    auto* fieldsHolder = new QWidget(body);
    auto* fields = new WrapRow(Space::s, Space::s, fieldsHolder);
    for (const auto& [key, label] : contactFieldLabels()) {
        QPushButton* chip = chipButton(label, fieldsHolder);
        chip->setObjectName(QStringLiteral("contact-import-field-") + key);
        const QString field = key;
        connect(chip, &QPushButton::toggled, this, [this, field](bool on) { m_state->setField(field, on); });
        fields->addWidget(chip);
        m_fieldChips.insert(key, chip);
    }
    layout->addWidget(fieldsHolder);
    m_replace = new QCheckBox(QStringLiteral("Replace conflicting contact details with the selected Google/CSV values"));
    m_replace->setObjectName(QStringLiteral("contact-import-replace"));
    connect(m_replace, &QCheckBox::toggled, this, [this](bool on) { m_state->setReplaceConflicts(on); });
    layout->addWidget(tickWithCaption(
        m_replace, QStringLiteral("Leave off to preserve details edited in Nabru. CRM history is always preserved."), body));
    layout->addWidget(wrapped(caption(QStringLiteral("Importing contacts does not give consent to send WhatsApp marketing messages."), body)));
    return body;
}

QWidget* ContactImport::buildFooter()
{
    auto* footer = new QWidget();
    footer->setObjectName(QStringLiteral("contact-import-footer"));
    auto* layout = column(footer, Space::s);
    // Level with the body's text, whose margin is wider than the action row's.
    layout->setContentsMargins(Space::xs, 0, Space::xs, 0);
    m_notice = wrapped(bodyText(QString(), footer));
    m_notice->setObjectName(QStringLiteral("contact-import-notice"));
    layout->addWidget(m_notice);
    m_error = wrapped(bodyText(QString(), footer));
    m_error->setObjectName(QStringLiteral("contact-import-error"));
    styleLabel(m_error, tone(Palette::danger), nabruFont(kBodySize, Weight::semibold), 1.45);
    layout->addWidget(m_error);
    m_stopWaiting = textButton(QStringLiteral("Stop waiting for Google"), footer);
    m_stopWaiting->setObjectName(QStringLiteral("contact-import-stop-waiting"));
    connect(m_stopWaiting, &QPushButton::clicked, this, [this] { m_state->stopWaitingForGoogle(); });
    layout->addWidget(m_stopWaiting, 0, Qt::AlignLeft);

    m_progressBlock = new QWidget(footer);
    m_progressBlock->setObjectName(QStringLiteral("contact-import-progress"));
    auto* progress = column(m_progressBlock, Space::xxs);
    m_importMark = new NabruProgress({}, m_progressBlock);
    progress->addWidget(m_importMark);
    m_retryText = wrapped(caption(QString(), m_progressBlock));
    m_retryText->setObjectName(QStringLiteral("contact-import-retry"));
    styleLabel(m_retryText, tone(Palette::warning), nabruFont(TextSize::label, Weight::semibold), 1.5);
    progress->addWidget(m_retryText);
    m_pausedText = wrapped(caption(QStringLiteral("Paused. Saved contacts are kept; resume continues the remaining batches."),
                                   m_progressBlock));
    progress->addWidget(m_pausedText);
    m_progressText = caption(QString(), m_progressBlock);
    m_progressText->setObjectName(QStringLiteral("contact-import-progress-text"));
    progress->addWidget(m_progressText);
    layout->addWidget(m_progressBlock);

    auto* actionRow = new QWidget(footer);
    auto* actions = line(actionRow, Space::sm);
    m_selectedText = boldText(QString(), actionRow);
    m_selectedText->setWordWrap(false);
    actions->addWidget(m_selectedText);
    actions->addStretch(1);
    m_pause = textButton(QStringLiteral("Pause after batch"), actionRow);
    m_pause->setObjectName(QStringLiteral("contact-import-pause"));
    connect(m_pause, &QPushButton::clicked, this, [this] { m_state->pauseAfterBatch(); });
    actions->addWidget(m_pause);
    m_importSelected = outlinedButton(QStringLiteral("Import selected"), actionRow);
    m_importSelected->setObjectName(QStringLiteral("contact-import-apply"));
    connect(m_importSelected, &QPushButton::clicked, this, [this] { m_state->apply(); });
    actions->addWidget(m_importSelected);
    m_importAll = filledButton(QString(), actionRow);
    m_importAll->setObjectName(QStringLiteral("contact-import-apply-all"));
    connect(m_importAll, &QPushButton::clicked, this, [this] { m_state->applyAll(); });
    actions->addWidget(m_importAll);
    layout->addWidget(actionRow);
    m_footerHint = wrapped(caption(QStringLiteral("Import all follows your search and filters, using the selected details above. "
                                                  "Batches continue automatically; you do not need to click for each page."),
                                   footer));
    layout->addWidget(m_footerHint);
    return footer;
}

void ContactImport::changePreference(const char* key, Json value)
{
    Json shown = m_state->shownPreferences();
    shown[key] = std::move(value);
    m_state->preferences(std::move(shown));
}

void ContactImport::rebuildRows()
{
    m_rowItems = m_state->items();
    QWidget* holder = m_rows->parentWidget();
    while (m_rowPool.size() > m_rowItems.size()) {
        QWidget* surplus = m_rowPool.back().widget;
        m_rows->removeWidget(surplus);
        surplus->hide();
        surplus->deleteLater();
        m_rowPool.pop_back();
    }
    // A page reuses the rows of the last one: making and showing fifty rows again costs a frame
    // or two. New rows are made while their holder is hidden, since rows added to a shown holder
    // are each shown on a later turn and each showing lays the dialog out again.
    const bool growing = m_rowPool.size() < m_rowItems.size();
    if (growing) holder->hide();
    while (m_rowPool.size() < m_rowItems.size()) {
        const std::size_t at = m_rowPool.size();
        Row made;
        made.widget = new QWidget(holder);
        made.widget->setObjectName(QStringLiteral("contact-import-row"));
        auto* rowLine = line(made.widget, Space::m);
        made.tick = new QCheckBox(made.widget);
        connect(made.tick, &QCheckBox::toggled, this, [this, at](bool on) {
            if (at < m_rowItems.size()) m_state->tick(m_rowItems[at], on);
        });
        rowLine->addWidget(made.tick, 0, Qt::AlignTop);
        auto* texts = column(nullptr, Space::hair);
        made.title = bodyText(QString(), made.widget);
        styleLabel(made.title, tone(Palette::text), nabruFont(kBodySize, Weight::semibold), 1.45);
        texts->addWidget(made.title);
        made.details = caption(QString(), made.widget);
        texts->addWidget(made.details);
        made.state = wrapped(caption(QString(), made.widget));
        texts->addWidget(made.state);
        made.conflict = wrapped(caption(QString(), made.widget));
        styleLabel(made.conflict, tone(Palette::warning), nabruFont(TextSize::label, Weight::medium), 1.5);
        texts->addWidget(made.conflict);
        rowLine->addLayout(texts, 1);
        m_rows->addWidget(made.widget);
        m_rowPool.push_back(made);
    }
    m_rowTicks.clear();
    for (std::size_t i = 0; i < m_rowItems.size(); ++i) {
        const Json& item = m_rowItems[i];
        const Row& row = m_rowPool[i];
        const QString id = qs(stringAt(item, "id"));
        row.tick->setObjectName(QStringLiteral("contact-import-tick-") + id);
        row.tick->setProperty("contactId", id);
        row.tick->setAccessibleName(qs(stringAt(item, "name")));
        row.title->setText(qs(stringAt(item, "name")));
        QStringList details;
        for (const char* key : {"company", "phone", "email"}) {
            const QString text = qs(stringAt(item, key)).trimmed();
            if (!text.isEmpty()) details << text;
        }
        row.details->setText(details.join(QStringLiteral(" · ")));
        row.details->setVisible(!details.isEmpty());
        QString state = qs(jsonText(item.value("status", Json())));
        QStringList conflicting;
        const auto conflicts = item.find("conflicts");
        if (conflicts != item.end() && conflicts->is_array())
            for (const Json& conflict : *conflicts) conflicting << contactFieldLabel(qs(stringAt(conflict, "field")));
        if (!conflicting.isEmpty())
            state += QStringLiteral(" · Keep CRM or explicitly replace: ") + conflicting.join(QStringLiteral(", "));
        // A conflict is told in the warning's colour, in a label of its own.
        QLabel* shown = conflicting.isEmpty() ? row.state : row.conflict;
        QLabel* other = conflicting.isEmpty() ? row.conflict : row.state;
        shown->setText(state);
        shown->setVisible(true);
        other->setVisible(false);
        m_rowTicks << row.tick;
    }
    if (growing) holder->show();
}

void ContactImport::refresh()
{
    const ContactImportState& s = *m_state;
    const Json& status = s.status();
    const bool configured = status.is_object() && status.value("configured", false) == true;
    const bool connected = status.is_object() && status.value("connected", false) == true;
    const bool rest = s.atRest();
    const bool reading = s.reading();

    m_notConfigured->setVisible(!configured);
    m_connected->setVisible(connected);
    m_connected->setText(QStringLiteral("Connected: ") + qs(stringAt(status, "email")));

    QPushButton* connect = m_sources.value(QStringLiteral("connect"));
    connect->setText(connected ? QStringLiteral("Change Google account") : QStringLiteral("Connect Google"));
    connect->setVisible(configured && m_isOwner);
    connect->setEnabled(rest);
    const bool hasRead = status.is_object() && status.contains("lastReadAt") && !status["lastReadAt"].is_null();
    QPushButton* read = m_sources.value(QStringLiteral("read"));
    read->setText(hasRead ? QStringLiteral("Update contacts") : QStringLiteral("Read contacts"));
    read->setVisible(connected);
    read->setEnabled(rest && !reading);
    QPushButton* full = m_sources.value(QStringLiteral("full"));
    full->setVisible(connected);
    full->setEnabled(rest && !reading);
    m_sources.value(QStringLiteral("csv"))->setEnabled(rest && !reading);
    QPushButton* disconnect = m_sources.value(QStringLiteral("disconnect"));
    disconnect->setVisible(connected && m_isOwner);
    disconnect->setEnabled(rest);

    m_waiting->setVisible(s.waitingForGoogle());
    m_reconnect->setVisible(status.is_object() && status.value("reconnect", false) == true);
    m_busyMark->setVisible(s.busy() || reading);
    m_readingText->setVisible(reading);
    if (reading) {
        const Json& job = status["job"];
        const qint64 processed = job.contains("processed") && job["processed"].is_number() ? job["processed"].get<qint64>() : 0;
        QString text = counted(processed, QStringLiteral("contact")) + QStringLiteral(" read · ");
        if (job.contains("estimatedSeconds") && job["estimatedSeconds"].is_number())
            text += QStringLiteral("about ") + counted(job["estimatedSeconds"].get<qint64>(), QStringLiteral("second"))
                    + QStringLiteral(" remaining");
        else
            text += QStringLiteral("Estimating remaining time…");
        m_readingText->setText(text);
    }

    const bool preferencesShown = connected && m_isOwner;
    m_preferencesToggle->setVisible(preferencesShown);
    m_preferencesToggle->setIcon(markIcon(m_preferencesOpen ? Mark::ChevronDown : Mark::ChevronRight, tone(Palette::primary)));
    m_preferences->setVisible(preferencesShown && m_preferencesOpen);
    const Json preferences = s.shownPreferences();
    {
        const QSignalBlocker quietEnabled(m_enabled);
        const QSignalBlocker quietNew(m_importNew);
        m_enabled->setChecked(preferences.value("enabled", false) == true);
        m_importNew->setChecked(preferences.value("importNew", false) == true);
        const Json minutes = preferences.value("intervalMinutes", Json(60));
        // A stored interval outside the choices is shown as it is.
        m_interval->setValue(minutes.is_number_integer() ? contactIntervalLabel(minutes.get<int>()) : QString());
    }
    m_enabled->setEnabled(rest);
    m_interval->setEnabled(rest);
    m_importNew->setEnabled(rest);

    m_googleChip->setChecked(s.provider() == QLatin1String("google"));
    m_csvChip->setChecked(s.provider() == QLatin1String("csv"));
    m_googleChip->setEnabled(rest && !reading);
    m_csvChip->setEnabled(rest);

    if (m_search->text() != s.searchText()) {
        const QSignalBlocker quiet(m_search);
        m_search->setText(s.searchText());
    }
    m_searchFrame->setEnabled(rest);
    m_clearSearch->setVisible(!s.query().isEmpty());
    m_clearSearch->setEnabled(rest);
    m_clearSearch->setGeometry(m_search->width() - Size::mark - Space::s, (m_search->height() - Size::mark) / 2,
                               Size::mark + Space::xxs, Size::mark);

    for (const auto& mode : modeChoices())
        if (mode.first == s.mode()) m_mode->setValue(mode.second);
    QStringList labels{allLabels()};
    labels << s.labels();
    if (m_label->options() != labels) m_label->setOptions(labels);
    m_label->setValue(s.label().isEmpty() ? allLabels() : s.label());
    m_mode->setEnabled(rest);
    m_label->setEnabled(rest);
    m_clearFilters->setVisible(!s.query().isEmpty() || s.mode() != QLatin1String("all") || !s.label().isEmpty());
    m_clearFilters->setEnabled(rest);

    m_count->setText(QString::number(s.total()) + QStringLiteral(" contacts · ") + QString::number(s.selection().size())
                     + QStringLiteral(" selected"));
    const std::vector<Json> items = s.items();
    m_empty->setVisible(!s.busy() && !reading && items.empty());
    m_selectAll->setEnabled(rest && !reading);
    m_clearSelection->setEnabled(rest);

    if (m_shownPreview != s.previewRevision()) {
        m_shownPreview = s.previewRevision();
        rebuildRows();
    }
    for (QCheckBox* tick : m_rowTicks) {
        const QString id = tick->property("contactId").toString();
        const QSignalBlocker quiet(tick);
        tick->setChecked(s.selected(id));
        tick->setEnabled(rest && !reading && s.isEligible(id));
    }

    m_pager->setPlace({.text = QStringLiteral("Page ") + QString::number(s.page() + 1),
                       .canGoPrevious = s.page() > 0,
                       .canGoNext = qint64(s.page() + 1) * ContactImportState::kPageSize < s.total(),
                       .busy = !rest});

    for (auto it = m_fieldChips.begin(); it != m_fieldChips.end(); ++it) {
        const QSignalBlocker quiet(it.value());
        it.value()->setChecked(s.selectedFields().contains(it.key()));
        it.value()->setEnabled(rest);
    }
    {
        const QSignalBlocker quiet(m_replace);
        m_replace->setChecked(s.replaceConflicts());
    }
    m_replace->setEnabled(rest);

    // Footer.
    m_notice->setText(s.notice());
    m_notice->setVisible(!s.notice().isEmpty());
    m_error->setText(s.error());
    m_error->setVisible(!s.error().isEmpty());
    m_stopWaiting->setVisible(s.waitingForGoogle());
    const bool held = s.importing() || s.paused() || s.pendingBatch().has_value();
    m_progressBlock->setVisible(held);
    m_importMark->setValue(s.fractionDone());
    m_importMark->setAnimate(s.importing());
    m_retryText->setText(s.retryNotice());
    m_retryText->setVisible(!s.retryNotice().isEmpty());
    m_pausedText->setVisible(s.paused());
    const std::optional<qint64> remaining = s.remainingSeconds();
    m_progressText->setText(QString::number(s.processedCount()) + QStringLiteral(" of ") + QString::number(s.importTotal())
                            + QStringLiteral(" processed · ")
                            + (remaining ? QStringLiteral("about ") + counted(*remaining, QStringLiteral("second")) + QStringLiteral(" remaining")
                                         : QStringLiteral("Estimating remaining time…")));
    m_selectedText->setText(QString::number(s.selection().size()) + QStringLiteral(" selected"));

    m_pause->setVisible(s.importing());
    m_pause->setText(s.pauseRequested() ? QStringLiteral("Pausing…") : QStringLiteral("Pause after batch"));
    const bool idle = !s.importing() && !s.pendingBatch() && !s.paused();
    const qint64 eligible = qint64(s.eligibleCount());
    m_importAll->setVisible(idle);
    m_importAll->setText(QStringLiteral("Import all ") + QString::number(eligible) + QStringLiteral(" matching contact")
                         + (eligible == 1 ? QString() : QStringLiteral("s")));
    const bool free = !s.busy() && !reading && !s.selectedFields().isEmpty();
    m_importAll->setEnabled(free && eligible > 0);
    m_importSelected->setVisible(!s.importing());
    m_importSelected->setText(s.pendingBatch() ? QStringLiteral("Retry last batch")
                              : s.paused()     ? QStringLiteral("Resume import")
                                               : QStringLiteral("Import selected"));
    m_importSelected->setEnabled(free && (!s.selection().empty() || s.pendingBatch()));
    m_footerHint->setVisible(idle);

    closeButton()->setEnabled(!s.importing());
    guardDismissal();
    setBarrierDismissible(false);
}

bool ContactImport::writing() const
{
    return m_state->importing();
}

void ContactImport::reject()
{
    // Whichever way it closes, the caller learns whether anything was saved.
    if (m_state->importing()) return;
    m_state->close();
    done(m_state->changed() ? QDialog::Accepted : QDialog::Rejected);
}
