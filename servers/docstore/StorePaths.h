#pragma once
// Where the store keeps what under its data folder: the stored files as files/<guid>/<current>,
// uploads in progress in tmp/ (on the same file system, for the rename).

#include <QString>

#include <utility>

namespace kferrox {

class StorePaths {
public:
    explicit StorePaths(QString dataDir) : FDataDir(std::move(dataDir)) {}

    const QString &DataDir() const { return FDataDir; }
    QString TempDir() const;
    QString FilesDir() const;
    // The GUID was parsed and written canonically by the service: it names a folder safely.
    QString FilePath(const QString &guid, qint64 current) const;

private:
    QString FDataDir;
};

// Takes the data folder's lock file (flock, held until the descriptor is closed): the start-up
// clean-up removes what no running store owns, so a second store on the same folder would lose
// its uploads in progress. Raises EStoreError when another store holds it.
int LockDataDir(const QString &dataDir);

} // namespace kferrox
