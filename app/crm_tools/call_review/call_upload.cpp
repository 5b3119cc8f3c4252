/*
 * Builds the upload dialog as a mirror of its state object. What the user enters goes to the
 * state, the state's changed signal leads to sync(), and sync() writes the state back into the
 * widgets. The dialog accepts itself when the state reports the upload as done; until then the
 * state's error is shown in place.
 */
#include "crm_tools/call_review/call_upload.h"

#include "crm_tools/call_review/call_review_icons.h"
#include "crm_tools/call_review/call_upload_state.h"
#include "kit/kit_buttons.h"
#include "kit/kit_dialog_actions.h"
#include "kit/kit_forms.h"
#include "kit/kit_layouts.h"
#include "kit/kit_page.h"
#include "kit/kit_text.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kPreferredWidth = 560;

// The text stays empty here; sync() fills in the label that the state gives for the track.
QPushButton* trackButton(QWidget* parent, const char* name)
{
    auto* button = textButton(QString(), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(callIcon(CallMark::audioFile, tone(Palette::primary)));
    return button;
}

}  // namespace

// The base gets an empty body and empty actions to start with. The body is filled through body(),
// and the actions are replaced once their buttons exist.
CallUpload::CallUpload(SalesApi& api, QWidget* parent)
    : GuardedDialog(QStringLiteral("Upload a call recording"), QString(), new QWidget, new DialogActions, parent),
      m_state(new CallUploadState(api, this))
{
    setObjectName(QStringLiteral("call-upload"));
    setPreferredWidth(kPreferredWidth);
    QWidget* content = body();
    auto* column = ::column(content, Space::m);
    column->addWidget(wrapped(bodyText(QStringLiteral("Choose up to 10 minutes and 12 MiB total. Nabru keeps the review draft."), content)));

    QStringList labels;
    for (const QString& source : CallUploadState::sources()) labels << CallUploadState::sourceLabel(source);
    // The dropdown reports a label, and its position leads back to the source, because labels were
    // built in the order of sources(): the third label gives index 2 and so the third source. An
    // unknown label gives -1 and is ignored. The labels must differ, since indexOf() finds the
    // first match.
    m_source = new Dropdown(QStringLiteral("Source"), CallUploadState::sourceLabel(m_state->source()), labels,
                            [this, labels](const QString& label) {
                                const int at = int(labels.indexOf(label));
                                if (at >= 0) m_state->setSource(CallUploadState::sources().at(at));
                            },
                            content);
    m_source->setObjectName(QStringLiteral("call-upload-source"));
    column->addWidget(m_source);

    m_separate = new QCheckBox(QStringLiteral("Separate staff and customer tracks"), content);
    m_separate->setObjectName(QStringLiteral("call-upload-separate"));
    connect(m_separate, &QCheckBox::toggled, this, [this](bool on) { m_state->setSeparateTracks(on); });
    column->addWidget(m_separate);
    m_explanation = wrapped(caption(QString(), content));
    column->addWidget(m_explanation);

    m_first = trackButton(content, "call-upload-first");
    m_customer = trackButton(content, "call-upload-customer");
    // True picks the first track, false the customer's.
    connect(m_first, &QPushButton::clicked, this, [this] { m_state->pick(true); });
    connect(m_customer, &QPushButton::clicked, this, [this] { m_state->pick(false); });
    column->addWidget(m_first, 0, Qt::AlignLeft);
    column->addWidget(m_customer, 0, Qt::AlignLeft);

    m_consent = new QCheckBox(QStringLiteral("Everyone on the call agreed to use the recording for AI notes."), content);
    m_consent->setObjectName(QStringLiteral("call-upload-consent"));
    // Consent flows one way, from the box to the state; sync() only enables or disables the box
    // and does not set its tick.
    connect(m_consent, &QCheckBox::toggled, this, [this](bool on) { m_state->setConsent(on); });
    column->addWidget(m_consent);
    m_error = plainText(wrapped(bodyText(QString(), content)));
    m_error->setObjectName(QStringLiteral("call-upload-error"));
    setTextColor(m_error, tone(Palette::danger));
    column->addWidget(m_error);

    auto* actions = new DialogActions;
    m_cancel = actions->add(textButton(QStringLiteral("Cancel"), actions));
    m_cancel->setObjectName(QStringLiteral("call-upload-cancel"));
    m_submit = actions->add(filledButton(QStringLiteral("Prepare review"), actions));
    m_submit->setObjectName(QStringLiteral("call-upload-submit"));
    setActions(actions);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, [this] { m_state->submit(); });
    connect(m_state, &CallUploadState::uploaded, this, &QDialog::accept);
    connect(m_state, &CallUploadState::changed, this, &CallUpload::sync);
    // Comes after all widgets are made, since sync() writes to nearly every one of them.
    sync();
}

bool CallUpload::writing() const { return m_state->uploading(); }

// One picked track in either place is enough; the source, the switch and the consent do not count.
bool CallUpload::holdsEntries() const { return m_state->first().has_value() || m_state->customer().has_value(); }

// Safe to repeat at any time, because it takes every value from the state and keeps none of its
// own.
void CallUpload::sync()
{
    const CallUploadState& state = *m_state;
    // An open file choice blocks the track buttons and the switch, so the tracks cannot change
    // under it. The source, the consent and Cancel are blocked only by a running upload.
    const bool busy = state.uploading() || state.picking();
    m_source->setValue(CallUploadState::sourceLabel(state.source()));
    m_source->setEnabled(!state.uploading());
    {
        // setChecked() would emit toggled and send the value back to the state in the middle of
        // this update. The block ends with the braces.
        const QSignalBlocker quiet(m_separate);
        m_separate->setChecked(state.separateTracks());
    }
    m_separate->setEnabled(!busy);
    m_explanation->setText(state.explanation());
    m_first->setText(state.firstLabel());
    m_first->setEnabled(!busy);
    m_customer->setText(state.customerLabel());
    m_customer->setVisible(state.separateTracks());
    m_customer->setEnabled(!busy);
    m_consent->setEnabled(!state.uploading());
    m_error->setText(state.error().value_or(QString()));
    m_error->setVisible(state.error().has_value());
    m_cancel->setEnabled(!state.uploading());
    m_submit->setText(state.uploading() ? QStringLiteral("Uploading…") : QStringLiteral("Prepare review"));
    m_submit->setEnabled(state.maySubmit());
    // Comes with each change, since writing() and holdsEntries() answer from the same state.
    guardDismissal();
}
