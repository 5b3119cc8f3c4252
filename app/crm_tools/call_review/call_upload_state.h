#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

class SalesApi;

// One chosen file: its name and its whole content.
struct Recording
{
    QString name;
    QByteArray bytes;
};

// The upload dialog's state: the source, one or two tracks, consent, the request id and the
// upload itself.
class CallUploadState : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMostBytes = 12'582'912;

    explicit CallUploadState(SalesApi& api, QObject* parent = nullptr);

    // The source values and their labels.
    [[nodiscard]] static QString sourceLabel(const QString& source);
    [[nodiscard]] static const QStringList& sources();

    [[nodiscard]] bool separateTracks() const { return m_separate; }
    void setSeparateTracks(bool separate);
    [[nodiscard]] bool consent() const { return m_consent; }
    void setConsent(bool consent);
    [[nodiscard]] const QString& source() const { return m_source; }
    void setSource(const QString& source);
    [[nodiscard]] bool picking() const { return m_picking; }
    [[nodiscard]] bool uploading() const { return m_uploading; }
    [[nodiscard]] const QString& requestId() const { return m_requestId; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<Recording>& first() const { return m_first; }
    [[nodiscard]] const std::optional<Recording>& customer() const { return m_customer; }

    [[nodiscard]] QString firstLabel() const;
    [[nodiscard]] QString customerLabel() const;
    [[nodiscard]] QString explanation() const;
    [[nodiscard]] bool maySubmit() const;

    // Chooses the file of the first (staff or only) slot, or of the customer slot.
    QCoro::Task<void> pick(bool firstSlot);
    QCoro::Task<void> submit();

signals:
    void changed();
    // The service took the upload.
    void uploaded();

private:
    void renewRequestId();

    QPointer<SalesApi> m_api;
    bool m_separate = false;
    bool m_consent = false;
    bool m_picking = false;
    bool m_uploading = false;
    QString m_source;
    QString m_requestId;
    std::optional<QString> m_error;
    std::optional<Recording> m_first;
    std::optional<Recording> m_customer;
};
