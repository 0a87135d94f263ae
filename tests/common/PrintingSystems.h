#pragma once
// Printing systems that change under a running program: a scheduler that never answers, and printer
// queues that come and go.
#include <QList>
#include <QString>

namespace kinemo::test {

// A loopback listener that takes connections and never reads or answers them: a hung CUPS scheduler.
// While it lives, CUPS_SERVER of this process (and of every program it starts) points at it.
class TSilentPrintingSystem
{
public:
    TSilentPrintingSystem();
    ~TSilentPrintingSystem();
    TSilentPrintingSystem(const TSilentPrintingSystem&) = delete;
    TSilentPrintingSystem& operator=(const TSilentPrintingSystem&) = delete;

    bool Listening() const { return socket_ >= 0; }
    // Whether a client has come and is left waiting for its answer.
    bool Asked() const;
    // "127.0.0.1:PORT", as CUPS_SERVER takes it.
    QString Server() const { return server_; }

private:
    int socket_ = -1;
    QString server_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// The test printer's queue, made by scripts/test-printer.sh start, which is the one place that sets the
// printing system up: tests neither start it nor change its default printer or configuration.
inline const char* const kTestQueue = "KinemoTestPDF";

// The folder where the test queue's jobs land as PDF files named after their titles; empty, with the
// reason in *why, when the queue is not there.
QString TestQueueFolder(QString* why);

// A further queue of the test printer (scripts/test-printer.sh add), named after `stem` and this
// process, on the printing system that the script started. It takes jobs and keeps them waiting, so a
// test sees which queue got a job and no PDF file is written. Removed when the object goes, or earlier by
// Remove().
class TExtraQueue
{
public:
    explicit TExtraQueue(const QString& stem);
    ~TExtraQueue();
    TExtraQueue(const TExtraQueue&) = delete;
    TExtraQueue& operator=(const TExtraQueue&) = delete;

    // False when CUPS or the queue could not be set up; Why() says what went wrong.
    bool Ready() const { return ready_; }
    QString Why() const { return why_; }
    QString Name() const { return name_; }
    void Remove();
    // The jobs waiting in the queue, by id.
    QList<int> Jobs() const;

private:
    QString name_;
    QString why_;
    bool ready_ = false;
};

} // namespace kinemo::test
