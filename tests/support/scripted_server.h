#pragma once
// A small in-process server on 127.0.0.1 that plays a fixed script, for what
// real mail servers cannot be made to do on purpose: silence, a connection
// dropped in the middle of a reply, odd or refused answers at any step.
//
//   ScriptedServer s;
//   s.send("+OK ready\r\n").expect("USER").send("+OK\r\n").expect("PASS").close();
//   s.start();   // then connect a client to 127.0.0.1:s.port()
//
// The script runs in a thread of its own for the connections it accepts, one
// after the other (nextConnection() ends one and waits for the next).
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvx::test {

class ScriptedServer {
  public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Sends bytes as they stand (write the "\r\n" yourself).
    ScriptedServer& send(std::string bytes);
    // Reads one line; the script fails when it does not start with `prefix`
    // (compared without case).
    ScriptedServer& expect(std::string prefix);
    // Reads lines up to and including a line ".", kept as one entry of
    // received() with CR LF line ends (the final "." line left out).
    ScriptedServer& expectData();
    // Waits without reading.
    ScriptedServer& pause(int ms);
    // Waits until the client closes the connection (or `ms` pass).
    ScriptedServer& waitForClose(int ms = 10000);
    // Drops the connection.
    ScriptedServer& close();
    // Ends this connection and accepts the next one.
    ScriptedServer& nextConnection();

    // Starts listening on a free loopback port and runs the script.
    void start();
    int port() const { return port_; }
    // Waits until the script ran to its end (or failed); false on time-out.
    bool finish(int ms = 10000);

    // Lines and data blocks the client sent, in order.
    std::vector<std::string> received() const;
    // "" while the script went as written, else what went wrong.
    std::string error() const;

  private:
    struct Step {
        enum Kind { Send, Expect, ExpectData, Pause, WaitClose, Close, Next } kind;
        std::string text;
        int ms = 0;
    };
    void run();
    bool readLine(int fd, std::string& buffer, std::string& line);
    void setError(const std::string& e);

    std::vector<Step> steps_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::string error_;
};

// A loopback TCP port that nothing listens on at the moment of the call.
int freeLoopbackPort();

}  // namespace orvx::test
