#pragma once

// What tells a movie file as it is now from the same path holding something else: its size and times,
// its inode and change time (which a copy that puts the old modification time back cannot keep) and a hash
// of its first and last MiB (for file systems whose times say too little). Cached copies and indexes are
// filed under it, and an open movie is checked against it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace kinemo::media {

struct TFileKey
{
    QString path; // absolute
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    QByteArray content; // empty when not read

    enum class Content
    {
        Read,
        Skipped
    };
    // The key of a regular file (links followed); nothing for anything else or a file that cannot be read.
    static std::optional<TFileKey> Of(const QString& file, Content content = Content::Read);

    // Equal in every field, the contents only when both have read them.
    bool SameFile(const TFileKey& other) const;
    // A name for everything kept about this file: a hex digest of the whole key.
    QString Digest() const;
};

} // namespace kinemo::media
