#pragma once
// Dial-up networking as the client uses it: a phone book of entries, a test
// whether an entry is connected, dialling an entry without waiting (its
// progress, failure or success arrive as events that the caller polls), and
// hanging up. Two back ends: the pppd peers of the system, and "none" for a
// system without dial-up networking.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvx::platform::dialup {

// What a dial under way reports.
struct DialEvent {
    enum class Kind {
        Status,      // progress text
        RedialWait,  // waiting before dialling again
        Error,       // the connection failed; `message` says why
        Connected,   // the line is up
    };
    Kind kind = Kind::Status;
    std::string message;
};

// Results of DialUpBackend::connect.
enum ConnectResult : int {
    kDialStarted = -1,  // dialling started; exactly one Error or Connected follows
    kDialBusy = 1,      // refused: a dial is already under way
    kDialNoEntry = 2,   // the phone book could not be opened with that entry
};

class DialUpBackend {
  public:
    virtual ~DialUpBackend() = default;
    // Reads the phone book again.
    virtual void reload() = 0;
    // The entry names, in phone-book order.
    virtual std::vector<std::string> entries() const = 0;
    // The entry is connected now.
    virtual bool isActive(const std::string& entry) = 0;
    // The user name and password stored with an entry ("" when none or not
    // readable).
    virtual std::string userName(const std::string& entry) = 0;
    virtual std::string password(const std::string& entry) = 0;
    // Starts dialling an entry (see ConnectResult).
    virtual int connect(const std::string& entry) = 0;
    // The next event of the dial under way, std::nullopt when none is
    // waiting.
    virtual std::optional<DialEvent> poll() = 0;
    // Ends the entry's connection (and a dial of it under way); does not wait.
    virtual void hangUp(const std::string& entry) = 0;
};

// A system without dial-up networking: no entries, nothing connects.
class NoDialUp : public DialUpBackend {
  public:
    void reload() override {}
    std::vector<std::string> entries() const override { return {}; }
    bool isActive(const std::string&) override { return false; }
    std::string userName(const std::string&) override { return {}; }
    std::string password(const std::string&) override { return {}; }
    int connect(const std::string&) override { return kDialNoEntry; }
    std::optional<DialEvent> poll() override { return std::nullopt; }
    void hangUp(const std::string&) override {}
};

struct PppdConfig {
    std::string pppdPath = "/usr/sbin/pppd";
    std::string peersFolder = "/etc/ppp/peers";
};

// The pppd peers of the system: the entries are the regular files of the
// peers folder (sorted by name; hidden files left out). A dial runs
// "pppd call <entry> updetach" as a child process with an argument list (no
// shell); its output lines become status events and its exit status the
// result (0: the link is up and pppd went on in the background). An entry is
// connected while a process of the configured pppd (or of "pppd" found
// through PATH) runs "call <entry>". Hang-up terminates the
// user's own pppd processes of the entry: those the user started (real user
// id), also when pppd runs set-user-id root. Passwords stay in pppd's secrets
// files: none is read or passed.
class PppdPeers : public DialUpBackend {
  public:
    explicit PppdPeers(PppdConfig config);
    ~PppdPeers() override;
    PppdPeers(const PppdPeers&) = delete;
    PppdPeers& operator=(const PppdPeers&) = delete;

    void reload() override;
    std::vector<std::string> entries() const override { return entries_; }
    bool isActive(const std::string& entry) override;
    std::string userName(const std::string& entry) override;
    std::string password(const std::string&) override { return {}; }
    int connect(const std::string& entry) override;
    std::optional<DialEvent> poll() override;
    void hangUp(const std::string& entry) override;

    // The running pppd processes of an entry (ids), without the dial child
    // still under way.
    std::vector<pid_t> processesOf(const std::string& entry) const;

  private:
    void readOutput();
    PppdConfig config_;
    std::vector<std::string> entries_;
    pid_t child_ = -1;  // the dial under way
    std::string childEntry_;
    int outFd_ = -1;
    std::string pending_;   // output not yet ended by a line break
    std::string lastLine_;  // last non-empty output line
    std::vector<DialEvent> queue_;
};

// The pppd peers when the peers folder exists, otherwise none.
std::unique_ptr<DialUpBackend> makeDialUpBackend(const PppdConfig& config);

}  // namespace orvx::platform::dialup
