/*
 * Requests made by the client or the workspace state reach one handler, which answers first from a
 * table the test fills, then with the snapshot for "/bootstrap", and otherwise with a 404. The
 * table is read on every request, so a test can script or replace an answer after the state has
 * been built. Widgets are drawn separately: prepareWidgets comes first, pageWindow then takes over
 * the widget under test, and shot pictures its full height. The toast helpers read the queue that
 * belongs to a screen.
 */
#pragma once

// What the section tests share: a scripted service on loopback, a client whose access record
// the test chooses, a believable workspace snapshot, and pictures of widgets under $NABRU_SHOTS.
#include "api/data_paths.h"
#include "api/sales_api.h"
#include "kit/kit_toast.h"
#include "kit/theme.h"
#include "api/workspace_state.h"
#include "shell/sections.h"
#include "support/await_task.h"
#include "support/scriptable_server.h"
#include "support/shots.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace fixture {

// Lets JSON be written with single quotes: {'id':'u1'} is parsed as {"id":"u1"}. Every single
// quote is swapped, also inside values, so fixture text can't hold an apostrophe.
inline Json j(const char* text)
{
    std::string quoted(text);
    for (char& c : quoted)
        if (c == '\'') c = '"';
    // No error flag is passed, so a malformed fixture throws here instead of giving a discarded
    // value.
    return Json::parse(quoted);
}

// Fonts, theme and the program folder for drawing widgets.
inline void prepareWidgets()
{
    overrideApplicationRoot(QStringLiteral(NABRU_TEST_DIST));
    loadNabruFonts();
    // The application object must exist by now, as qApp is dereferenced.
    applyTheme(*qApp);
    // Polls only tick where a test asks for them: a slow run must not see a check it did not expect.
    WorkspaceState::setPollIntervalsForTests(std::chrono::hours(24), std::chrono::hours(24));
}

// A wholesaler's day: customers in every stage, a few due, conversations and two quotations.
inline Json snapshot()
{
    // The figures agree with each other, so keep them in step. The stage counts add up to 14, and
    // the four open stages give 9 customers and 485000000. The four due are l1 to l4: open, with a
    // follow-up no later than 'today'. For q1, 5400000 less 216000 is 5184000, 5 % tax adds
    // 259200, and the total is 5443200. Only seven of the 14 customers are listed. Some fields are
    // blank or absent on purpose of variety, such as the contact of l3 and l4.
    return j(R"({
      'user':{'id':'u1','name':'Asha Mehta','role':'owner','workspace':'Mehta Textiles','workspace_id':'w1'},
      'revision':'r1','today':'2026-03-10','pendingOrderApprovals':2,
      'customerSummary':{'total':14,'open':9,'value':485000000,'due':4,'won':3,'wonvalue':126000000,
        'stages':{'New enquiry':{'count':3,'value':42000000},'Qualified':{'count':2,'value':98000000},
                  'Quotation sent':{'count':2,'value':150000000},'Negotiation':{'count':2,'value':195000000},
                  'Won':{'count':3,'value':126000000},'Lost':{'count':2,'value':31000000}}},
      'leads':[
        {'id':'l1','company':'Ruchi Fabrics','contact':'Meena Shah','city':'Surat','stage':'Negotiation',
         'valuePaise':125000000,'followUp':'2026-03-08','interest':'Printed cotton kurtas in S to XXL, 600 pieces for the wedding season',
         'priority':{'score':92,'reason':'Follow-up two days late · high value'}},
        {'id':'l2','company':'Kaveri Garments','contact':'Ravi Kumar','city':'Bengaluru','stage':'Quotation sent',
         'valuePaise':84000000,'followUp':'2026-03-10','interest':'School uniforms',
         'priority':{'score':80,'reason':'Follow-up due today'}},
        {'id':'l3','company':'Sai Traders','contact':'','city':'Pune','stage':'Qualified','valuePaise':46000000,
         'followUp':'2026-03-09','priority':{'score':61,'reason':'Waiting on samples'}},
        {'id':'l4','company':'Noor Boutique','city':' ','stage':'New enquiry','valuePaise':12000000,
         'followUp':'2026-03-10','priority':{'score':40,'reason':'First call due'}},
        {'id':'l5','company':'Anand Stores','contact':'Anand','city':'Indore','stage':'New enquiry','valuePaise':9000000,
         'followUp':'2026-03-14','priority':{'score':35,'reason':'Call next week'}},
        {'id':'l6','company':'Lakshmi Silks','contact':'Priya','city':'Chennai','stage':'Won','valuePaise':76000000,
         'followUp':'2026-03-01','priority':{'score':10,'reason':'Repeat order'}},
        {'id':'l7','company':'Delhi Denim Co','contact':'Harpreet','city':'Delhi','stage':'Lost','valuePaise':18000000,
         'lostReason':'Chose a cheaper mill','priority':{'score':5,'reason':''}}
      ],
      'activities':[
        {'note':'Shared the new print catalogue; wants swatches by Friday','author':'Asha Mehta','at':'2026-03-09T11:20:00Z'},
        {'note':'Negotiated 4 % off on 600 pieces','author':'Vikram','at':'2026-03-08T16:05:00Z'},
        {'note':'Called about the uniform tender','author':'Asha Mehta','at':'2026-03-07T09:40:00Z'}
      ],
      'quotes':[
        {'id':'q1','number':'Q/2026/014','company':'Ruchi Fabrics','contact':'Meena Shah','validUntil':'2026-03-24',
         'subtotalPaise':5400000,'discountPaise':216000,'taxPaise':259200,'totalPaise':5443200,
         'terms':'Delivery in 3 weeks. Payment within 30 days.',
         'lines':[{'name':'Cotton kurta, block print','sku':'KR-104','quantity':120,'unit':'piece','ratePaise':45000,
                   'taxBps':500,'variant':'S-XXL · indigo and rust','totalPaise':5400000}]},
        {'id':'q2','number':'Q/2026/015','company':'Kaveri Garments','contact':'Ravi Kumar','validUntil':'2026-03-28',
         'subtotalPaise':8640000,'discountPaise':0,'taxPaise':432000,'totalPaise':9072000,
         'lines':[{'name':'Uniform shirt','sku':'UN-220','quantity':240,'unit':'piece','ratePaise':24000,'taxBps':500,
                   'variant':'','totalPaise':5760000},
                  {'name':'Uniform trousers','sku':'UN-221','quantity':120,'unit':'piece','ratePaise':24000,'taxBps':500,
                   'totalPaise':2880000}]}
      ]})");
}

