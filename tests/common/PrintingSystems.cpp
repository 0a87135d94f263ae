/*
 * Test helpers around CUPS: a silent scheduler, which is a loopback socket nobody answers, and
 * extra printer queues managed through the test-printer script and lpstat. Every tool runs through
 * Run, which merges its output and waits a bounded time. TSilentPrintingSystem redirects
 * CUPS_SERVER only while it lives and restores it afterwards; TExtraQueue is added in its
 * constructor and removed once, by Remove or by the destructor.
 */
#include "tests/common/PrintingSystems.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kinemo::test {

namespace {

const QString kScript = QStringLiteral(KINEMO_SOURCE_DIR "/scripts/test-printer.sh");

bool Run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // Waits up to two minutes; a hung tool is killed and given five more seconds, so its output
    // can still be read.
    const bool ended = tool.waitForFinished(120000);
    if (!ended)
        tool.kill();
    tool.waitForFinished(5000);
    *output = QString::fromLocal8Bit(tool.readAll()).trimmed();
    // Success needs a normal exit with code 0 within the time; the output is handed back either
    // way.
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

TSilentPrintingSystem::TSilentPrintingSystem()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0, so bind takes a free port the kernel picks, and getsockname then reads it
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Listening is enough: the system takes the connection, nobody ever reads or answers it.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return;
    }
    socket_ = listener;
    server_ = QStringLiteral("127.0.0.1:%1").arg(ntohs(address.sin_port));
    // The earlier value is kept so the destructor can put it back, or unset the variable when
    // there was none.
    hadPrevious_ = qEnvironmentVariableIsSet("CUPS_SERVER");
    previous_ = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", server_.toUtf8());
}

TSilentPrintingSystem::~TSilentPrintingSystem()
{
    if (socket_ < 0)
        return;
    if (hadPrevious_)
        qputenv("CUPS_SERVER", previous_);
    else
        qunsetenv("CUPS_SERVER");
    close(socket_);
}

bool TSilentPrintingSystem::Asked() const
{
    // A connection nobody takes stays in the listener's queue, which makes it readable.
    pollfd listener{socket_, POLLIN, 0};
    // A zero timeout makes the poll only look, never wait.
    return socket_ >= 0 && poll(&listener, 1, 0) == 1;
}

QString TestQueueFolder(QString* why)
{
    QString output;
    if (!Run(QStringLiteral("lpstat"), {"-p", kTestQueue}, &output)) {
        *why = QStringLiteral("the test printer is not there (scripts/test-printer.sh start makes it): ") +
               output;
        return QString();
    }
    if (!Run(kScript, {"dir"}, &output)) {
        *why = "the test printer names no folder: " + output;
        return QString();
    }
    return output;
}

TExtraQueue::TExtraQueue(const QString& stem)
    : name_(stem + QString::number(QCoreApplication::applicationPid()))
{
    QString output;
    if (!Run(QStringLiteral("lpstat"), {"-r"}, &output) || !output.contains("is running")) {
        why_ = "the printing system is not running (scripts/test-printer.sh start starts it)";
        return;
    }
    if (!Run(kScript, {"add", name_}, &output)) {
        why_ = "the queue " + name_ + " could not be added: " + output;
        return;
    }
    ready_ = true;
}

TExtraQueue::~TExtraQueue()
{
    Remove();
}

void TExtraQueue::Remove()
{
    if (!ready_)
        return;
    QString output;
    Run(kScript, {"remove", name_}, &output);
    // Clearing ready_ makes a later Remove, or the destructor, do nothing.
    ready_ = false;
}

QList<int> TExtraQueue::Jobs() const
{
    QString output;
    Run(QStringLiteral("lpstat"), {"-o", name_}, &output);
    QList<int> jobs;
    // Each lpstat -o line begins with queue-id, so "Extra4321-17 user ..." yields 17; the name
    // check drops jobs of other queues.
    static const QRegularExpression job(QStringLiteral("^(\\S+)-(\\d+)\\s"),
                                        QRegularExpression::MultilineOption);
    for (auto match = job.globalMatch(output); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(1) == name_)
            jobs << m.captured(2).toInt();
    }
    return jobs;
}

} // namespace kinemo::test
