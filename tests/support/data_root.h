#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

// A fresh, empty data root: NABRU_DATA_HOME points at it from its making on. Make it before
// anything reads the data root.
class TemporaryDataRoot
{
public:
    TemporaryDataRoot() { restore(); }

    // Points NABRU_DATA_HOME at this root again, after a test pointed it elsewhere.
    void restore() const { qputenv("NABRU_DATA_HOME", m_dir.path().toUtf8()); }

    [[nodiscard]] bool isValid() const { return m_dir.isValid(); }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