// The same user and day with empty lists. 'customerSummary' and 'pendingOrderApprovals' are absent
// altogether, not zero.
inline Json emptySnapshot()
{
    return j("{'user':{'id':'u1','name':'Asha Mehta','role':'owner','workspace':'Mehta Textiles','workspace_id':'w1'},"
             "'revision':'r1','today':'2026-03-10','leads':[],'activities':[],'quotes':[]}");
}

// The path of a request without "/api" and without its query.
inline QString routeOf(const ReceivedRequest& request)
{
    // "/api/access?full=1" becomes "/access", the form in which routes are scripted and counted.
    QString target = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
    if (target.startsWith(QLatin1String("/api"))) target = target.mid(4);
    return target;
}

// A scripted service, a client and a shell state over one snapshot.
class Scripted
{
public:
    explicit Scripted(Json data = snapshot()) : m_data(std::move(data))
    {
        // The handler captures this object and looks at its members when a request comes in, so
        // both must stay in place while the server can still call it.
        m_server.setHandler([this](const ReceivedRequest& request) {
            const QString route = routeOf(request);
            // Scripted routes are tried first, so a test can also replace the "/bootstrap" answer.
            // The request method plays no part: a GET and a POST to one route get the same reply.
            if (m_routes.contains(route)) return m_routes.value(route);
            if (route == QLatin1String("/bootstrap"))
                return ScriptedAnswer::json(200, QByteArray::fromStdString(m_data.dump()));
            return ScriptedAnswer::json(404, R"({"error":"Not found."})");
        });
        m_api = std::make_unique<SalesApi>(m_server.origin());
        // The state starts from the snapshot directly, without fetching it, and with default
        // hooks.
        m_state = std::make_unique<WorkspaceState>(*m_api, m_data, WorkspaceState::Hooks{});
    }

    ~Scripted()
    {
        // The state is ended while its client is still open; only then is the client closed, and
        // the members are destroyed after both.
        m_state->end();
        m_api->close();
    }

