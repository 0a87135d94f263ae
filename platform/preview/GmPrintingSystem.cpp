#include "platform/preview/GmPrintingSystem.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcessEnvironment>
#include <QSignalBlocker>

namespace {

const QString kListTool = QStringLiteral("lpstat");
// Whether the scheduler runs (a stopped one lists no printers, which is no answer), the destinations,
// and the default that lp would take.
const QStringList kListArguments{QStringLiteral("-r"), QStringLiteral("-e"), QStringLiteral("-d")};

// The tools' texts are read, so they must not be translated.
void PrepareTool(QProcess& tool)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.remove(QStringLiteral("LANGUAGE"));
    tool.setProcessEnvironment(environment);
}

void EndTool(QProcess& tool)
{
    const QSignalBlocker quiet(&tool);
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished(2000);
    }
}

} // namespace

TGmPrinterList GmParsePrinterList(const QString& lpstatOutput)
{
    static const QString kDefault = QStringLiteral("system default destination: ");
    TGmPrinterList list;
    for (const QString& raw : lpstatOutput.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line == QLatin1String("scheduler is running"))
            list.Answered = true;
        else if (line.startsWith(kDefault))
            list.DefaultName = line.mid(kDefault.size()).trimmed();
        else if (!line.isEmpty() && !line.contains(QLatin1Char(' ')))
            list.Names << line; // a name has no blanks; every other line is a sentence
    }
    return list.Answered ? list : TGmPrinterList{};
}

TGmToolRun GmRunCupsTool(const QString& program, const QStringList& arguments, int timeoutMs,
                         const std::function<bool()>& cancelled, const QString& standardInput)
{
    TGmToolRun run;
    QProcess tool;
    PrepareTool(tool);
    if (!standardInput.isEmpty())
        tool.setStandardInputFile(standardInput);
    QEventLoop wait;
    QObject::connect(&tool, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(&tool, &QProcess::errorOccurred, &wait, [&wait](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            wait.quit();
    });
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if ((cancelled && cancelled()) || clock.hasExpired(timeoutMs))
            wait.quit();
    });
    clock.start();
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000)) {
        EndTool(tool);
        return run;
    }
    poll.start();
    if (tool.state() != QProcess::NotRunning)
        wait.exec();
    poll.stop();
    if (tool.state() != QProcess::NotRunning) {
        run.Result = cancelled && cancelled()      ? TGmToolRun::Cancelled
                     : clock.hasExpired(timeoutMs) ? TGmToolRun::TimedOut
                                                   : TGmToolRun::Cancelled; // the program is ending
        EndTool(tool);
        return run;
    }
    run.Result = TGmToolRun::Finished;
    run.ExitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.Output = QString::fromLocal8Bit(tool.readAllStandardOutput());
    run.Errors = QString::fromLocal8Bit(tool.readAllStandardError()).trimmed();
    return run;
}

TGmPrinterList GmAskPrinters(int timeoutMs, const std::function<bool()>& cancelled)
{
    const TGmToolRun run = GmRunCupsTool(kListTool, kListArguments, timeoutMs, cancelled);
    return run.Result == TGmToolRun::Finished ? GmParsePrinterList(run.Output) : TGmPrinterList{};
}

TGmPrinterQuery::TGmPrinterQuery(QObject* parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_tool, &QProcess::finished, this, [this] { Finish(true); });
    connect(&m_tool, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            Finish(false);
    });
    connect(&m_deadline, &QTimer::timeout, this, [this] { Finish(false); });
}

TGmPrinterQuery::~TGmPrinterQuery()
{
    EndTool(m_tool);
}

void TGmPrinterQuery::Start(int timeoutMs)
{
    if (Running())
        return;
    PrepareTool(m_tool);
    m_deadline.start(timeoutMs);
    m_tool.start(kListTool, kListArguments);
}

void TGmPrinterQuery::Finish(bool inTime)
{
    m_deadline.stop();
    TGmPrinterList list;
    if (inTime && m_tool.exitStatus() == QProcess::NormalExit)
        list = GmParsePrinterList(QString::fromLocal8Bit(m_tool.readAllStandardOutput()));
    EndTool(m_tool);
    emit Answered(list);
}
