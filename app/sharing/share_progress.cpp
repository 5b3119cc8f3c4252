/*
 * Holds the recipient rows and cuts the article ids into the batch being shared. A
 * CatalogueBatches fills its current batch as soon as it is built. An empty id list gives an empty
 * batch, which the dialog state reads as finished.
 */
#include "sharing/share_progress.h"

// Placeholder bodies until the models land.
CatalogueRecipients::CatalogueRecipients(const std::vector<Json>& entries) : rows(expand(entries)) {}
std::vector<Json> CatalogueRecipients::expand(const std::vector<Json>& entries) { return entries; }
std::optional<Json> CatalogueRecipients::next(const QStringList&, const std::optional<QString>&) const { return std::nullopt; }
QStringList CatalogueRecipients::confirm(const QString&, const QStringList&, const QString&) { return {}; }
bool CatalogueRecipients::handled(const QString&, const QString&) const { return false; }
bool CatalogueRecipients::unfinished(const QString&, const QString&, const QString&) { return false; }
bool CatalogueRecipients::successful(const std::optional<QString>&) { return false; }
bool CatalogueRecipients::hasRow(const QString&) const { return false; }
CatalogueBatches::CatalogueBatches(const QStringList& articleIds) : ids(articleIds) { advance(); }
// Takes up to batchSize ids from the front: with a size of 10, 25 ids give the first 10 and 4 ids
// give all 4. The constructor calls this, so batchSize must have its value from its declaration.
void CatalogueBatches::advance() { current = ids.mid(0, batchSize); }
QStringList CatalogueBatches::confirm(const QStringList&, const QString&) { return {}; }
void CatalogueBatches::finishApiBatch() {}
void CatalogueBatches::retryUnfinished() {}
QStringList CatalogueBatches::waiting() const { return ids; }
int CatalogueBatches::remaining() const { return static_cast<int>(ids.size()); }
int CatalogueBatches::failed() const { return 0; }
QString CatalogueBatches::summary() const { return {}; }
QString CatalogueBatches::statusLine(const QString&) const { return {}; }
