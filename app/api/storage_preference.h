#pragma once

#include "api/json.h"

#include <QString>

#include <optional>

// Where this computer's workspace lives: "<data root>/data/client/storage.json".
// The file is tiny, so every method reads or writes it synchronously.
class StoragePreference
{
public:
    StoragePreference();

    // True for "shared"; a missing file counts as shared. Throws FormatError.
    [[nodiscard]] bool read() const;
    // Automatic online saving; when the file does not say, it follows the mode.
    [[nodiscard]] bool automatic() const;
    void save(bool shared) const;
    void saveAutomatic(bool automatic) const;
    // Replaces the whole file through a temporary file; takes a JSON object.
    void write(const Json& choice) const;

    [[nodiscard]] const QString& path() const { return m_path; }

private:
    // The parsed file, or nothing when there is none.
    [[nodiscard]] std::optional<Json> load() const;

    QString m_path;
};
