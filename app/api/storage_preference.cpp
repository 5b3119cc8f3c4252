/*
 * Keeps the choice between a shared and a local workspace, and whether online saving is automatic,
 * in one small JSON file. Both readers use the same loader and take an absent file as shared and
 * automatic, while unusable content throws. Both savers build a fresh object with the two keys and
 * hand it to one writer, so other keys in the file do not survive a save.
 */
#include "api/storage_preference.h"

#include "api/api_exception.h"
#include "api/atomic_file.h"
#include "api/data_paths.h"

#include <QFile>

namespace {

constexpr auto kInvalid = "Invalid workspace storage preference.";

std::string modeText(bool shared) { return shared ? "shared" : "local"; }

}  // namespace

StoragePreference::StoragePreference()
    : m_path(projectRoot() + QStringLiteral("/data/client/storage.json"))
{
}

std::optional<Json> StoragePreference::load() const
{
    QFile file(m_path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + m_path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::parse_error&) {
        // A damaged file reads as what it is to the user, not as the parser's position report.
        throw FormatError(kInvalid);
    }
}

bool StoragePreference::read() const
{
    const auto choice = load();
    if (!choice) return true;
    const std::string mode = stringAt(*choice, "mode");
    if (mode != "local" && mode != "shared") throw FormatError(kInvalid);
    return mode == "shared";
}

bool StoragePreference::automatic() const
{
    const auto choice = load();
    if (!choice) return true;
    if (!choice->is_object()) throw FormatError(kInvalid);
    const auto flag = choice->find("automatic");
    // Without the flag, a file that says only "local" gives false and one that says "shared" gives
    // true.
    if (flag == choice->end()) return stringAt(*choice, "mode") == "shared";
    if (!flag->is_boolean()) throw FormatError(kInvalid);
    return flag->get<bool>();
}

void StoragePreference::save(bool shared) const
{
    Json choice = Json::object();
    choice["mode"] = modeText(shared);
    // Choosing a mode also resets the flag to match it, replacing an earlier saveAutomatic choice.
    choice["automatic"] = shared;
    write(choice);
}

void StoragePreference::saveAutomatic(bool automatic) const
{
    Json choice = Json::object();
    // The current mode is read back so that it survives the rewrite. An invalid file throws here,
    // before anything is written.
    choice["mode"] = modeText(read());
    choice["automatic"] = automatic;
    write(choice);
}

void StoragePreference::write(const Json& choice) const
{
    // Anything but an object would make every later read fail.
    if (!choice.is_object()) throw FormatError(kInvalid);
    writeFileAtomically(m_path, QByteArray::fromStdString(choice.dump()));
}
