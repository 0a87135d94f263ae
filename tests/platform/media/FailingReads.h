#pragma once

// A failing disk or a dropped network share, for one movie: while a FailingReads lives, every read() of the
// file that reaches byte `from` or beyond fails with EIO. It stands in for the C library's read() in the
// whole test program, so FFmpeg and FFMS2 meet it on their own read path.

#include <QString>
#include <QtGlobal>

namespace kinemo::test {

class FailingReads
{
public:
    FailingReads(const QString& file, qint64 from);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;
};

} // namespace kinemo::test
