#pragma once

#include "kit/kit_full_page.h"

#include <QCoro/QCoroTask>

class CallReviewInboxState;
class NabruLoading;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SalesApi;

// The call review inbox as a full page over the page of `from`, with `api` for it and everything
// it opens; completes when that page is closed.
QCoro::Task<void> openCallReview(QWidget* from, SalesApi& api);

// "Your call invitation" over two checked links: copy the guest link, open the host link.
QCoro::Task<void> openCallInvitation(QWidget* from, QString hostUrl, QString guestUrl);

// "Call Review": the prepared conversations of one page, their drafts, the upload and live call
// links.
class CallReviewInbox : public FullPage
{
    Q_OBJECT

public:
    CallReviewInbox(SalesApi& api, QWidget* from);

    [[nodiscard]] CallReviewInboxState& state() { return *m_state; }
    [[nodiscard]] QPushButton* linkButton() const { return m_link; }
    [[nodiscard]] QPushButton* uploadButton() const { return m_upload; }
    [[nodiscard]] QPushButton* previousButton() const { return m_previous; }
    [[nodiscard]] QPushButton* nextButton() const { return m_next; }
    [[nodiscard]] QList<QWidget*> cards() const;

private:
    void redraw();
    void syncBusy();

    CallReviewInboxState* m_state;
    QPushButton* m_link = nullptr;
    QPushButton* m_upload = nullptr;
    NabruLoading* m_loading;
    QLabel* m_error;
    QLabel* m_notice;
    QVBoxLayout* m_cards;
    QWidget* m_paging;
    QPushButton* m_previous;
    QPushButton* m_next;
};
