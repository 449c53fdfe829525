#pragma once
// The dial-up connector: chooses a phone-book entry for an account, and
// connects for a mail session: it reuses the line when the account's entry is
// already connected, switches from another connected entry (after asking
// when the account wants a warning), or dials, and once the line is up runs
// the mail session itself. The window around it is the client's; this is the
// logic, over a dial-up back end, the Interaction seam and a clock, so every
// wait ends after a time-out.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/interaction.h"
#include "platform/dialup/dialup.h"

namespace orvx::core {

inline constexpr std::string_view kRasTitle = "ﾀﾞｲﾔﾙｱｯﾌﾟ接続";

class RasConnector;

// Settings (kind 0) naming the pppd program and its peers folder.
inline constexpr std::string_view kKeyPppdPath = "PppdPath";          // default "/usr/sbin/pppd"
inline constexpr std::string_view kKeyPppPeersPath = "PppPeersPath";  // default "/etc/ppp/peers"

// The dial-up back end of this system, from those settings: the pppd peers,
// or none when the peers folder does not exist. It reads the settings again
// whenever it reads its phone book (reload()), so a back end kept for the
// whole session follows settings changed in the options.
std::unique_ptr<platform::dialup::DialUpBackend> dialUpBackendFromSettings();

// The answer of the switch prompt.
enum class SwitchChoice { Switch, Keep, Cancel };

// What the connector needs of the program around it.
class DialUpHost {
  public:
    virtual ~DialUpHost() = default;
    // An automatic check (or the start-up receive) runs.
    virtual bool mailCheckRunning() { return false; }
    // The start-up receive runs.
    virtual bool startupReceiveRunning() { return false; }
    // The switch prompt: another entry is connected.
    virtual SwitchChoice askSwitch() { return SwitchChoice::Switch; }
    // The mail sessions run over the line (values from the connector).
    virtual void runPop3(const RasConnector&) {}
    virtual void runSmtp(const RasConnector&) {}
};

struct ConnectorTimeouts {
    // From the start of a dial to its Connected or failure.
    std::chrono::milliseconds dial{std::chrono::seconds(120)};
    // For a connected entry to drop after its hang-up when switching lines.
    std::chrono::milliseconds hangUp{std::chrono::seconds(30)};
    // Pause between two looks at the back end while waiting.
    std::chrono::milliseconds step{50};
};

class RasConnector {
  public:
    RasConnector(platform::dialup::DialUpBackend& backend, DialUpHost& host, Interaction& ui,
                 Clock& clock, ConnectorTimeouts timeouts = {});

    // Public variables (set by the caller before cmdConnect_Click).
    std::uint8_t Mode = 0;  // 0 entry choice, 1 connect for a mail session
    std::uint8_t Ras_active = 0;
    std::uint8_t Pop3_or_smtp = 0;  // not 0: POP3 session, 0: SMTP session
    std::string MAIL_ID, Pop3_server, Smtp_server, Login_name, Passwd;
    std::string Ras_entry;
    std::uint8_t Expire = 0, Expire_Day = 0, Ras_caution = 0, Ras_auto = 0;
    std::uint8_t pCancel = 0;
    std::uint8_t pError = 1;  // 0 only after a dial of its own that was accepted

    // Loads the entry list and preselects Ras_entry (without case), or the
    // first entry. In Mode 1 a selection that names no entry exactly shows
    // "エントリ名が見つかりません。" and returns false (the connect has
    // failed).
    bool load();
    bool loaded() const { return loaded_; }
    // Ends the connector's window: Ras_active = 0.
    void unload();

    // The entry list and the selected position (-1 none).
    const std::vector<std::string>& entryList() const { return entries_; }
    int selectedIndex() const { return selected_; }
    std::string selectedText() const;
    void select(int index);
    // The stored user name and password of the selected entry.
    std::string selectedUserName();
    std::string selectedPassword();

    // Mode 0: takes the selected entry into Ras_entry. Mode 1: connects
    // (loading first when needed); a failed connect unloads at once.
    void cmdConnect_Click();
    // pCancel = 1 and unload.
    void cmdCancel_Click();
    // Lets the dial under way report until the connector has finished
    // (Ras_active 0) or the dial time-out has passed, which fails the dial.
    void waitWhileActive();
    // Handles one event of the back end.
    void handleEvent(const platform::dialup::DialEvent& event);

    // Hangs up the first connected entry.
    void S_HangUp();
    // The entry with exactly that name is connected now.
    bool F_Entry_Active(const std::string& entry);

  private:
    bool F_Connect();
    bool dial(const std::string& target);
    void connectedHandling();
    void statusError(const std::string& message);
    int indexOf(const std::string& name) const;  // exact; -1 none

    platform::dialup::DialUpBackend& backend_;
    DialUpHost& host_;
    Interaction& ui_;
    Clock& clock_;
    ConnectorTimeouts timeouts_;
    std::vector<std::string> entries_;
    int selected_ = -1;
    bool loaded_ = false;
    bool dialling_ = false;
    std::string dialTarget_;
    Clock::time_point dialStart_{};
};

// The countdown of the switch prompt: one tick a second; after 30 ticks the
// preselected choice is taken.
class SwitchCountdown {
  public:
    static constexpr int kSeconds = 30;
    // Counts one second; returns the caption to show.
    std::string tick();
    bool expired() const { return elapsed_ >= kSeconds; }
    int elapsed() const { return elapsed_; }

  private:
    int elapsed_ = 0;
};

}  // namespace orvx::core
