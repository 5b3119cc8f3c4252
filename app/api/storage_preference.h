#pragma once

#include "api/json.h"

#include <QString>

// Where this computer's workspace lives: "<data root>/data/client/storage.json".
class StoragePreference
{
public:
    StoragePreference();

    // True for "shared"; a missing file counts as shared. Throws FormatError.
    [[nodiscard]] bool read() const;
    [[nodiscard]] bool automatic() const;
    void save(bool shared) const;
    void saveAutomatic(bool automatic) const;
    void write(const Json& choice) const;

    [[nodiscard]] const QString& path() const { return m_path; }

private:
    QString m_path;
};
