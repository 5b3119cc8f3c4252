#pragma once

// The channel over which the application hands prepared card files to the desktop: "copyFiles"
// puts them on the clipboard as a file list, "shareFiles" shows them in the share sheet. Each list
// is checked against the card contract first, off the interface thread since a batch can hold
// hundreds of files; calls are finished in the order they came, and each is answered once.
#include "card_share_contract.h"
#include "host_messenger.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>

namespace host {

class ShareSheet;

inline constexpr const char* catalogueShareChannelName = "corvelo/catalogue-share";

class CatalogueShareChannel : public QObject
{
    Q_OBJECT

public:
    // The messenger and the sheet must outlive the channel; the window may go first, and calls
    // still in hand are then refused.
    CatalogueShareChannel(HostMessenger& messenger, QWidget* window, ShareSheet& sheet, QObject* parent = nullptr);
    // Unregisters, and answers every call still in hand with the share error.
    ~CatalogueShareChannel() override;

    // The one error every failure of a call is answered with.
    [[nodiscard]] static QByteArray shareUnavailableReply();

private:
    enum class Action { Copy, Share };
    struct Call {
        Action action = Action::Copy;
        HostReply reply;
        QFutureWatcher<Checked<QStringList>> checked;
    };

    void handleMessage(const QByteArray& message, const HostReply& reply);
    void finishCheckedCalls();
    void finish(Call& call);

    HostMessenger& m_messenger;
    QPointer<QWidget> m_window;
    ShareSheet& m_sheet;
    std::deque<std::unique_ptr<Call>> m_checking;  // in the order the calls came
    quint64 m_lastShare = 0;
    std::map<quint64, HostReply> m_sharing;  // shown, waiting for the sheet's answer
};

} // namespace host
