// A desktop session manager (X session management protocol) for tests. It prints the address
// clients connect to, then takes commands on standard input:
//   save any | save none   ask the client to save for a shutdown, interaction allowed or not
//   cancel                 another client cancelled that shutdown
//   die                    end the session
// and reports what the client does on standard output, one line each: registered,
// interact-request, interact-done cancel=N, save-done success=N, closed. Interaction is
// granted as soon as it is asked for.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The client that registered last; Command ignores every command while this is null.
SmsConn g_client = nullptr;
// Accepted ICE connections, polled by main; removed when closed or on an I/O error.
std::vector<IceConn> g_connections;

// Flushing at once lets the parent process, which reads the pipe, see each line as soon as it is
// written.
void Report(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Status RegisterClient(SmsConn conn, SmPointer, char* previousId)
{
    // A returning client keeps its previous ID; otherwise a new one is generated. Returning 1
    // accepts the registration.
    char* id = previousId ? previousId : SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    g_client = conn;
    Report("registered");
    return 1;
}

void InteractRequest(SmsConn conn, SmPointer, int)
{
    Report("interact-request");
    // Interaction is granted immediately, without waiting for other clients.
    SmsInteract(conn);
}

void InteractDone(SmsConn, SmPointer, Bool cancel)
{
    // The Bool is printed as 0 or 1.
    std::printf("interact-done cancel=%d\n", cancel ? 1 : 0);
    std::fflush(stdout);
}

// Save requests started by the client are ignored.
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void SaveYourselfPhase2Request(SmsConn conn, SmPointer)
{
    // Phase 2 is granted at once.
    SmsSaveYourselfPhase2(conn);
}

void SaveYourselfDone(SmsConn, SmPointer, Bool success)
{
    std::printf("save-done success=%d\n", success ? 1 : 0);
    std::fflush(stdout);
}

void CloseConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    // The reasons are freed, the SM side is cleaned up and the ICE connection is closed without
    // shutdown negotiation, then dropped from the polled list.
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    for (auto it = g_connections.begin(); it != g_connections.end(); ++it)
        if (*it == ice) {
            g_connections.erase(it);
            break;
        }
    // Clearing the client makes commands that arrive later do nothing.
    g_client = nullptr;
    Report("closed");
}

void SetProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    // Properties are not kept: each one and the array are freed.
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void DeleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn conn, SmPointer)
{
    // Answers with an empty property list.
    SmsReturnProperties(conn, 0, nullptr);
}

// Every client is accepted; the mask switches on each callback set below, and returning 1
// confirms.
Status NewClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client.callback = RegisterClient;
    callbacks->interact_request.callback = InteractRequest;
    callbacks->interact_done.callback = InteractDone;
    callbacks->save_yourself_request.callback = SaveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = SaveYourselfDone;
    callbacks->close_connection.callback = CloseConnection;
    callbacks->set_properties.callback = SetProperties;
    callbacks->delete_properties.callback = DeleteProperties;
    callbacks->get_properties.callback = GetProperties;
    return 1;
}

// Host-based authentication accepts any host.
Bool AnyHost(char*)
{
    return True;
}

void Command(const std::string& line)
{
    if (!g_client)
        return;
    // "save any" and "save none" send a shutdown save of both kinds, interaction allowed or not,
    // with fast set to False.
    if (line == "save any" || line == "save none")
        SmsSaveYourself(g_client, SmSaveBoth, True, line == "save any" ? SmInteractStyleAny : SmInteractStyleNone,
                        False);
    else if (line == "cancel")
        SmsShutdownCancelled(g_client);
    else if (line == "die")
        SmsDie(g_client);
}

} // namespace

int main()
{
    char error[256] = "";
    // NewClient is called for each client that opens an SM connection.
    if (!SmsInitialize("Kinemo test session", "1.0", NewClient, nullptr, AnyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listenCount; ++i)
        IceSetHostBasedAuthProc(listeners[i], AnyHost);
    // The comma-separated network IDs are printed as the first line; the test sets SESSION_MANAGER
    // from it.
    char* address = IceComposeNetworkIdList(listenCount, listeners);
    Report(address);

    std::string input;
    for (;;) {
        // Index 0 is stdin, the next listenCount entries are the listeners, and the connections
        // follow in g_connections order.
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < listenCount; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn conn : g_connections)
            fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
        // A failed poll, such as one interrupted by a signal, is simply repeated.
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char chunk[256];
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0)
                return 0; // the test ended
            input.append(chunk, static_cast<size_t>(n));
            // Each complete line is run as a command; a partial line stays in `input` until its
            // line end arrives.
            for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
                Command(input.substr(0, end));
        }
        for (int i = 0; i < listenCount; ++i) {
            if (!(fds[1 + i].revents & POLLIN))
                continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listeners[i], &status);
            if (conn && status == IceAcceptSuccess)
                g_connections.push_back(conn);
        }
        // A copy is walked because IceProcessMessages can call CloseConnection, which erases from
        // g_connections.
        const std::vector<IceConn> open = g_connections;
        for (size_t i = 0; i < open.size(); ++i) {
            if (!(fds[1 + listenCount + i].revents & (POLLIN | POLLHUP)))
                continue;
            // On an I/O error the connection is closed without negotiation and removed from the
            // list.
            if (IceProcessMessages(open[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(open[i], False);
                IceCloseConnection(open[i]);
                for (auto it = g_connections.begin(); it != g_connections.end(); ++it)
                    if (*it == open[i]) {
                        g_connections.erase(it);
                        break;
                    }
            }
        }
    }
}
