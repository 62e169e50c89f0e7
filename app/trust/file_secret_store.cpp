/*
 * Keeps all secrets as one JSON object in a single file and rewrites the whole file on each
 * change. Reads and changes start from load(), which reuses its parsed copy only while the file's
 * stat data is unchanged, so edits from outside are picked up. The coroutines never await
 * anything, so a load, change and save is not interleaved with other coroutines on the same
 * thread.
 */
#include "app/trust/file_secret_store.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <ctime>
#include <stdexcept>

namespace qv {

FileSecretStore::FileSecretStore(QString folder) : folder_(std::move(folder)) {}

QString FileSecretStore::description() const {
    return QStringLiteral("user-only file %1").arg(filePath());
}

QString FileSecretStore::filePath() const {
    return folder_ + QStringLiteral("/secrets.json");
}

// Replacing the file by a rename shows in the inode, and a modification time that was set back
// still shows in the change time.
bool FileSecretStore::Stamp::operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

std::optional<FileSecretStore::Stamp> FileSecretStore::stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

QJsonObject FileSecretStore::load() const {
    // Taken before reading: if the file changes in between, the remembered stamp no longer matches
    // and the next load reads it again.
    const std::optional<Stamp> stamp = stampOf(filePath());
    if (stamp && cachedStamp_ && *stamp == *cachedStamp_)
        return cached_;
    // Dropped first, so an exception below leaves no old contents behind.
    cachedStamp_.reset();
    cached_ = {};
    QFile file(filePath());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + filePath().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Throwing on an empty or damaged file also stops write() and remove() before save() could
    // replace it.
    if (!document.isObject()) {
        throw std::runtime_error("unreadable secret file " + filePath().toStdString());
    }
    // A file changed within the last second may change again without its
    // time moving (the clock behind file times is coarse): it is trusted
    // only once it is older than that.
    if (stamp && stamp->modified.tv_sec + 1 < std::time(nullptr)) {
        // For a file modified in second 100, caching starts in second 102: 101 < 102 holds, while
        // 101 < 101 does not.
        cached_ = document.object();
        cachedStamp_ = stamp;
    }
    return document.object();
}

// The cache is not updated here; the new file's stamp differs, so the next load() reads it afresh.
void FileSecretStore::save(const QJsonObject& records) const {
    if (!QDir().mkpath(folder_)) {
        throw std::runtime_error("cannot create " + folder_.toStdString());
    }
    ::chmod(QFile::encodeName(folder_).constData(), 0700);
    // QSaveFile writes to a temporary file and swaps it in on commit(), so a failure on the way
    // leaves the previous secrets intact.
    QSaveFile file(filePath());
    // Restrict the temporary file before any secret is written into it.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QJsonDocument(records).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        throw std::runtime_error("cannot write " + filePath().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key) {
    const QJsonObject records = load();
    auto it = records.find(key);
    // A value that is not a string is treated like a missing key.
    if (it == records.end() || !it->isString())
        co_return std::nullopt;
    co_return it->toString();
}

QCoro::Task<> FileSecretStore::write(QString key, QString value) {
    QJsonObject records = load();
    records.insert(key, value);
    save(records);
    co_return;
}

QCoro::Task<> FileSecretStore::remove(QString key) {
    QJsonObject records = load();
    // An unknown key causes no rewrite, so removing from a store without a file does not create
    // one.
    if (!records.contains(key))
        co_return;
    records.remove(key);
    save(records);
}

}  // namespace qv
