#pragma once

// The printing system (CUPS), asked through its own command-line tools in child processes. A scheduler
// that takes connections and never answers then costs a wait with an end, during which the window's
// events are served and the wait can be called off; no thread of ours is left stuck in a library call.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

// How long a question to the printing system may take before it counts as not answering.
constexpr int kGmPrintingSystemAnswerMs = 10000;

struct TGmPrinterList
{
    // False: the scheduler is not running, cannot be reached or did not answer in time.
    bool Answered = false;
    // The system's printers, in its order.
    QStringList Names;
    // The user's default printer, the one `lp` takes when no printer is named (PRINTER or LPDEST, then
    // the Default of lpoptions, then the server's default); empty when there is none.
    QString DefaultName;
};

// The list as "lpstat -r -e -d" writes it in the C locale.
TGmPrinterList GmParsePrinterList(const QString& lpstatOutput);

// What a run of a CUPS tool came to.
struct TGmToolRun
{
    enum Outcome
    {
        Finished,
        TimedOut,
        Cancelled,
        Missing // the tool could not be started
    };
    Outcome Result = Missing;
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// Runs a CUPS tool in the C locale and waits for it, serving events meanwhile; after `timeoutMs`, or as
// soon as `cancelled` says so, the tool is killed. A non-empty `standardInput` is the file the tool reads
// as its standard input.
TGmToolRun GmRunCupsTool(const QString& program, const QStringList& arguments, int timeoutMs,
                         const std::function<bool()>& cancelled = {},
                         const QString& standardInput = QString());

// The printer list, waited for in the same way.
TGmPrinterList GmAskPrinters(int timeoutMs = kGmPrintingSystemAnswerMs,
                             const std::function<bool()>& cancelled = {});

// The printer list asked for without waiting: Answered() comes on this thread once the printing system
// has answered, or with an unanswered list after the time allowed. Deleting the query ends its tool.
class TGmPrinterQuery : public QObject
{
    Q_OBJECT

public:
    explicit TGmPrinterQuery(QObject* parent = nullptr);
    ~TGmPrinterQuery() override;
    void Start(int timeoutMs = kGmPrintingSystemAnswerMs);
    bool Running() const { return m_tool.state() != QProcess::NotRunning; }

signals:
    void Answered(const TGmPrinterList& list);

private:
    void Finish(bool inTime);

    QProcess m_tool;
    QTimer m_deadline;
};