    // Takes this access record through the client's own access check.
    void grant(const Json& permissions, const char* role = "sales")
    {
        Json access = {{"role", role}, {"permissions", permissions}};
        // This replaces any answer the test had scripted for "/access".
        m_routes.insert(QStringLiteral("/access"), ScriptedAnswer::json(200, QByteArray::fromStdString(access.dump())));
        settle(m_api->call(QStringLiteral("/access")));
        // Removed only after the call has settled. A later "/access" request gets the 404 unless
        // the test scripts that route again.
        m_routes.remove(QStringLiteral("/access"));
    }

    // The route is matched whole, without "/api" or a query. The answer serves every request until
    // it is replaced.
    void answer(const QString& route, ScriptedAnswer reply) { m_routes.insert(route, std::move(reply)); }
    void answerJson(const QString& route, const Json& body, int status = 200)
    {
        answer(route, ScriptedAnswer::json(status, QByteArray::fromStdString(body.dump())));
    }

    [[nodiscard]] int requestsTo(const QString& route) const
    {
        int n = 0;
        // Requests count whatever their method, query or answer, so those that ended in a 404 are
        // included.
        for (const ReceivedRequest& request : m_server.requests()) n += routeOf(request) == route ? 1 : 0;
        return n;
    }

    [[nodiscard]] WorkspaceState& state() { return *m_state; }
    // What the shell hands the section's page.
    [[nodiscard]] SectionContext context(SectionId section) { return sectionContextFor(*m_state, section); }
    [[nodiscard]] SalesApi& api() { return *m_api; }
    [[nodiscard]] ScriptableServer& server() { return m_server; }

private:
    // Declaration order matters: members are destroyed in reverse, so the state goes before the
    // client it was built on, and the client before the server and its routes.
    Json m_data;
    ScriptableServer m_server;
    QHash<QString, ScriptedAnswer> m_routes;
    std::unique_ptr<SalesApi> m_api;
    std::unique_ptr<WorkspaceState> m_state;
};

// A window in the page colour holding the widget the way the shell's page does.
inline std::unique_ptr<QScrollArea> pageWindow(QWidget* body, int width, int height = 900)
{
    auto window = std::make_unique<QScrollArea>();
    window->setFrameShape(QFrame::NoFrame);
    window->setWidgetResizable(true);
    // The scroll area owns this widget, and its layout makes it the parent of the body. Both are
    // deleted with the returned window, so the caller must not keep using the body after that.
    auto* inner = new QWidget();
    inner->setAutoFillBackground(true);
    QPalette palette = inner->palette();
    // The colour is set on the inner widget, not on the window, because shot pictures the inner
    // widget alone.
    palette.setColor(QPalette::Window, tone(Palette::page));
    inner->setPalette(palette);
    auto* column = new QVBoxLayout(inner);
    // With a width of 400 the body gets at most 344, after 28 on each side.
    column->setContentsMargins(28, 24, 28, 24);
    column->addWidget(body);
    window->setWidget(inner);
    window->resize(width, height);
    window->show();
    QApplication::processEvents();
    return window;
}

// The whole content of a page window as a picture under $NABRU_SHOTS.
inline void shot(QScrollArea* window, const QString& name)
{
    QApplication::processEvents();
    QWidget* inner = window->widget();
    // heightForWidth is -1 when the layout has no such rule; the size hint then decides.
    const int height = std::max(inner->heightForWidth(window->viewport()->width()), inner->sizeHint().height());
    // Content of 1500 in a viewport of 900 is pictured at 1500, and content of 400 at 900, so
    // nothing is cut off and short pages keep the window's height.
    inner->resize(window->viewport()->width(), std::max(height, window->viewport()->height()));
    // Lets the children take their places at the new size before the picture is taken.
    QApplication::processEvents();
    saveShot(*inner, name);
}

// Empty both when the screen has no queue and when no toast is showing.
inline QString currentToast(QWidget* screen)
{
    ToastQueue* queue = ToastQueue::of(screen);
    return queue ? queue->current() : QString();
}

inline QStringList allToasts(QWidget* screen)
{
    ToastQueue* queue = ToastQueue::of(screen);
    if (!queue) return {};
    QStringList all;
    // The toast on show comes first, then the waiting ones in queue order. An empty current text
    // is skipped, so the list gets no blank entry from it.
    if (!queue->current().isEmpty()) all << queue->current();
    return all + queue->waiting();
}

}  // namespace fixture
