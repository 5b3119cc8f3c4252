/*
 * Takes copy and share messages from a messenger channel, has their file lists checked on worker
 * threads, then hands the files to the clipboard or the share sheet. handleMessage queues a Call
 * in m_checking and starts its check; whenever a check ends, finishCheckedCalls completes calls
 * from the front of that queue. A copy is answered at once, while a share waits in m_sharing until
 * the sheet answers.
 */
#include "catalogue_share_channel.h"

#include "clipboard_file_list.h"
#include "method_codec.h"
#include "share_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtConcurrent>

namespace host {

namespace {

const QByteArray channelName = QByteArray(catalogueShareChannelName);

} // namespace

CatalogueShareChannel::CatalogueShareChannel(HostMessenger& messenger, QWidget* window, ShareSheet& sheet,
                                             QObject* parent)
    : QObject(parent), m_messenger(messenger), m_window(window), m_sheet(sheet) {
    m_messenger.setMessageHandler(channelName, [this](const QByteArray& message, const HostReply& reply) {
        handleMessage(message, reply);
    });
}

CatalogueShareChannel::~CatalogueShareChannel() {
    // The handler captures this channel, so it has to be removed before the members it uses go
    // away.
    m_messenger.setMessageHandler(channelName, {});
    // The checks may still run on their workers; they hold nothing of this channel.
    for (const auto& call : m_checking) {
        call->checked.disconnect(this);
        call->reply.send(shareUnavailableReply());
    }
    // The sheet may still call back later; its copy of the reply shares the sent mark with this
    // one, so that second answer does nothing.
    for (const auto& [id, reply] : m_sharing) reply.send(shareUnavailableReply());
}

QByteArray CatalogueShareChannel::shareUnavailableReply() {
    return method_codec::encodeError(
        QStringLiteral("share_unavailable"),
        QStringLiteral("Your desktop could not prepare sharing. Use Copy all cards, open the customer chat and paste, "
                       "or open the sharing folder."),
        QVariant());
}

void CatalogueShareChannel::handleMessage(const QByteArray& message, const HostReply& reply) {
    const std::optional<method_codec::MethodCall> decoded = method_codec::decodeMethodCall(message);
    if (!decoded) {
        reply.notImplemented();
        return;
    }
    Action action;
    if (decoded->method == QLatin1String("copyFiles")) action = Action::Copy;
    else if (decoded->method == QLatin1String("shareFiles")) action = Action::Share;
    else {
        reply.notImplemented();
        return;
    }

    auto call = std::make_unique<Call>();
    call->action = action;
    call->reply = reply;
    // An argument that could not be decoded is no argument: the check refuses it.
    const QVariant argument = decoded->argument.value_or(QVariant());
    // Connected before the future is set, so that a check which ends immediately is not missed.
    connect(&call->checked, &QFutureWatcherBase::finished, this, &CatalogueShareChannel::finishCheckedCalls);
    call->checked.setFuture(QtConcurrent::run([argument] { return validateShareFiles(argument); }));
    // The watcher reports through this thread's event loop, so the call is in the queue before
    // finishCheckedCalls can run for it.
    m_checking.push_back(std::move(call));
}

void CatalogueShareChannel::finishCheckedCalls() {
    // A later call's check may end first; it waits so the clipboard and the sheet see the calls in order.
    while (!m_checking.empty() && m_checking.front()->checked.isFinished()) {
        const std::unique_ptr<Call> call = std::move(m_checking.front());
        m_checking.pop_front();
        finish(*call);
    }
}

void CatalogueShareChannel::finish(Call& call) {
    const Checked<QStringList> files = call.checked.result();
    if (!files || !m_window) {
        call.reply.send(shareUnavailableReply());
        return;
    }
    if (call.action == Action::Copy) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            call.reply.send(shareUnavailableReply());
            return;
        }
        // The clipboard takes ownership of the data, hence the release.
        clipboard->setMimeData(makeClipboardFileList(*files.value).release(), QClipboard::Clipboard);
        call.reply.send(method_codec::encodeSuccess(true));
        return;
    }

    const quint64 id = ++m_lastShare;
    // Recorded before the sheet is shown, so that an answer given during show() would already find
    // its entry to erase.
    m_sharing.emplace(id, call.reply);
    m_sheet.show(*files.value, [channel = QPointer(this), id, reply = call.reply](bool asked) {
        if (channel) channel->m_sharing.erase(id);
        reply.send(asked ? method_codec::encodeSuccess(true) : shareUnavailableReply());
    });
}

} // namespace host
