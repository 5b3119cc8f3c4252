/*
 * Fills a demo workspace with five import records: a connection, its read job, two contact sources
 * and the links from contacts to customers. One simulated address book feeds both sources, and
 * links come from comparing phone keys. The customers must be stored before this runs, since links
 * are built from the customer documents present at that moment.
 */
#include "demo/demo_contacts.h"

#include "contacts/contact_book.h"
#include "storage/documents.h"

#include <algorithm>
#include <unordered_set>

namespace {

constexpr auto kAccount = "kesarbagh.contacts@gmail.example";
// The demo's customers whose numbers the owner had imported from the phone before.
constexpr const char* kImportedBefore[] = {"9815023456", "9824011223", "9822778899"};

} // namespace

void seedDemoContacts(SqliteDb& db, const std::string& workspaceId, const std::string& today)
{
    // Either record alone is enough to stop, so a second run neither rewrites the sources nor adds
    // links for customers stored since.
    if (findDocument(db, workspaceId, kContactStateKind, "connection") ||
        findDocument(db, workspaceId, kContactSourceKind, "csv"))
        return;
    const auto stamp = today + "T09:30:00.000Z";
    const auto book = simulatedAddressBook(kAccount, stamp);
    // A read ended long ago: a job without a clock stamp has finished on any clock.
    putDocument(db, workspaceId, kContactStateKind, "connection",
                Json{{"connected", true}, {"email", kAccount}, {"connectedAt", 1767000000000LL}}, stamp);
    putDocument(db, workspaceId, kContactStateKind, "job",
                Json{{"id", "gcr-demo"}, {"full", true}, {"total", book.size()}, {"startedAt", stamp}}, stamp);
    putDocument(db, workspaceId, kContactSourceKind, "google",
                Json{{"jobId", "gcr-demo"}, {"contacts", book}, {"earlier", Json::array()}}, stamp);

    // The same phone's export, read on this computer: the customers' owners and a quarter of the rest.
    Json csv = Json::array();
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < book.size(); ++i) {
        // Positions 0, 4, 8 and so on stay whatever their title; position 5 stays only if its
        // title is "Owner".
        if (i % 4 != 0 && book[i].value("title", std::string()) != "Owner") continue;
        // A copy, so the new id leaves the entry in `book` alone; that entry is linked under its
        // own id below.
        auto contact = book[i];
        contact["id"] = contactIdFor("csv-", contact, taken);
        csv.push_back(std::move(contact));
    }
    putDocument(db, workspaceId, kContactSourceKind, "csv", Json{{"contacts", csv}, {"readAt", stamp}}, stamp);

    Json links = Json::object();
    // Links are keyed by contact id: one customer may appear under several contacts, while a
    // contact that matches two customers keeps the one written last.
    const auto link = [&](const Json& contact, const std::string& phone, const std::string& customerId) {
        for (const auto& number : validPhones(contact))
            if (phoneKey(number) == phone) links[contact["id"].get<std::string>()] = customerId;
    };
    for (const auto& customer : listDocuments(db, workspaceId, "customer")) {
        const auto phone = phoneKey(customer.body.value("phone", std::string()));
        if (std::find(std::begin(kImportedBefore), std::end(kImportedBefore), phone) == std::end(kImportedBefore))
            continue;
        for (const auto& contact : book) link(contact, phone, customer.id);
        for (const auto& contact : csv) link(contact, phone, customer.id);
    }
    putDocument(db, workspaceId, kContactStateKind, "links", links, stamp);
}
